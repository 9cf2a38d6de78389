// A grid element drawn by the page's grid layout: each cell in its grid area,
// the declared column widths, the rules of the cells and a drag handle on every
// column boundary. A finished drag is announced in a `w-resize` event; the view
// never edits the document itself.
import type { ElementClass, GridDeclaration } from "../editor/element";
import { gridLayout, gridWidth, gridWidths } from "../editor/grid";
import { classOf } from "../editor/registry";

export const MIN_DRAG_WIDTH = 24;

/**
 * The column widths in pixels while handle i is dragged d pixels: the last handle
 * resizes its column within the available width, any other one trades width
 * with the next column only.
 */
export function draggedWidths(start: readonly number[], i: number, d: number, available: number): number[] {
  const widths = [...start];
  if (i === start.length - 1) {
    const others = start.reduce((a, b) => a + b, 0) - start[i];
    widths[i] = Math.max(MIN_DRAG_WIDTH, Math.min(start[i] + d, available - others));
  } else {
    const pair = start[i] + start[i + 1];
    widths[i] = Math.max(MIN_DRAG_WIDTH, Math.min(start[i] + d, pair - MIN_DRAG_WIDTH));
    widths[i + 1] = pair - widths[i];
  }
  return widths;
}

/** The attributes a finished drag announces: percentages of the columns, and of the page unless it is full. */
export function releasedWidths(widths: readonly number[], available: number): { widths: string; width: string | null } | null {
  const total = widths.reduce((a, b) => a + b, 0);
  if (!(total > 0) || !(available > 0)) return null;
  const percent = widths.map((w) => Math.max(1, Math.round((w / total) * 100)));
  const width = Math.max(5, Math.round((total / available) * 100));
  return { widths: percent.join(" "), width: width >= 100 ? null : String(width) };
}

export interface GridViewOptions {
  firstRow: number | (() => number);
  css?: () => string;
}

const HANDLE_RULES = `
.handles { position: absolute; left: 0; right: 0; bottom: 0; pointer-events: none; }
.handle {
  position: absolute; top: 0; bottom: 0; width: 7px; margin-left: -4px; cursor: col-resize;
  border-radius: 3px; pointer-events: auto; background: var(--ui-accent, #1e5bb8); opacity: 0;
}
.handle:hover, .handle.dragged { opacity: 0.45; }
`;

const styledTags = new WeakMap<Document, Set<string>>();

/** The rules every grid of one tag shares, added to the page once. */
function addGridStyle(doc: Document, grid: string, declaration: GridDeclaration, row: string, cell: string): void {
  let tags = styledTags.get(doc);
  if (!tags) styledTags.set(doc, (tags = new Set()));
  if (tags.has(grid)) return;
  tags.add(grid);
  const m = "color-mix(in srgb, var(--page-text, #000) 9%, var(--page-bg, #fff))";
  const c = `.text ${grid} > ${row} > ${cell}`;
  const above = declaration.lineAbove;
  const below = declaration.lineBelow;
  const style = doc.createElement("style");
  style.textContent = [
    `.text ${grid} { background: ${m}; border-color: ${m}; }`,
    `${c} { --line-above: 0 0 transparent; --line-below: 0 0 transparent; box-shadow: inset var(--line-above), inset var(--line-below); }`,
    `${c}[${above}] { --line-above: 0 1px var(--page-text, #000); }`,
    `.text ${grid} > ${row}:first-of-type > ${cell}[${above}] { --line-above: 0 2px var(--page-text, #000); }`,
    `${c}[${below}] { --line-below: 0 -1px var(--page-text, #000); }`,
    `.text ${grid} > ${row}:last-of-type > ${cell}[${below}] { --line-below: 0 -2px var(--page-text, #000); }`,
  ].join("\n");
  doc.head.append(style);
}

export class GridView {
  observer: MutationObserver | null = null;
  resize: ResizeObserver | null = null;
  dragged: number[] | null = null;
  handles: HTMLDivElement | null = null;
  style: HTMLStyleElement | null = null;

  constructor(
    readonly host: HTMLElement,
    readonly options: GridViewOptions,
  ) {}

