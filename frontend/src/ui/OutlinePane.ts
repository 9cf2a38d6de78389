// The outline pane: the document as a tree of its outline elements. A click on
// a row puts the caret into its element, a row's convert button offers the
// element's conversions, and dragging rows moves whole sections, the pointer's
// horizontal place choosing a dragged heading's level. The document changes
// only through the commands `select`, `convert` and `outlineDrop`.
//
// Typing must stay fast in long documents: the rows are kept per element and
// only updated, the tree is rebuilt only when the document's structure changed
// (a mutation observer tells), a key that changes one heading's text updates
// that row alone, and a hidden pane does nothing until it is shown again.
import type { CommandRecord, Session } from "../editor/commands";
import { canConvert } from "../editor/convert";
import { headingNumbers } from "../editor/ids";
import { headingSection, isOutlineElement, outlineTitle, outlineTree, type OutlineNode } from "../editor/outline";
import { elementPath, firstStopIn, normalizePosition, positionPath } from "../editor/position";
import { classFor, classOf, templateClasses } from "../editor/registry";
import { inNativeHost } from "../shell/bridge";
import { HostMessage, NodeIds, isRecord } from "../shell/nativeHost";
import { iconAddress } from "./elementIcons";

/** Pixels of indentation per level of the tree. */
export const INDENT = 16;
/** A rendering that waits for an animation frame happens after this many milliseconds at the latest. */
export const RENDER_DELAY = 100;

export interface DropTarget {
  parent: Element;
  /** The element the dragged one goes before; null: at the end of the parent. */
  before: Element | null;
  /** The level a dragged heading gets; null for other elements. */
  level: number | null;
  indent: number;
}

export interface Conversion {
  tag: string;
  label: string;
  enabled: boolean;
}

/** The pointer's place and what is under it, as drag events give them. */
export interface PointerPlace {
  clientX: number;
  clientY: number;
  target: EventTarget | null;
}

// Two opposed arrows, drawn in the text colour.
const CONVERT_ICON =
  '<svg xmlns="http://www.w3.org/2000/svg" width="18" height="18" viewBox="0 0 18 18" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"><path d="M3 6h11M11 3l3 3-3 3M15 12H4M7 9l-3 3 3 3"/></svg>';

const levelOf = (el: Element): number | null => classOf(el)?.level ?? null;

/** The deepest heading level the template declares (1 without headings). */
export const deepestLevel = (): number => Math.max(1, ...templateClasses().map((c) => c.level ?? 0));

/** A node of the outline as the native host's sidebar takes it. */
export interface HostNode {
  id: number;
  text: string;
  empty: boolean;
  label: string;
  icon: string;
  current: boolean;
  open: boolean;
  level: number | null;
  convertible: boolean;
  children: HostNode[];
}

/** The parts of an element's row that a rendering updates, kept for the life of the element. */
interface BuiltRow {
  li: HTMLLIElement;
  row: HTMLDivElement;
  toggle: HTMLButtonElement;
  span: HTMLSpanElement;
  group: HTMLUListElement | null;
  /** What the row shows now; null before its first rendering. */
  shown: { text: string; empty: boolean; depth: number; open: boolean; parent: boolean; current: boolean } | null;
}

/** Whether added or removed nodes can change the tree: an element that is, or holds, an outline element. */
function changesTree(nodes: NodeList): boolean {
  for (const node of Array.from(nodes)) {
    if (node.nodeType !== 1) continue;
    const el = node as Element;
    if (isOutlineElement(el) || el.childElementCount > 0) return true;
  }
  return false;
}

// Every row shows its element's icon: each picture's address is made once.
const addresses = new Map<string, string>();
function addressOf(svg: string): string {
  let address = addresses.get(svg);
  if (address === undefined) {
    address = iconAddress(svg);
    addresses.set(svg, address);
  }
  return address;
}

