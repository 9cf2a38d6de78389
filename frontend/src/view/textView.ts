// The text pane: a content-editable element holding the document root, whose
// every change goes through commands. It draws its own caret, keeps the
// platform's selection in step with the editor's, outlines empty elements and
// shows the address of a link under the pointer.
import { attachClipboard } from "../editor/clipboard";
import { runCommand, type CommandRecord, type Session } from "../editor/commands";
import { cellContext } from "../editor/grid";
import { targetOf } from "../editor/ids";
import { inList } from "../editor/lists";
import { openCloseCommand } from "../editor/openClose";
import {
  elementPath,
  firstStop,
  firstStopIn,
  isCollapsed,
  lastStop,
  modelPosition,
  normalizePosition,
  outermostTextElement,
  positionPath,
  samePosition,
  textElementsInOrder,
  type Position,
} from "../editor/position";
import { classOf } from "../editor/registry";
import { isSpan, isTextNode, spanClasses, textElementOf } from "../editor/text";
import { EmptyOutlines } from "./emptyOutlines";
import { inputResult, keyResult, openableLink } from "./input";
import { addViewStyle } from "./viewStyle";

/** The state of a text element before an input method started composing in it. */
export interface CompositionSnapshot {
  element: Element;
  children: Map<Element, ChildNode[]>;
  texts: Map<Text, string>;
}

// Drawings of other elements (such as a chapter's contents drawn beside its
// heading) register what each drawn piece stands for.
const drawnTargets = new WeakMap<Element, Element>();

/** Lets a click on a drawn element move the caret to the target it stands for. */
export function standsFor(drawn: Element, target: Element): void {
  drawnTargets.set(drawn, target);
}

/** The caret's blink: shown for the first half of each cycle, hidden for the second. */
const CARET_BLINK: Keyframe[] = [
  { opacity: 1, easing: "step-end" },
  { opacity: 0, offset: 0.5, easing: "step-end" },
  { opacity: 0 },
];

/** Milliseconds without a move after which the caret blinks again. */
export const BLINK_PAUSE = 500;

interface CaretRange {
  node: Node;
  offset: number;
}

function rectOf(range: Range): DOMRect | null {
  const rect = range.getClientRects()[0];
  return rect && rect.height > 0 ? rect : null;
}

/** Where the caret of a place is drawn: its own rectangle, else the edge of a neighbouring character. */
export function caretRect(node: Node, offset: number): DOMRect | null {
  const doc = node.ownerDocument;
  if (!doc) return null;
  const range = doc.createRange();
  try {
    range.setStart(node, offset);
    range.collapse(true);
  } catch {
    return null;
  }
  const own = rectOf(range);
  if (own) return own;
  if (!isTextNode(node)) return null;
  if (offset > 0) {
    range.setStart(node, offset - 1);
    range.setEnd(node, offset);
    const before = rectOf(range);
    if (before) return new DOMRect(before.right, before.top, 0, before.height);
  }
  if (offset < node.length) {
    range.setStart(node, offset);
    range.setEnd(node, offset + 1);
    const after = rectOf(range);
    if (after) return new DOMRect(after.left, after.top, 0, after.height);
  }
  return null;
}

function caretAtPoint(doc: Document, x: number, y: number): CaretRange | null {
  const d = doc as Document & {
    caretPositionFromPoint?: (x: number, y: number) => { offsetNode: Node; offset: number } | null;
    caretRangeFromPoint?: (x: number, y: number) => Range | null;
  };
  const position = d.caretPositionFromPoint?.(x, y);
  if (position) return { node: position.offsetNode, offset: position.offset };
  const range = d.caretRangeFromPoint?.(x, y);
  return range ? { node: range.startContainer, offset: range.startOffset } : null;
}

/** The format span of class `link` with an address that holds the node, if any. */
function linkSpanOf(node: EventTarget | null): Element | null {
  for (let n = node as Node | null; n; n = n.parentNode) {
    if (isSpan(n) && spanClasses(n).includes("link") && n.hasAttribute("href")) return n;
  }
  return null;
}