  #declaration(): GridDeclaration | null {
    return classOf(this.host)?.grid ?? null;
  }

  connect(): void {
    const host = this.host;
    const declaration = this.#declaration();
    const cls = classOf(host);
    const rowTag = cls?.defaultChild;
    const cellTag = rowTag ? classOf(host.ownerDocument.createElement(rowTag))?.defaultChild : undefined;
    if (declaration && rowTag && cellTag) addGridStyle(host.ownerDocument, host.localName, declaration, rowTag, cellTag);
    if (!this.style) {
      const shadow = host.shadowRoot ?? host.attachShadow({ mode: "open" });
      const fixed = host.ownerDocument.createElement("style");
      fixed.textContent = HANDLE_RULES;
      this.style = host.ownerDocument.createElement("style");
      this.handles = host.ownerDocument.createElement("div");
      this.handles.className = "handles";
      shadow.replaceChildren(fixed, this.style, host.ownerDocument.createElement("slot"), this.handles);
    }
    if (!this.observer) this.observer = new MutationObserver(() => this.update());
    const filter = declaration ? Object.values(declaration) : [];
    this.observer.observe(host, {
      childList: true,
      subtree: true,
      characterData: true,
      attributes: filter.length > 0,
      ...(filter.length > 0 ? { attributeFilter: filter } : {}),
    });
    if (typeof ResizeObserver !== "undefined") {
      if (!this.resize) this.resize = new ResizeObserver(() => this.update());
      this.resize.observe(host);
    }
    this.update();
  }

  disconnect(): void {
    this.observer?.disconnect();
    this.resize?.disconnect();
  }

  #firstRow(): number {
    const first = this.options.firstRow;
    return typeof first === "function" ? first() : first;
  }

  update(): void {
    const host = this.host;
    if (!this.style) return;
    const layout = gridLayout(host);
    const widths = gridWidths(host);
    const columns = this.dragged ?? widths;
    const template = columns
      ? columns.map((w) => `minmax(0, ${w}fr)`).join(" ")
      : `repeat(${layout.width}, minmax(3em, auto))`;
    const declared = gridWidth(host);
    let width: string;
    if (this.dragged) {
      const total = this.dragged.reduce((a, b) => a + b, 0);
      width = `${total + host.offsetWidth - host.clientWidth}px`;
    } else if (declared !== undefined) width = `${declared}%`;
    else width = widths ? "auto" : "fit-content";
    // The look's rules may read the columns from --grid-columns: give them the same template.
    const text =
      `:host { position: relative; width: ${width}; grid-template-columns: ${template}; --grid-columns: ${template}; } ` +
      (this.options.css?.() ?? "");
    if (this.style.textContent !== text) this.style.textContent = text;

    const first = this.#firstRow();
    for (const box of layout.boxes) {
      const cell = box.cell as HTMLElement;
      const area = `:host { grid-area: ${first + box.row} / ${box.column + 1} / span ${box.height} / span ${box.width}; }`;
      const shadow = cell.shadowRoot ?? cell.attachShadow({ mode: "open" });
      let style = shadow.querySelector("style");
      if (!style) {
        style = cell.ownerDocument.createElement("style");
        shadow.replaceChildren(style, cell.ownerDocument.createElement("slot"));
      }
      if (style.textContent !== area) style.textContent = area;
    }
    if (!this.dragged) this.placeHandles();
  }

  /** The x of every column boundary in the host's own pixels; empty when the host has no width. */
  edges(): { edges: number[]; scale: number } {
    const host = this.host;
    const rect = host.getBoundingClientRect();
    if (host.offsetWidth === 0 || rect.width === 0) return { edges: [], scale: 1 };
    const scale = rect.width / host.offsetWidth;
    const layout = gridLayout(host);
    const n = layout.width;
    const known: (number | undefined)[] = new Array(n + 1).fill(undefined);
    const origin = rect.left + host.clientLeft * scale;
    for (const box of layout.boxes) {
      const r = box.cell.getBoundingClientRect();
      if (r.width === 0 && r.height === 0) continue;
      if (known[box.column] === undefined) known[box.column] = (r.left - origin) / scale;
      const end = box.column + box.width;
      if (end <= n && known[end] === undefined) known[end] = (r.right - origin) / scale;
    }
    known[0] = 0;
    known[n] = host.clientWidth;
    const edges = known.map((value, i) => {
      if (value !== undefined) return value;
      let lo = i - 1;
      while (known[lo] === undefined) lo--;
      let hi = i + 1;
      while (known[hi] === undefined) hi++;
      return known[lo]! + ((known[hi]! - known[lo]!) * (i - lo)) / (hi - lo);
    });
    return { edges, scale };
  }

  placeHandles(): void {
    const container = this.handles;
    if (!container) return;
    const { edges } = this.edges();
    const count = Math.max(0, edges.length - 1);
    while (container.children.length > count) container.lastElementChild?.remove();
    while (container.children.length < count) {
      const handle = this.host.ownerDocument.createElement("div");
      handle.className = "handle";
      const index = container.children.length;
      handle.addEventListener("pointerdown", (event) => this.#startDrag(index, handle, event));
      container.append(handle);
    }
    Array.from(container.children).forEach((handle, i) => {
      (handle as HTMLElement).style.left = `${edges[i + 1]}px`;
    });
    const firstCell = gridLayout(this.host).boxes[0]?.cell;
    const hostRect = this.host.getBoundingClientRect();
    const top = firstCell ? firstCell.getBoundingClientRect().top - hostRect.top : 0;
    container.style.top = `${Math.max(0, top)}px`;
  }

  #startDrag(index: number, handle: HTMLElement, event: PointerEvent): void {
    event.preventDefault();
    event.stopPropagation();
    const host = this.host;
    const { edges, scale } = this.edges();
    if (edges.length < 2) return;
    handle.setPointerCapture?.(event.pointerId);
    const start = edges.slice(1).map((edge, i) => edge - edges[i]);
    const parent = host.parentElement;
    let available = host.offsetWidth;
    if (parent) {
      const style = getComputedStyle(parent);
      available = parent.clientWidth - parseFloat(style.paddingLeft || "0") - parseFloat(style.paddingRight || "0");
    }
    available -= host.offsetWidth - host.clientWidth;
    const x0 = event.clientX;
    this.dragged = [...start];
    handle.classList.add("dragged");

    const move = (e: PointerEvent): void => {
      const widths = draggedWidths(start, index, (e.clientX - x0) / scale, available);
      this.dragged = widths;
      handle.style.left = `${widths.slice(0, index + 1).reduce((a, b) => a + b, 0)}px`;
      this.update();
    };
    const end = (): void => {
      handle.removeEventListener("pointermove", move);
      handle.removeEventListener("pointerup", end);
      handle.removeEventListener("pointercancel", end);
      handle.classList.remove("dragged");
      const widths = this.dragged ?? start;
      this.dragged = null;
      const declaration = this.#declaration();
      const result = releasedWidths(widths, available);
      if (declaration && result) {
        host.dispatchEvent(
          new CustomEvent("w-resize", {
            bubbles: true,
            composed: true,
            detail: { attributes: { [declaration.widths]: result.widths, [declaration.width]: result.width } },
          }),
        );
      }
      this.update();
    };
    handle.addEventListener("pointermove", move);
    handle.addEventListener("pointerup", end);
    handle.addEventListener("pointercancel", end);
  }
}