export class OutlinePane {
  readonly tree: HTMLUListElement;
  readonly menu: HTMLDivElement;
  readonly line: HTMLDivElement;
  /** Open or closed per element, set by the user or by the caret; no entry: the default. */
  expanded = new WeakMap<Element, boolean>();
  rows = new Map<HTMLElement, OutlineNode>();
  numbers = new Map<Element, string>();
  lastCurrent: Element | null = null;
  dragged: Element | null = null;
  drop: DropTarget | null = null;
  scheduled = false;
  /** The ids of the nodes the native host was told of. */
  readonly ids = new NodeIds();
  readonly #message = new HostMessage("outline");
  #frame = 0;
  #timer: ReturnType<typeof setTimeout> | null = null;
  #built = new WeakMap<Element, BuiltRow>();
  /** Titles of elements whose subtree has not changed since they were read. */
  #titles = new WeakMap<Element, string>();
  /** The tree of the last rendering; null once the document's structure changed. */
  #nodes: OutlineNode[] | null = null;
  /** Elements whose title may have changed since the last rendering. */
  #dirty = new Set<Element>();
  /** Whether the last rendering's rows still hold (the tree, open nodes and numbers unchanged). */
  #settled = false;
  #scrolledTo: Element | null = null;
  /** Whether the pane takes room on the page; a hidden pane renders when it is shown again. */
  #shown = true;
  #stale = false;
  #observer: MutationObserver | null = null;
  #convertIcon: Element | null = null;

  constructor(
    readonly element: HTMLElement,
    readonly session: Session,
    readonly run: (command: CommandRecord) => void,
    readonly focusText: () => void,
  ) {
    const doc = element.ownerDocument;
    element.classList.add("outline");
    element.setAttribute("aria-label", "Outline");
    this.tree = doc.createElement("ul");
    this.tree.className = "tree";
    this.tree.setAttribute("role", "tree");
    this.menu = doc.createElement("div");
    this.menu.className = "convert-menu";
    this.menu.setAttribute("role", "menu");
    this.menu.hidden = true;
    this.line = doc.createElement("div");
    this.line.className = "drop-line";
    this.line.hidden = true;
    element.replaceChildren(this.tree, this.line, this.menu);

    element.addEventListener("dragover", (event) => this.onDragOver(event));
    element.addEventListener("drop", (event) => this.onDrop(event));
    element.addEventListener("dragleave", (event) => {
      const to = event.relatedTarget as Node | null;
      if (!to || !element.contains(to)) this.hideLine();
    });
    // Any click closes the convert menu; the button that opens it stops its own click.
    doc.addEventListener("click", () => this.closeMenu());
    session.onCommand(() => this.schedule());
    const root = session.editor.root;
    if (typeof MutationObserver !== "undefined") {
      this.#observer = new MutationObserver((records) => this.#take(records));
      this.#observer.observe(root, { subtree: true, childList: true, characterData: true });
    }
    if (typeof ResizeObserver !== "undefined") {
      new ResizeObserver((entries) => {
        const box = entries[entries.length - 1]?.contentRect;
        if (!box) return;
        this.#shown = box.width > 0 || box.height > 0;
        if (this.#shown && this.#stale) this.render();
      }).observe(element);
    }
    this.render();
  }

  /** Notes what document changes mean for the pane: a new tree, or titles to read again. */
  #take(records: readonly MutationRecord[]): void {
    const root = this.session.editor.root;
    for (const record of records) {
      if (record.type === "childList" && (record.target === root || changesTree(record.addedNodes) || changesTree(record.removedNodes))) {
        this.#nodes = null;
      }
      for (let n: Node | null = record.target; n && n !== root; n = n.parentNode) {
        if (n.nodeType !== 1) continue;
        if (this.#titles.delete(n as Element)) this.#dirty.add(n as Element);
      }
    }
  }

  /** The element's title, read again only after a change inside it. */
  #title(el: Element): string {
    let title = this.#titles.get(el);
    if (title === undefined) {
      title = outlineTitle(el);
      this.#titles.set(el, title);
    }
    return title;
  }

  /** The tree, built again when the document's structure changed since the last one. */
  #tree(): OutlineNode[] {
    if (this.#observer) this.#take(this.#observer.takeRecords());
    if (this.#nodes === null || !this.#observer) {
      const root = this.session.editor.root;
      this.#nodes = outlineTree(root);
      this.numbers = headingNumbers(root);
      this.#settled = false;
    }
    return this.#nodes;
  }