function takeSnapshot(el: Element): CompositionSnapshot {
  const children = new Map<Element, ChildNode[]>();
  const texts = new Map<Text, string>();
  const walk = (node: Node): void => {
    if (isTextNode(node)) texts.set(node, node.data);
    else if (node.nodeType === 1) {
      children.set(node as Element, Array.from(node.childNodes));
      for (const child of Array.from(node.childNodes)) walk(child);
    }
  };
  walk(el);
  return { element: el, children, texts };
}

/** Puts the element back exactly as the snapshot recorded it: characters first, then child lists. */
function restoreSnapshot(snapshot: CompositionSnapshot): void {
  for (const [text, data] of snapshot.texts) if (text.data !== data) text.data = data;
  for (const [el, children] of snapshot.children) {
    const now = Array.from(el.childNodes);
    if (now.length !== children.length || now.some((child, i) => child !== children[i])) el.replaceChildren(...children);
  }
}

/** The command of a typing key that arrived outside the text; null for keys that do not type. */
export function strayKeyCommand(key: string, shift: boolean): CommandRecord | null {
  if (key === "Enter") return { name: shift ? "lineBreak" : "enter" };
  if (key === "Backspace") return { name: "deleteBackward" };
  if (key === "Delete") return { name: "deleteForward" };
  // A typed character is one code point (a key's name is longer).
  return [...key].length === 1 ? { name: "insertText", arg: key } : null;
}

export class TextView {
  readonly element: HTMLDivElement;
  readonly #caret: HTMLDivElement;
  readonly empties: EmptyOutlines;
  readonly linkTip: HTMLDivElement;
  dragging = false;
  column: number | null = null;
  movingVertically = false;
  composition: CompositionSnapshot | null = null;
  #blink: Animation | null = null;
  #blinkTimer: ReturnType<typeof setTimeout> | null = null;
  /** Set while a key or an input event is handled: the platform's selection then follows in a task of its own. */
  #inInput = false;
  /** The platform's selection is not yet the editor's: it is set by the task after the event or the next frame. */
  #selectionPending = false;
  #selectionTask: MessageChannel | null = null;
  #settleFrame = 0;
  /** The caret is not yet where the editor's selection is: it is placed with the pending selection. */
  #caretPending = false;

  /** The drawn caret, placed first when a key left its place pending. */
  get caret(): HTMLDivElement {
    this.#placeCaret();
    return this.#caret;
  }