/** The grid row the cells of a table start at: the look's --grid-first-row, else 3 (below the two captions). */
export function tableFirstRow(host: Element): number {
  const value = parseInt(getComputedStyle(host).getPropertyValue("--grid-first-row").trim(), 10);
  return Number.isFinite(value) ? value : 3;
}

/** Wraps a table class so that each of its elements is drawn by a grid view. */
export function withGridView(base: ElementClass): ElementClass {
  const cls = class extends base {
    #view: GridView | null = null;
    #title: ResizeObserver | null = null;

    connectedCallback(): void {
      if (!this.#view) {
        this.#view = new GridView(this, {
          firstRow: () => tableFirstRow(this),
          css: () => `:host { --title-height: ${this.firstElementChild?.getBoundingClientRect().height ?? 0}px; }`,
        });
      }
      this.#view.connect();
      const title = this.firstElementChild;
      if (title && typeof ResizeObserver !== "undefined") {
        this.#title ??= new ResizeObserver(() => this.#view?.update());
        this.#title.disconnect();
        this.#title.observe(title);
      }
    }

    disconnectedCallback(): void {
      this.#view?.disconnect();
      this.#title?.disconnect();
    }

    get gridView(): GridView | null {
      return this.#view;
    }
  };
  Object.defineProperty(cls, "name", { value: base.tag });
  return cls as unknown as ElementClass;
}