  /** Asks for a rendering at the next animation frame or after 100 ms, whichever comes first. */
  schedule(): void {
    if (this.scheduled) return;
    this.scheduled = true;
    const view = this.element.ownerDocument.defaultView;
    const fire = (): void => {
      if (!this.scheduled) return;
      this.update();
    };
    if (view?.requestAnimationFrame) this.#frame = view.requestAnimationFrame(fire);
    this.#timer = setTimeout(fire, RENDER_DELAY);
  }

  #cancel(): void {
    this.scheduled = false;
    if (this.#frame) this.element.ownerDocument.defaultView?.cancelAnimationFrame?.(this.#frame);
    this.#frame = 0;
    if (this.#timer !== null) clearTimeout(this.#timer);
    this.#timer = null;
  }

  /** The outline element the caret is in: from the focus up, the first element that has a node. */
  current(): Element | null {
    const s = this.session.editor.selection;
    if (!s) return null;
    const root = this.session.editor.root;
    for (let n: Node | null = normalizePosition(s.focus).node; n && n !== root; n = n.parentNode) {
      if (n.nodeType === 1 && isOutlineElement(n as Element)) return n as Element;
    }
    return null;
  }

  /** The scheduled rendering: nothing while hidden, only the changed titles when nothing else changed. */
  update(): void {
    this.#cancel();
    const nodes = this.#tree();
    const current = this.current();
    if (!this.#shown) {
      // The native host draws its own outline from the tree it is sent.
      this.#stale = true;
      this.#dirty.clear();
      this.#openWay(nodes, current);
      this.tellMac(nodes, current);
      return;
    }
    if (!this.#settled || this.#stale || current !== this.lastCurrent) {
      this.render();
      return;
    }
    for (const el of this.#dirty) {
      const built = this.#built.get(el);
      if (!built?.shown) continue;
      const { text, empty } = this.rowText({ element: el, children: [] });
      if (built.shown.text !== text) built.span.textContent = text;
      if (built.shown.empty !== empty) built.span.classList.toggle("empty", empty);
      built.shown = { ...built.shown, text, empty };
    }
    this.#dirty.clear();
    this.tellMac(nodes, current);
  }

  /** Opens the way to the caret's node once it moved to another node; the user may close it again. */
  #openWay(nodes: readonly OutlineNode[], current: Element | null): void {
    if (current === this.lastCurrent) return;
    const way = current ? wayTo(nodes, current) : null;
    if (way) for (const node of way.slice(0, -1)) this.expanded.set(node.element, true);
    this.lastCurrent = current;
  }

  render(): void {
    this.#cancel();
    // An explicit rendering builds the tree afresh; the rows and titles are kept while they hold.
    if (this.#observer) this.#take(this.#observer.takeRecords());
    this.#nodes = null;
    const nodes = this.#tree();
    const current = this.current();
    this.#openWay(nodes, current);
    this.rows = new Map();
    syncList(this.tree, nodes.map((node) => this.item(node, 0, current)));
    this.#dirty.clear();
    this.#settled = true;
    this.#stale = false;
    // Only a caret that moved to another node scrolls the pane: typing leaves it where the user put it.
    if (current !== this.#scrolledTo) {
      this.#scrolledTo = current;
      const row = current ? this.#built.get(current)?.row : undefined;
      if (row?.isConnected) row.scrollIntoView?.({ block: "nearest", inline: "nearest" });
    }
    this.tellMac(nodes, current);
  }

  // The native host's sidebar.

  /** Sends the host the tree as rendered, when it differs from the last one sent. */
  tellMac(nodes: readonly OutlineNode[] = this.#tree(), current: Element | null = this.current()): void {
    if (!inNativeHost()) return;
    const describe = (node: OutlineNode): HostNode => {
      const el = node.element;
      const cls = classOf(el);
      const { text, empty } = this.rowText(node);
      return {
        id: this.ids.of(el),
        text,
        empty,
        label: cls?.label || el.localName,
        icon: cls?.icon ?? "",
        current: el === current,
        open: node.children.length > 0 && this.isOpen(node),
        level: levelOf(el),
        convertible: (cls?.convertibleTo.length ?? 0) > 0,
        children: node.children.map(describe),
      };
    };
    this.#message.send({ nodes: nodes.map(describe), deepest: deepestLevel() });
  }

  /** The node of the present tree whose element has the id, with its parent node. */
  #find(id: unknown): { node: OutlineNode; parent: OutlineNode | null } | null {
    if (typeof id !== "number") return null;
    const walk = (nodes: readonly OutlineNode[], parent: OutlineNode | null): { node: OutlineNode; parent: OutlineNode | null } | null => {
      for (const node of nodes) {
        if (this.ids.known(node.element) === id) return { node, parent };
        const below = walk(node.children, node);
        if (below) return below;
      }
      return null;
    };
    return walk(outlineTree(this.session.editor.root), null);
  }