  constructor(
    readonly session: Session,
    readonly mac: boolean,
  ) {
    const doc = session.editor.root.ownerDocument;
    addViewStyle(doc);
    this.element = doc.createElement("div");
    this.element.className = "text";
    this.element.contentEditable = "true";
    this.element.spellcheck = false;
    this.#caret = doc.createElement("div");
    this.#caret.className = "caret";
    this.#caret.contentEditable = "false";
    this.#caret.hidden = true;
    this.element.append(session.editor.root, this.#caret);
    this.empties = new EmptyOutlines(this.element, session.editor.root);
    this.linkTip = doc.createElement("div");
    this.linkTip.className = "link-tip";
    this.linkTip.hidden = true;
    doc.body.append(this.linkTip);

    const el = this.element;
    el.addEventListener("focus", () => this.draw());
    el.addEventListener("blur", () => this.drawCaret());
    el.addEventListener("w-layout", () => this.drawCaret());
    if (typeof ResizeObserver !== "undefined") new ResizeObserver(() => this.drawCaret()).observe(session.editor.root);
    el.addEventListener("beforeinput", (event) => this.#beforeInput(event));
    el.addEventListener("keydown", (event) => this.#keyDown(event));
    el.addEventListener("compositionstart", () => this.#compositionStart());
    el.addEventListener("compositionend", (event) => this.#endComposition(event.data ?? ""));
    el.addEventListener("mousedown", (event) => this.#mouseDown(event));
    doc.addEventListener("mouseup", () => {
      if (!this.dragging) return;
      this.dragging = false;
      this.readSelection();
      this.draw();
    });
    doc.addEventListener("selectionchange", () => this.readSelection());
    // Tab out of the text may leave the focus on nothing: what is typed then comes back to the text.
    doc.addEventListener("keydown", (event) => this.#strayKey(event));
    attachClipboard(el, session);
    el.addEventListener("w-resize", (event) => {
      const target = event.target as Element;
      const detail = (event as CustomEvent<{ attributes?: Record<string, string | null> }>).detail;
      const root = session.editor.root;
      if (!root.contains(target) || target === root) return;
      this.#safely({ name: "setAttributes", arg: { path: elementPath(root, target), attributes: detail?.attributes ?? {} } });
      this.focus();
    });
    el.addEventListener("mousemove", (event) => this.#linkTipAt(event));
    el.addEventListener("mouseleave", () => (this.linkTip.hidden = true));
    session.onCommand(() => {
      if (!this.movingVertically) this.column = null;
      if (!this.dragging) this.draw();
    });
  }

  run(command: CommandRecord): void {
    runCommand(this.session, command);
  }

  /** Runs a command from an event: a failing command is rolled back and reported, the page goes on. */
  #safely(command: CommandRecord): void {
    try {
      this.run(command);
    } catch (error) {
      console.error(error);
    }
  }

  #hasFocus(): boolean {
    const active = this.element.ownerDocument.activeElement;
    return active === this.element || (active !== null && this.element.contains(active));
  }

  /**
   * The platform's selection follows the editor's and the caret is drawn. While an
   * input event is handled, the browser answers a change of the platform's selection
   * with work in proportion to the text before it; set right after the event, it does
   * not. Until then the selection is pending: whatever reads or changes it first sets it.
   */
  draw(): void {
    if (this.#inInput && typeof MessageChannel !== "undefined") {
      if (!this.#selectionPending) {
        this.#selectionPending = true;
        this.#afterInput();
      }
    } else this.showSelection(true);
    this.drawCaret();
  }

  /**
   * Asks for the task right after the event and for the next frame: whichever comes
   * first sets the selection and places the caret left pending, so that the frame
   * shows both and the browser answers them in that one frame.
   */
  #afterInput(): void {
    if (!this.#selectionTask) {
      this.#selectionTask = new MessageChannel();
      this.#selectionTask.port1.onmessage = () => this.#settle();
    }
    this.#selectionTask.port2.postMessage(null);
    if (typeof requestAnimationFrame !== "undefined" && this.#settleFrame === 0) {
      this.#settleFrame = requestAnimationFrame(() => {
        this.#settleFrame = 0;
        this.#settle();
      });
    }
  }

  #settle(): void {
    // The task came first: the frame has nothing left to do here.
    if (this.#settleFrame !== 0 && typeof cancelAnimationFrame !== "undefined") {
      cancelAnimationFrame(this.#settleFrame);
      this.#settleFrame = 0;
    }
    this.showSelection();
    this.#placeCaret();
  }

  /** Sets the platform's selection to the editor's when it is pending (or always, with `now`). */
  showSelection(now = false): void {
    if (!this.#selectionPending && !now) return;
    this.#selectionPending = false;
    const s = this.session.editor.selection;
    const dom = this.element.ownerDocument.getSelection();
    if (s && dom && this.element.isConnected) {
      if (
        dom.anchorNode !== s.anchor.node ||
        dom.anchorOffset !== s.anchor.offset ||
        dom.focusNode !== s.focus.node ||
        dom.focusOffset !== s.focus.offset
      ) {
        try {
          dom.setBaseAndExtent(s.anchor.node, s.anchor.offset, s.focus.node, s.focus.offset);
          this.#reveal(s.focus.node, s.focus.offset);
        } catch {
          // A selection outside the page (a detached node) is not shown.
        }
      }
    }
  }

  /**
   * Scrolls a place into view unless it is there already: inside the text's box and the
   * window's. Asked to scroll to where it stands, the browser still draws the whole
   * visible part of the text again.
   */
  #reveal(node: Node, offset: number): void {
    const rect = caretRect(node, offset);
    const el = this.element;
    const view = el.ownerDocument.defaultView;
    if (rect && view) {
      const box = el.getBoundingClientRect();
      const top = Math.max(box.top + el.clientTop, 0);
      const left = Math.max(box.left + el.clientLeft, 0);
      const bottom = Math.min(box.top + el.clientTop + el.clientHeight, view.innerHeight);
      const right = Math.min(box.left + el.clientLeft + el.clientWidth, view.innerWidth);
      if (rect.top >= top && rect.bottom <= bottom && rect.left >= left && rect.right <= right) return;
    }
    node.parentElement?.scrollIntoView({ block: "nearest", inline: "nearest" });
  }

  /** Runs the handling of an input event, with the platform's selection set after it. */
  #handlingInput(run: () => void): void {
    this.showSelection();
    const outer = this.#inInput;
    this.#inInput = true;
    try {
      run();
    } finally {
      this.#inInput = outer;
    }
  }

  /**
   * Draws the caret at the editor's selection. While an input event is handled its
   * place is measured later, in the task after the event or the next frame, whichever
   * comes first: measuring lays the page out, in long documents at a cost in proportion
   * to their length, which the frame pays once however many keys came before it.
   */
  drawCaret(): void {
    this.empties.schedule();
    const showable = this.#caretShowable();
    if (showable && this.#inInput && typeof MessageChannel !== "undefined" && typeof requestAnimationFrame !== "undefined") {
      if (!this.#caretPending) {
        this.#caretPending = true;
        if (!this.#selectionPending) this.#afterInput();
      }
      // Solid right after each key, also before it is placed.
      this.#restartBlink();
      return;
    }
    this.#caretPending = false;
    this.#measureCaret(showable);
  }

  /** Places the caret when its place is pending. */
  #placeCaret(): void {
    if (!this.#caretPending) return;
    this.#caretPending = false;
    this.#measureCaret(this.#caretShowable());
  }

  #caretShowable(): boolean {
    const s = this.session.editor.selection;
    return s !== null && this.#hasFocus() && this.composition === null && !this.dragging && isCollapsed(s);
  }

  #measureCaret(showable: boolean): void {
    const s = this.session.editor.selection;
    const rect = showable && s ? caretRect(s.focus.node, s.focus.offset) : null;
    const caret = this.#caret;
    if (!rect) {
      caret.hidden = true;
      return;
    }
    // Every measure before the first change of style: a read after it would lay the page out again.
    const el = this.element;
    const box = el.getBoundingClientRect();
    const left = rect.left - box.left - el.clientLeft + el.scrollLeft;
    const top = rect.top - box.top - el.clientTop + el.scrollTop;
    // Moved by a transform, which the page draws without laying anything out again.
    caret.style.transform = `translate(${left}px, ${top}px)`;
    const height = `${rect.height}px`;
    if (caret.style.height !== height) caret.style.height = height;
    if (caret.hidden) caret.hidden = false;
    this.#restartBlink();
  }

  /**
   * Solid right after each move, and while the moves go on; the blink (an animation of its own)
   * resumes once they pause, at the point of its cycle it would have reached from the move. A blink that runs or starts over while keys come costs every
   * key's frame several milliseconds of the browser's work.
   */
  #restartBlink(): void {
    this.#blink ??= this.#caret.animate?.(CARET_BLINK, { duration: 1100, iterations: Infinity }) ?? null;
    const blink = this.#blink;
    if (!blink) return;
    if (blink.playState !== "paused" || blink.currentTime !== 0) {
      blink.pause();
      blink.currentTime = 0;
    }
    if (this.#blinkTimer !== null) clearTimeout(this.#blinkTimer);
    this.#blinkTimer = setTimeout(() => {
      this.#blinkTimer = null;
      if (this.#caret.hidden) return;
      // On in its cycle as if it had started over at the move: solid for the first half-cycle.
      blink.currentTime = BLINK_PAUSE;
      blink.play();
    }, BLINK_PAUSE);
  }

