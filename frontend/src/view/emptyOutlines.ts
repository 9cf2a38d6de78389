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

  constructor(
    readonly area: HTMLElement,
    readonly root: Element,
  ) {
    this.#observer = new MutationObserver(() => this.schedule());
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

  redraw(): void {
    const empties = Array.from(this.root.querySelectorAll("*")).filter(
      (el) => isTextElement(el) && collapsedAncestor(this.root, el) === null && isEmptyElement(el),
    );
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
      }
      outline.style.left = `${box.left + dx}px`;
      outline.style.top = `${box.top + dy}px`;
      outline.style.width = `${box.width}px`;
      outline.style.height = `${box.height}px`;
      outline.hidden = false;
    });
    for (const outline of this.outlines.slice(boxes.length)) outline.hidden = true;
  }
}