  /** Carries out an action of the host's sidebar; ids and actions it does not know do nothing. */
  macAction(action: unknown, arg: unknown): unknown {
    const found = this.#find(isRecord(arg) ? arg.id : undefined);
    if (action === "conversions") return found ? this.conversions(found.node.element) : [];
    if (!found || !isRecord(arg)) return null;
    const el = found.node.element;
    switch (action) {
      case "select":
        this.navigate(el);
        break;
      case "expand":
        this.expanded.set(el, arg.open === true);
        this.schedule();
        break;
      case "convert":
        if (typeof arg.to === "string" && classOf(el)?.convertibleTo.includes(arg.to)) this.convert(el, arg.to);
        break;
      case "drop":
        this.macDrop(found.node, arg.parent, arg.index);
        break;
    }
    return null;
  }

  /**
   * Moves a node to the place the host names: before the sibling at the index, else
   * after the parent's last element (a heading's whole section), else at the end of
   * the document. A heading takes the level under its new parent.
   */
  macDrop(node: OutlineNode, parentId: unknown, index: unknown): void {
    const root = this.session.editor.root;
    let parent: OutlineNode | null = null;
    if (parentId !== null && parentId !== undefined) {
      parent = this.#find(parentId)?.node ?? null;
      if (!parent) return;
    }
    if (typeof index !== "number" || !Number.isInteger(index) || index < 0) return;
    const siblings = parent ? parent.children : outlineTree(root);
    let into: Element;
    let at: number;
    if (index < siblings.length) {
      const before = siblings[index].element;
      if (!before.parentElement) return;
      into = before.parentElement;
      at = Array.from(into.children).indexOf(before);
    } else if (parent) {
      const anchor = levelOf(parent.element) !== null ? headingSection(parent.element).at(-1) : parent.children.at(-1)?.element;
      if (!anchor?.parentElement) return;
      into = anchor.parentElement;
      at = Array.from(into.children).indexOf(anchor) + 1;
    } else {
      into = root;
      at = root.children.length;
    }
    const arg: Record<string, unknown> = {
      node: elementPath(root, node.element),
      to: { path: into === root ? [] : elementPath(root, into), index: at },
    };
    if (levelOf(node.element) !== null) {
      const above = parent ? levelOf(parent.element) : null;
      arg.level = Math.min(above === null ? 1 : above + 1, deepestLevel());
    }
    this.run({ name: "outlineDrop", arg });
    this.focusText();
  }

  /** Open by its entry, or without one when a child is of a kind that is always shown. */
  isOpen(node: OutlineNode): boolean {
    const entry = this.expanded.get(node.element);
    if (entry !== undefined) return entry;
    return node.children.some((child) => classOf(child.element)?.outlineShown === true);
  }

  /** The text a row shows: the heading number and the title, the title alone, or the label. */
  rowText(node: OutlineNode): { text: string; empty: boolean } {
    const el = node.element;
    const title = this.#title(el);
    const number = this.numbers.get(el);
    const empty = title === "";
    if (number !== undefined) return { text: `${number} ${title}`.trimEnd(), empty };
    return { text: empty ? (classOf(el)?.label ?? el.localName) : title, empty };
  }