  focus(): void {
    this.element.focus({ preventScroll: true });
    this.draw();
  }

  /** The platform's selection, turned into document positions, becomes the editor's when it differs. */
  readSelection(): void {
    // A pending selection is the editor's already: the platform's one is behind it.
    if (this.composition || this.#selectionPending) return;
    const dom = this.element.ownerDocument.getSelection();
    if (!dom || dom.rangeCount === 0 || !dom.anchorNode || !dom.focusNode) return;
    if (!this.element.contains(dom.anchorNode)) return;
    const root = this.session.editor.root;
    const anchor = modelPosition(root, dom.anchorNode, dom.anchorOffset);
    const focus = modelPosition(root, dom.focusNode, dom.focusOffset);
    if (!anchor || !focus) return;
    const s = this.session.editor.selection;
    if (s && samePosition(normalizePosition(s.anchor), anchor) && samePosition(normalizePosition(s.focus), focus)) return;
    this.#safely({ name: "select", arg: { anchor: positionPath(root, anchor), focus: positionPath(root, focus) } });
  }

  #beforeInput(event: InputEvent): void {
    const result = inputResult(event.inputType, event.data);
    if (result.kind === "compose") {
      this.showSelection();
      return;
    }
    event.preventDefault();
    const command = result.kind === "commit" ? null : result.command;
    if (result.kind === "commit") this.#endComposition(result.data);
    else if (command) this.#handlingInput(() => this.#safely(command));
  }

