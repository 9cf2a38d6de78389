// Dashed outlines over empty text elements, so that they can be seen and
// clicked. Redrawn once per animation frame after the document or its size changed.
import { collapsedAncestor } from "../editor/position";
import { classOf } from "../editor/registry";
import { isEmptyText, isTextElement } from "../editor/text";

export const MIN_OUTLINE_WIDTH = 36;
export const NARROW_GAP = 6;

/** Every child element is one of the leading parts, and no text is left once edges are removed. */
function isEmptyElement(el: Element): boolean {
  const parts = classOf(el)?.parts ?? [];
  const children = Array.from(el.children);
  return children.every((child, i) => i < parts.length && parts[i].tag === child.localName) && isEmptyText(el);
}

export interface OutlineBox {
  left: number;
  top: number;
  width: number;
  height: number;
}

/** Narrow boxes grow to the minimum width and move right of the previous narrow one on their line. */
export function outlineBoxes(rects: readonly OutlineBox[]): OutlineBox[] {
  const out: OutlineBox[] = [];
  const lineEnds = new Map<number, number>();
  for (const rect of rects) {
    if (rect.height === 0) continue;
    if (rect.width >= MIN_OUTLINE_WIDTH) {
      out.push({ ...rect });
      continue;
    }
    const line = Math.round(rect.top);
    const end = lineEnds.get(line);
    const left = end === undefined ? rect.left : Math.max(rect.left, end + NARROW_GAP);
    lineEnds.set(line, left + MIN_OUTLINE_WIDTH);
    out.push({ left, top: rect.top, width: MIN_OUTLINE_WIDTH, height: rect.height });
  }
  return out;
}

export class EmptyOutlines {
  outlines: HTMLElement[] = [];
  frame = 0;
  #observer: MutationObserver;
  // Held here too: the observer alone may hold its callback weakly.
  #onChange: (records: MutationRecord[]) => void;
  /** The empty, visible text elements found so far. */
  #empties = new Set<Element>();
  /** Nodes changed since the last redraw; the whole tree is searched once at first. */
  #changed: Node[] = [];
  #searchAll = true;
  /** Marks the outlines out of view, whose marching the page then need not draw every frame. */
  #sight =
    typeof IntersectionObserver !== "undefined"
      ? new IntersectionObserver((entries) => {
          for (const entry of entries) entry.target.toggleAttribute("data-out-of-view", !entry.isIntersecting);
        })
      : null;

  constructor(
    readonly area: HTMLElement,
    readonly root: Element,
  ) {
    this.#onChange = (records) => {
      this.#note(records);
      this.schedule();
    };
    this.#observer = new MutationObserver(this.#onChange);
    this.#observer.observe(root, { subtree: true, childList: true, characterData: true, attributes: true });
    if (typeof ResizeObserver !== "undefined") new ResizeObserver(() => this.schedule()).observe(root);
    window.addEventListener("resize", () => this.schedule());
  }

  /** Several requests before the next frame come to one redraw. */
  schedule(): void {
    if (this.frame !== 0) return;
    this.frame = requestAnimationFrame(() => {
      this.frame = 0;
      this.redraw();
    });
  }

  /**
   * Whether an element is empty depends on what is inside it, and whether it
   * is shown on its ancestors: a change is looked at from its node up to the
   * root, and an added subtree or an element whose attributes changed (it may
   * have been collapsed or opened) throughout.
   */
  #note(records: MutationRecord[]): void {
    const changed = this.#changed;
    const within = (node: Element): void => {
      for (const el of node.querySelectorAll("*")) changed.push(el);
    };
    for (const record of records) {
      // A change that touches most of the document is cheaper searched whole: the records
      // after the one that tips it over are not looked at.
      if (this.#searchAll || changed.length > 4096) {
        this.#changed = [];
        this.#searchAll = true;
        return;
      }
      changed.push(record.target);
      if (record.type === "attributes") within(record.target as Element);
      for (const node of record.addedNodes) {
        changed.push(node);
        if (node.nodeType === 1) within(node as Element);
      }
    }
  }

  #check(el: Element): void {
    if (isTextElement(el) && collapsedAncestor(this.root, el) === null && isEmptyElement(el)) this.#empties.add(el);
    else this.#empties.delete(el);
  }

  /** The empty, visible text elements, in document order. */
  #emptyElements(): Element[] {
    this.#note(this.#observer.takeRecords());
    if (this.#searchAll) {
      this.#searchAll = false;
      this.#changed = [];
      this.#empties.clear();
      for (const el of this.root.querySelectorAll("*")) this.#check(el);
    } else {
      const seen = new Set<Node>();
      for (const node of this.#changed) {
        if (!this.root.contains(node)) continue;
        for (let n: Node | null = node; n && n !== this.root && !seen.has(n); n = n.parentNode) {
          seen.add(n);
          if (n.nodeType === 1) this.#check(n as Element);
        }
      }
      this.#changed = [];
      for (const el of this.#empties) if (!this.root.contains(el)) this.#empties.delete(el);
    }
    return [...this.#empties].sort((a, b) => (a.compareDocumentPosition(b) & Node.DOCUMENT_POSITION_FOLLOWING ? -1 : 1));
  }

  redraw(): void {
    const empties = this.#emptyElements();
    // Nothing to draw or to hide: measuring would lay the page out for nothing.
    if (empties.length === 0 && this.outlines.every((outline) => outline.hidden)) return;
    const rects = empties.map((el) => {
      const r = el.getBoundingClientRect();
      return { left: r.left, top: r.top, width: r.width, height: r.height };
    });
    const boxes = outlineBoxes(rects);
    const area = this.area.getBoundingClientRect();
    const dx = this.area.scrollLeft - area.left - this.area.clientLeft;
    const dy = this.area.scrollTop - area.top - this.area.clientTop;
    boxes.forEach((box, i) => {
      let outline = this.outlines[i];
      if (!outline) {
        outline = this.area.ownerDocument.createElement("div");
        outline.className = "empty-outline";
        outline.contentEditable = "false";
        outline.setAttribute("aria-hidden", "true");
        this.area.append(outline);
        this.outlines.push(outline);
        this.#sight?.observe(outline);
      }
      outline.style.left = `${box.left + dx}px`;
      outline.style.top = `${box.top + dy}px`;
      outline.style.width = `${box.width}px`;
      outline.style.height = `${box.height}px`;
      outline.hidden = false;
    });
    for (const outline of this.outlines.slice(boxes.length)) if (!outline.hidden) outline.hidden = true;
  }
}