  /** One tree item: the row and, when open, the group of its children; an element's row is made once and updated. */
  item(node: OutlineNode, depth: number, current: Element | null): HTMLLIElement {
    const el = node.element;
    const built = this.#built.get(el) ?? this.#build(el);
    const parent = node.children.length > 0;
    const open = parent && this.isOpen(node);
    const { text, empty } = this.rowText(node);
    const now = { text, empty, depth, open, parent, current: el === current };
    const was = built.shown;
    const { li, row, toggle, span } = built;
    if (was?.text !== text) span.textContent = text;
    if (was?.empty !== empty) span.classList.toggle("empty", empty);
    if (was?.depth !== depth) row.style.setProperty("--depth", String(depth));
    if (was?.current !== now.current) {
      row.classList.toggle("current", now.current);
      if (now.current) li.setAttribute("aria-current", "true");
      else li.removeAttribute("aria-current");
    }
    if (was?.parent !== parent || was?.open !== open) {
      if (parent) li.setAttribute("aria-expanded", String(open));
      else li.removeAttribute("aria-expanded");
      toggle.disabled = !parent;
      const name = open ? "Collapse" : "Expand";
      toggle.setAttribute("aria-label", name);
      toggle.title = name;
    }
    built.shown = now;
    this.rows.set(row, node);

    if (open) {
      const group = built.group ?? (built.group = this.element.ownerDocument.createElement("ul"));
      group.setAttribute("role", "group");
      syncList(group, node.children.map((child) => this.item(child, depth + 1, current)));
      if (group.parentNode !== li) li.append(group);
    } else if (built.group) {
      built.group.remove();
      built.group = null;
    }
    return li;
  }

  /** Makes an element's row; its handlers find the element's node of the present rendering. */
  #build(el: Element): BuiltRow {
    const doc = this.element.ownerDocument;
    const cls = classOf(el);
    const label = cls?.label || el.localName;
    const li = doc.createElement("li");
    li.setAttribute("role", "treeitem");
    const row = doc.createElement("div");
    row.className = "row";
    row.draggable = true;

    const toggle = doc.createElement("button");
    toggle.type = "button";
    toggle.className = "toggle";
    toggle.tabIndex = -1;
    // Opening or closing a node leaves the focus where it was.
    toggle.addEventListener("mousedown", (event) => event.preventDefault());
    toggle.addEventListener("click", (event) => {
      event.stopPropagation();
      const node = this.rows.get(row);
      if (!node) return;
      this.expanded.set(el, !this.isOpen(node));
      this.render();
    });

    const icon = doc.createElement("img");
    icon.className = "node-icon";
    icon.alt = label;
    icon.width = 20;
    icon.height = 20;
    icon.draggable = false;
    if (cls?.icon) icon.src = addressOf(cls.icon);

    const span = doc.createElement("span");
    span.className = "node-text";

    row.append(toggle, icon, span);
    if ((cls?.convertibleTo.length ?? 0) > 0) row.append(this.convertMenu(el));
    row.addEventListener("click", () => this.navigate(el));
    row.addEventListener("dragstart", (event) => {
      this.dragged = el;
      this.drop = null;
      if (event.dataTransfer) {
        event.dataTransfer.setData("text/plain", this.#title(el));
        event.dataTransfer.effectAllowed = "move";
      }
    });
    row.addEventListener("dragend", () => {
      this.dragged = null;
      this.drop = null;
      this.hideLine();
    });
    li.append(row);
    const built: BuiltRow = { li, row, toggle, span, group: null, shown: null };
    this.#built.set(el, built);
    return built;
  }

  /** Puts the caret at the element's first text position and goes back to the text. */
  navigate(el: Element): void {
    const stop = firstStopIn(el);
    if (!stop) return;
    const at = positionPath(this.session.editor.root, stop.pos);
    this.run({ name: "select", arg: { anchor: at, focus: at } });
    this.focusText();
  }