  /**
   * A key typed while nothing has the focus (the page itself has it) goes to the text at the
   * editor's selection instead of nowhere. Keys in controls and open dialogs are theirs.
   */
  #strayKey(event: KeyboardEvent): void {
    const doc = this.element.ownerDocument;
    const active = doc.activeElement;
    if (event.defaultPrevented || event.isComposing || (active && active !== doc.body && active !== doc.documentElement)) return;
    if (!this.element.isConnected || doc.querySelector("dialog[open]")) return;
    if (event.ctrlKey || event.metaKey || (event.altKey && !event.getModifierState?.("AltGraph"))) return;
    const command = strayKeyCommand(event.key, event.shiftKey);
    if (!command) return;
    event.preventDefault();
    this.focus();
    this.#safely(command);
  }

  #keyDown(event: KeyboardEvent): void {
    // The platform's selection is where the key acts (input methods, vertical moves).
    this.showSelection();
    if (this.composition || event.isComposing) return;
    const s = this.session.editor.selection;
    const focus = s ? normalizePosition(s.focus).node : null;
    const result = keyResult(
      {
        key: event.key,
        code: event.code,
        ctrlKey: event.ctrlKey,
        metaKey: event.metaKey,
        altKey: event.altKey,
        shiftKey: event.shiftKey,
        altGraph: event.getModifierState?.("AltGraph") ?? false,
      },
      {
        mac: this.mac,
        inCell: focus !== null && cellContext(focus) !== null,
        inListItem: inList(this.session.editor),
      },
    );
    if (result.kind === "command") {
      event.preventDefault();
      this.#handlingInput(() => this.#safely(result.command));
    } else if (result.kind === "vertical") {
      event.preventDefault();
      this.#verticalMove(result.down, result.extend);
    }
  }

  #verticalMove(down: boolean, extend: boolean): void {
    const editor = this.session.editor;
    const root = editor.root;
    const dom = this.element.ownerDocument.getSelection();
    const s = editor.selection;
    if (!dom || !dom.focusNode || !s) return;
    const startNode = dom.focusNode;
    const startOffset = dom.focusOffset;
    const r0 = caretRect(startNode, startOffset);
    const goal = this.column ?? r0?.left ?? null;

    dom.modify(extend ? "extend" : "move", down ? "forward" : "backward", "line");

    const newNode = dom.focusNode;
    const newOffset = dom.focusOffset;
    const left = !newNode || !root.contains(newNode);
    let r1 = newNode ? caretRect(newNode, newOffset) : null;
    const unmoved = newNode === startNode && newOffset === startOffset;
    const sameLine = r0 !== null && r1 !== null ? Math.abs(r1.top - r0.top) <= 1 : unmoved;
    if (!extend && (left || sameLine)) {
      this.#safely({ name: "move", arg: down ? "documentEnd" : "documentStart" });
      this.#safely({ name: "move", arg: down ? "forward" : "backward" });
      return;
    }

    let target: CaretRange | null = newNode && !left ? { node: newNode, offset: newOffset } : null;
    const reached = r0 !== null && r1 !== null && (down ? r1.top > r0.top + 1 : r1.top < r0.top - 1);
    const outer = outermostTextElement(normalizePosition(s.focus).node);
    if (!reached && outer && target && outermostTextElement(target.node) === outer) {
      const order = textElementsInOrder(root);
      const i = order.indexOf(outer);
      const next = i >= 0 ? order[down ? i + 1 : i - 1] : undefined;
      const stop = next ? (down ? firstStop(next) : lastStop(next)) : null;
      if (stop) {
        target = { node: stop.pos.node, offset: stop.pos.offset };
        r1 = caretRect(stop.pos.node, stop.pos.offset);
      }
    }
    if (goal !== null && r1) {
      const at = caretAtPoint(this.element.ownerDocument, goal, r1.top + r1.height / 2);
      if (at && this.element.contains(at.node)) target = at;
    }
    if (!target) return;
    const position = modelPosition(root, target.node, target.offset);
    if (!position) return;
    const anchor: Position = extend ? s.anchor : position;
    this.movingVertically = true;
    try {
      this.#safely({ name: "select", arg: { anchor: positionPath(root, anchor), focus: positionPath(root, position) } });
    } finally {
      this.movingVertically = false;
    }
    this.column = goal;
  }

  #compositionStart(): void {
    const s = this.session.editor.selection;
    const te = s ? textElementOf(normalizePosition(s.focus).node) : null;
    this.composition = te ? takeSnapshot(te) : null;
    this.element.setAttribute("data-composing", "");
    this.#caret.hidden = true;
  }

  #endComposition(data: string): void {
    const snapshot = this.composition;
    if (!snapshot) return;
    this.composition = null;
    this.element.removeAttribute("data-composing");
    restoreSnapshot(snapshot);
    if (data !== "") this.#safely({ name: "insertText", arg: data });
    else this.draw();
  }

  #mouseDown(event: MouseEvent): void {
    // The press places the platform's selection from where it stands.
    this.showSelection();
    const root = this.session.editor.root;
    const primary = this.mac ? event.metaKey : event.ctrlKey;
    const link = linkSpanOf(event.target);
    if (link && primary) {
      event.preventDefault();
      const href = link.getAttribute("href") ?? "";
      if (openableLink(href)) window.open(href, "_blank", "noopener");
      return;
    }

    const under = event.target instanceof Element ? event.target : null;
    let target: Element | null = null;
    if (under && classOf(under)?.pointsTo) target = targetOf(under);
    else {
      for (const node of event.composedPath()) {
        if (!(node instanceof Element)) continue;
        const drawn = drawnTargets.get(node);
        if (drawn) {
          target = root.contains(drawn) ? drawn : null;
          break;
        }
      }
    }
    const stop = target ? firstStopIn(target) : null;
    if (stop) {
      event.preventDefault();
      const path = positionPath(root, stop.pos);
      this.#safely({ name: "select", arg: { anchor: path, focus: path } });
      this.focus();
      return;
    }

    // The press may land inside an icon's shadow root: the innermost target tells.
    const openClose = openCloseCommand(root, event.composedPath()[0] ?? event.target);
    if (openClose) {
      event.preventDefault();
      this.#safely(openClose);
      return;
    }

    this.dragging = true;
    this.#caret.hidden = true;
  }

  #linkTipAt(event: MouseEvent): void {
    const link = linkSpanOf(event.target);
    const tip = this.linkTip;
    const rect = link?.getClientRects()[0];
    if (!link || !rect) {
      tip.hidden = true;
      return;
    }
    const key = tip.ownerDocument.createElement("kbd");
    key.textContent = this.mac ? "⌘-click to open" : "Ctrl-click to open";
    tip.replaceChildren(link.getAttribute("href") ?? "", key);
    tip.style.left = `${rect.left}px`;
    tip.style.top = `${rect.bottom + 4}px`;
    tip.hidden = false;
  }
}