  /** The convert button of a row. */
  convertMenu(el: Element): HTMLButtonElement {
    const button = this.element.ownerDocument.createElement("button");
    button.type = "button";
    button.className = "convert";
    button.title = "Convert to…";
    button.setAttribute("aria-label", "Convert to…");
    button.setAttribute("aria-haspopup", "menu");
    // The icon is parsed once and copied: a long document has thousands of these buttons.
    if (!this.#convertIcon) {
      const holder = this.element.ownerDocument.createElement("div");
      holder.innerHTML = CONVERT_ICON;
      this.#convertIcon = holder.firstElementChild;
    }
    if (this.#convertIcon) button.append(this.#convertIcon.cloneNode(true));
    button.addEventListener("click", (event) => {
      event.stopPropagation();
      this.openMenu(button, el);
    });
    return button;
  }

  /** Fills the shared menu with the element's conversions and places it under the button. */
  openMenu(button: HTMLElement, el: Element): void {
    const doc = this.element.ownerDocument;
    const items = this.conversions(el).map((conversion) => {
      const item = doc.createElement("button");
      item.type = "button";
      item.setAttribute("role", "menuitem");
      item.textContent = conversion.label;
      item.disabled = !conversion.enabled;
      item.addEventListener("click", (event) => {
        event.stopPropagation();
        this.closeMenu();
        this.convert(el, conversion.tag);
      });
      return item;
    });
    this.menu.replaceChildren(...items);
    this.menu.hidden = false;
    const pane = this.element.getBoundingClientRect();
    const at = button.getBoundingClientRect();
    const top = at.bottom - pane.top + this.element.scrollTop;
    const right = at.right - pane.left + this.element.scrollLeft;
    const left = Math.max(4, right - this.menu.offsetWidth);
    this.menu.style.top = `${top}px`;
    this.menu.style.left = `${left}px`;
  }

  closeMenu(): void {
    if (this.menu.hidden) return;
    this.menu.hidden = true;
    this.menu.replaceChildren();
  }

  /** The element's conversion targets in declaration order, each enabled when the conversion would succeed. */
  conversions(el: Element): Conversion[] {
    const editor = this.session.editor;
    return (classOf(el)?.convertibleTo ?? []).map((tag) => ({
      tag,
      label: classFor(tag)?.label || tag,
      enabled: canConvert(editor.root, editor.selection, tag, el),
    }));
  }

  convert(el: Element, tag: string): void {
    this.run({ name: "convert", arg: { to: tag, path: elementPath(this.session.editor.root, el) } });
    this.focusText();
  }

  /** Where a drop at the pointer would put the dragged element, or null. */
  dropAt(place: PointerPlace): DropTarget | null {
    const dragged = this.dragged;
    const under = place.target instanceof Element ? place.target.closest(".row") : null;
    const row = under instanceof HTMLElement && this.tree.contains(under) ? under : null;
    const node = row ? this.rows.get(row) : undefined;
    if (!row || !node || !dragged) return null;
    const el = node.element;
    const parent = el.parentElement;
    if (!parent) return null;
    const depth = Number(row.style.getPropertyValue("--depth")) || 0;
    const box = row.getBoundingClientRect();
    const after = place.clientY > box.top + box.height / 2;
    const heading = levelOf(el) !== null;
    const openByEntry = this.expanded.get(el) === true;
    let before: Element | null = el;
    if (after) {
      if (heading && !openByEntry) {
        const section = headingSection(el);
        before = section[section.length - 1].nextElementSibling;
      } else {
        before = el.nextElementSibling;
      }
    }
    let indent = depth + (after && heading && openByEntry ? 1 : 0);
    let level: number | null = null;
    if (levelOf(dragged) !== null) {
      const children = Array.from(parent.children);
      let previous = 0;
      for (let i = before ? children.indexOf(before) - 1 : children.length - 1; i >= 0; i--) {
        const l = children[i] === dragged ? null : levelOf(children[i]);
        if (l !== null) {
          previous = l;
          break;
        }
      }
      const highest = Math.min(previous + 1, deepestLevel());
      const wished = Math.round((place.clientX - this.tree.getBoundingClientRect().left) / INDENT);
      level = Math.max(1, Math.min(wished, highest));
      indent = level - 1;
    }
    return { parent, before, level, indent };
  }

  onDragOver(event: DragEvent): void {
    if (!this.dragged) return;
    const target = this.dropAt(event);
    this.drop = target;
    if (!target) {
      this.hideLine();
      return;
    }
    event.preventDefault();
    if (event.dataTransfer) event.dataTransfer.dropEffect = "move";
    const row = (event.target as Element).closest(".row") as HTMLElement;
    const box = row.getBoundingClientRect();
    const after = event.clientY > box.top + box.height / 2;
    const pane = this.element.getBoundingClientRect();
    this.showLine((after ? box.bottom : box.top) - pane.top + this.element.scrollTop, target.indent);
  }

  onDrop(event: DragEvent): void {
    const dragged = this.dragged;
    if (!dragged) return;
    event.preventDefault();
    const target = this.drop ?? this.dropAt(event);
    this.hideLine();
    this.dragged = null;
    this.drop = null;
    const root = this.session.editor.root;
    if (!target || !root.contains(dragged)) return;
    const children = Array.from(target.parent.children);
    const arg: Record<string, unknown> = {
      node: elementPath(root, dragged),
      to: {
        path: target.parent === root ? [] : elementPath(root, target.parent),
        index: target.before ? children.indexOf(target.before) : children.length,
      },
    };
    if (target.level !== null) arg.level = target.level;
    this.run({ name: "outlineDrop", arg });
  }

  /** Shows the drop line at a vertical place in the pane, indented for the level it stands for. */
  showLine(y: number, indent: number): void {
    this.line.hidden = false;
    this.line.style.top = `${y}px`;
    this.line.style.left = `${indent * INDENT + 8}px`;
  }

  hideLine(): void {
    this.line.hidden = true;
  }
}

/** Rows per chunk of a long list. */
export const CHUNK = 64;
/** The row height of the style sheet, in pixels: a chunk's size until it was first drawn. */
const ROW_HEIGHT = 26;
const chunksOf = new WeakMap<HTMLElement, HTMLLIElement[]>();

/**
 * Makes the list's items the ones given. A long list holds them in chunks of `CHUNK` items that
 * the browser lays out and draws only near the pane's visible part: thousands of rows would
 * otherwise cost every key their layout and painting, even while none of them changes.
 */
function syncList(list: HTMLElement, items: readonly HTMLElement[]): void {
  if (items.length <= CHUNK) {
    syncChildren(list, items);
    chunksOf.delete(list);
    return;
  }
  const doc = list.ownerDocument;
  const chunks = chunksOf.get(list) ?? [];
  chunksOf.set(list, chunks);
  const count = Math.ceil(items.length / CHUNK);
  while (chunks.length < count) {
    const chunk = doc.createElement("li");
    chunk.className = "chunk";
    chunk.setAttribute("role", "none");
    const inner = doc.createElement("ul");
    inner.setAttribute("role", "none");
    chunk.append(inner);
    chunks.push(chunk);
  }
  chunks.length = count;
  chunks.forEach((chunk, i) => {
    const part = items.slice(i * CHUNK, (i + 1) * CHUNK);
    const size = `auto ${part.length * ROW_HEIGHT}px`;
    if (chunk.style.getPropertyValue("contain-intrinsic-size") !== size) chunk.style.setProperty("contain-intrinsic-size", size);
    syncChildren(chunk.firstElementChild as HTMLElement, part);
  });
  syncChildren(list, chunks);
}

/** Makes the list's children the items, in order, moving only what differs. */
function syncChildren(list: HTMLElement, items: readonly HTMLElement[]): void {
  const children = list.children;
  let same = children.length === items.length;
  for (let i = 0; same && i < items.length; i++) same = children[i] === items[i];
  if (same) return;
  const kept = new Set<Element>(items);
  for (const child of Array.from(children)) if (!kept.has(child)) child.remove();
  for (let i = 0; i < items.length; i++) {
    if (children[i] !== items[i]) list.insertBefore(items[i], children[i] ?? null);
  }
}

/** The nodes from the top of the tree down to the element's node, or null when it has none. */
function wayTo(nodes: readonly OutlineNode[], el: Element): OutlineNode[] | null {
  for (const node of nodes) {
    if (node.element === el) return [node];
    const below = wayTo(node.children, el);
    if (below) return [node, ...below];
  }
  return null;
}
