// Turns import records into element HTML for whatever template is loaded,
// reading only what the element classes declare about themselves. What it
// leaves rough (list containers, heading jumps, ragged tables) the repair
// engine completes when the HTML is loaded.
import type { ElementClass, RunProperties, WordMapping } from "../editor/element";
import { gridLayout } from "../editor/grid";
import { classFor, loadedTemplate, templateClasses, templateFormats } from "../editor/registry";
import { CONTROL, CONTROL_KEPT_SPACE, OTHER_SPACE } from "../editor/repair/textRules";
import { EDGE, contentNodes, inlineNodes, isSpan, isTextNode } from "../editor/text";
import { mediaStore } from "../output/media";
import type { ImportBlock, ImportCell, ImportParagraph, ImportRun, ImportTable, ListKind } from "./records";

const FILLED = "data-filled";
const ROOT = "w-body";

type WordKey = "paragraph" | "list" | "picture" | "field" | "table" | "pageBreak" | "rule" | "break" | "text" | "footnote" | "quoted" | "attribution" | "run" | "skip" | "paragraphs";

function wordHas(cls: ElementClass, key: WordKey): boolean {
  return cls.word !== null && key in cls.word;
}

function wordParagraph(cls: ElementClass | undefined): string | undefined {
  const word = cls?.word as (WordMapping & { paragraph?: string }) | null | undefined;
  return word && "paragraph" in word ? word.paragraph : undefined;
}

const isBlank = (text: string): boolean => text.replaceAll(EDGE, "").trim() === "";

/** Tokens of a field code: quotes count as spaces. */
const fieldTokens = (code: string): string[] => code.replaceAll('"', " ").split(/\s+/).filter((t) => t !== "");

/** Whether a run property of a format's entry holds for a run. */
function propertyMatches(key: string, want: unknown, have: unknown, carriesValue: boolean): boolean {
  if (want === true && carriesValue) return typeof have === "string" && have !== "";
  if (key === "size") return typeof have === "number" && typeof want === "number" && Math.abs(have - want) < 0.1;
  if (typeof want === "string") return typeof have === "string" && have.toLowerCase() === want.toLowerCase();
  return want === have;
}

export class ImportBuilder {
  readonly #doc: Document;
  readonly #root: Element;
  readonly #rootClass: ElementClass;
  readonly #classes: ElementClass[];
  #last: Element | null = null;
  #waiting: ImportParagraph[] = [];
  /** Pictures and fields met in the cells of the table being made, placed after it. */
  #fromCells: ImportBlock[] = [];

  constructor() {
    // A detached document: no element behaviour runs while building.
    this.#doc = document.implementation.createHTMLDocument("");
    this.#root = this.#doc.createElement(ROOT);
    const rootClass = classFor(ROOT);
    if (!rootClass) throw new Error("the template has no document root");
    this.#rootClass = rootClass;
    this.#classes = templateClasses();
  }

  /** The inner HTML of a `w-body` built from the records. */
  html(blocks: readonly ImportBlock[]): string {
    for (const block of blocks) this.#block(block);
    this.#flush();
    for (const el of Array.from(this.#root.querySelectorAll(`[${FILLED}]`))) el.removeAttribute(FILLED);
    // Parts left empty get their edges here rather than one repair each.
    for (const el of Array.from(this.#root.getElementsByTagName("*"))) {
      if (classFor(el.localName)?.content === "text" && contentNodes(el).length === 0) el.append(EDGE + EDGE);
    }
    return this.#root.innerHTML;
  }

  // Lookups over the template's classes, in registration order.

  #withWord(key: WordKey): ElementClass[] {
    return this.#classes.filter((cls) => wordHas(cls, key));
  }

  #paragraphClasses(style: string): ElementClass[] {
    return this.#classes.filter((cls) => wordParagraph(cls) === style);
  }

  #atRoot(tag: string): boolean {
    return this.#rootClass.allowedChildren.includes(tag);
  }

  #inlineIn(el: Element, tag: string | undefined): boolean {
    return tag !== undefined && (classFor(el.localName)?.allowedInline.includes(tag) ?? false);
  }

  /** A new element with all its parts, or null when a required part can be neither given nor made. */
  create(tag: string, ready: ReadonlyMap<string, Element> = new Map()): Element | null {
    const cls = classFor(tag);
    if (!cls) return null;
    const el = this.#doc.createElement(tag);
    for (const part of cls.parts) {
      const given = ready.get(part.tag);
      if (given) {
        el.append(given);
        continue;
      }
      if (!part.creatable) return null;
      const made = this.create(part.tag);
      if (!made) return null;
      el.append(made);
    }
    return el;
  }

  #append(el: Element): void {
    this.#root.append(el);
    this.#last = el;
  }

  #flush(): void {
    const waiting = this.#waiting;
    this.#waiting = [];
    for (const p of waiting) this.#standAlone(p);
  }

  // Blocks.

  #block(block: ImportBlock): void {
    if (block.kind === "paragraph") {
      this.#paragraph(block);
      return;
    }
    const taken = this.#waiting;
    this.#waiting = [];
    const el = this.#make(block);
    if (!el) {
      this.#waiting = taken;
      this.#flush();
      return;
    }
    this.#append(el);
    for (const p of taken) if (!this.#fill(el, p)) this.#standAlone(p);
    const fromCells = this.#fromCells;
    this.#fromCells = [];
    for (const b of fromCells) this.#block(b);
  }

  #make(block: Exclude<ImportBlock, ImportParagraph>): Element | null {
    switch (block.kind) {
      case "picture": {
        const cls = this.#classes.find((c) => c.insertFrom === "image");
        const part = cls?.parts.find((p) => !p.creatable);
        if (!cls || !part) return null;
        const picture = this.#doc.createElement(part.tag);
        picture.setAttribute("src", mediaStore.add(block.bytes, block.type));
        const el = this.create(cls.tag, new Map([[part.tag, picture]]));
        if (el && block.float && cls.floatable) el.setAttribute("float", block.float);
        return el;
      }
      case "field": {
        const cls = block.tag !== undefined ? classFor(block.tag) : this.#fieldClass(block.code);
        return cls ? this.create(cls.tag) : null;
      }
      case "code": {
        const isCodeHolder = (c: ElementClass): boolean => c.parts.some((p) => classFor(p.tag)?.code === true);
        const cls = block.tag !== undefined ? classFor(block.tag) : this.#classes.find(isCodeHolder);
        if (!cls) return null;
        const el = this.create(cls.tag);
        const part = cls.parts.find((p) => classFor(p.tag)?.code === true);
        const holder = part ? Array.from(el?.children ?? []).find((c) => c.localName === part.tag) : undefined;
        if (holder) {
          holder.append(EDGE + block.code + EDGE);
          holder.setAttribute(FILLED, "");
        }
        return el;
      }
      case "element":
        return this.create(block.tag);
      case "pageBreak":
      case "rule": {
        const cls = this.#withWord(block.kind)[0];
        return cls ? this.create(cls.tag) : null;
      }
      case "table":
        return this.#table(block);
    }
  }

  /**
   * The field class whose code's tokens all occur in the code, the one with the
   * most tokens winning. A field of the same kind (first token) with switches
   * of its own, such as a contents list of other levels, falls back to the
   * class of that kind sharing the most tokens with it, so that its place in
   * the document keeps an element with the template's settings.
   */
  #fieldClass(code: string): ElementClass | undefined {
    const codeTokens = fieldTokens(code);
    const have = new Set(codeTokens);
    let best: ElementClass | undefined;
    let bestCount = -1;
    let near: ElementClass | undefined;
    let nearCount = 0;
    for (const cls of this.#withWord("field")) {
      const tokens = fieldTokens((cls.word as { field: string }).field);
      const shared = tokens.filter((t) => have.has(t)).length;
      if (shared === tokens.length && tokens.length > bestCount) {
        best = cls;
        bestCount = tokens.length;
      }
      if (tokens[0] !== undefined && tokens[0] === codeTokens[0] && shared > nearCount) {
        near = cls;
        nearCount = shared;
      }
    }
    return best ?? near;
  }

  // Paragraphs.

  /** Heading N > 1 is lowered to the deepest heading level the template has. */
  #lowerHeading(style: string): string {
    const match = /^Heading([0-9]+)$/.exec(style);
    if (!match) return style;
    const n = Number(match[1]);
    for (let k = n; k >= 2; k--) if (this.#paragraphClasses(`Heading${k}`).length > 0) return `Heading${k}`;
    return style;
  }

  #paragraph(record: ImportParagraph): void {
    const p = { ...record, style: this.#lowerHeading(record.style) };
    if (p.tag !== undefined && !p.list) {
      if (this.#last && this.#fill(this.#last, p)) return;
      this.#flush();
      if (!this.#atRoot(p.tag) && this.#around(p.tag, p)) return;
      const el = this.create(p.tag);
      if (!el) return this.#standAlone(p);
      this.#writeRuns(el, p.runs);
      this.#setAlign(el, p);
      this.#append(el);
      return;
    }
    if (p.list) {
      this.#listItem(p, p.list);
      return;
    }
    if (this.#last && this.#fill(this.#last, p)) return;
    const candidates = this.#paragraphClasses(p.style);
    if (candidates.length === 0 || candidates.some((c) => this.#atRoot(c.tag))) {
      this.#flush();
      this.#standAlone(p);
    } else this.#waiting.push(p);
  }

  #listItem(p: ImportParagraph, kind: ListKind): void {
    const listClass =
      p.tag !== undefined ? classFor(p.tag) : this.#withWord("list").find((c) => (c.word as { list: ListKind }).list === kind);
    const itemClass = listClass?.defaultChild ? classFor(listClass.defaultChild) : undefined;
    if (!itemClass) {
      this.#flush();
      this.#standAlone({ ...p, list: undefined, tag: undefined });
      return;
    }
    this.#flush();
    const item = this.create(itemClass.tag);
    if (!item) return;
    this.#writeRuns(item, p.runs);
    const depth = p.depth ?? 1;
    if (depth >= 2 && itemClass.maxDepth > 0) {
      item.setAttribute("depth", String(Math.min(depth, itemClass.maxDepth)));
      const lastChild = this.#root.lastElementChild;
      if (lastChild && classFor(lastChild.localName)?.allowedChildren.includes(itemClass.tag)) {
        lastChild.append(item);
        return;
      }
    }
    const containerTag = itemClass.defaultContainer ?? listClass?.tag;
    const container = containerTag ? this.create(containerTag) : null;
    if (!container) return;
    container.append(item);
    this.#append(container);
  }

  #standAlone(p: ImportParagraph): void {
    if (p.runs.every((run) => run.kind === "text" && isBlank(run.text))) return;
    if (this.#last && this.#fill(this.#last, p)) return;
    const classes = this.#paragraphClasses(p.style).filter((c) => this.#atRoot(c.tag));
    const cls = classes.find((c) => c.content === "text") ?? classes[0];
    if (cls) {
      const el = this.create(cls.tag);
      if (el) {
        const numbered = (cls.word as { numbered?: boolean }).numbered === true;
        this.#writeRuns(el, numbered ? withoutHeadingNumber(p.runs) : p.runs);
        this.#setAlign(el, p);
        this.#append(el);
        return;
      }
    }
    for (const c of this.#paragraphClasses(p.style)) if (this.#around(c.tag, p)) return;
    const fallback = this.#rootClass.defaultChild ? this.create(this.#rootClass.defaultChild) : null;
    if (!fallback) return;
    this.#writeRuns(fallback, p.runs);
    this.#append(fallback);
  }

  #setAlign(el: Element, p: ImportParagraph): void {
    if (p.align && classFor(el.localName)?.alignable) el.setAttribute("align", p.align);
  }

  /** Fills the first unfilled child of the element whose Word style is the paragraph's. */
  #fill(el: Element, p: ImportParagraph): boolean {
    if (p.list) return false;
    for (const child of Array.from(el.children)) {
      if (wordParagraph(classFor(child.localName)) !== p.style || child.hasAttribute(FILLED)) continue;
      this.#writeRuns(child, p.runs);
      child.setAttribute(FILLED, "");
      return true;
    }
    return false;
  }

  /** A part placed inside the one element that has it: a term and its description make one item. */
  #around(partTag: string, p: ImportParagraph): boolean {
    const owners = this.#classes.filter((c) => c.parts.some((part) => part.tag === partTag));
    if (owners.length !== 1) return false;
    const owner = owners[0];
    if (!owner.parts.every((part) => part.creatable) || owner.defaultChild !== null) return false;
    const el = this.create(owner.tag);
    if (!el) return false;
    this.#append(el);
    return this.#fill(el, p);
  }

  // Tables.

  #table(t: ImportTable): Element | null {
    const cls = this.#withWord("table")[0];
    const grid = cls?.grid;
    const rowTag = cls?.defaultChild;
    const cellTag = rowTag ? classFor(rowTag)?.defaultChild : undefined;
    if (!cls || !grid || !rowTag || !cellTag) return null;
    const table = this.create(cls.tag);
    if (!table) return null;
    const open = new Map<number, Element>();
    for (const cells of t.rows) {
      const row = this.#doc.createElement(rowTag);
      let column = 0;
      for (const cell of cells) {
        const span = Math.max(1, Math.floor(cell.span) || 1);
        const opener = open.get(column);
        if (cell.merge === "continue" && opener) {
          opener.setAttribute(grid.rowspan, String(Number(opener.getAttribute(grid.rowspan) ?? "1") + 1));
          if (cell.below) opener.setAttribute(grid.lineBelow, "");
        } else {
          row.append(this.#cell(cellTag, cell, span, grid));
          const el = row.lastElementChild as Element;
          if (cell.merge === "restart") open.set(column, el);
          else open.delete(column);
        }
        column += span;
      }
      table.append(row);
    }
    this.#rectangle(table, cellTag);
    const total = t.grid.reduce((sum, w) => sum + (w > 0 ? w : 0), 0);
    if (t.grid.length > 0 && total > 0) {
      table.setAttribute(grid.widths, t.grid.map((w) => String(Math.max(1, Math.round(((w > 0 ? w : 0) / total) * 100)))).join(" "));
    }
    if (t.width !== undefined) table.setAttribute(grid.width, String(t.width));
    if (t.header && grid.header) table.setAttribute(grid.header, "");
    return table;
  }

  /**
   * Short rows are filled with empty cells, as the repair of grids would do
   * one cell at a time. A cell spanning columns taken from above would move
   * the cells after it: that is left to the repair.
   */
  #rectangle(table: Element, cellTag: string): void {
    const layout = gridLayout(table);
    for (const box of layout.boxes) {
      for (let n = 0; n < box.width; n++) if (layout.at(box.row, box.column + n) !== box) return;
    }
    layout.rows.forEach((row, r) => {
      for (let c = 0; c < layout.width; c++) {
        if (layout.at(r, c)) continue;
        const cell = this.create(cellTag) ?? this.#doc.createElement(cellTag);
        this.#writeRuns(cell, []);
        row.append(cell);
      }
    });
  }

  #cell(tag: string, cell: ImportCell, span: number, grid: NonNullable<ElementClass["grid"]>): Element {
    const el = this.create(tag) ?? this.#doc.createElement(tag);
    if (span > 1) el.setAttribute(grid.colspan, String(span));
    if (cell.above) el.setAttribute(grid.lineAbove, "");
    if (cell.below) el.setAttribute(grid.lineBelow, "");
    const runs: ImportRun[] = [];
    this.#cellContent(cell.blocks, runs);
    this.#writeRuns(el, runs);
    return el;
  }

  /**
   * A cell holds text only: the paragraphs of its blocks, those of the cells of
   * tables inside it included, in reading order and joined by breaks; its
   * pictures and fields go after the table.
   */
  #cellContent(blocks: readonly ImportBlock[], runs: ImportRun[]): void {
    for (const block of blocks) {
      if (block.kind === "paragraph") {
        if (runs.length > 0) runs.push({ kind: "break" });
        runs.push(...block.runs);
      } else if (block.kind === "table") {
        for (const row of block.rows) for (const cell of row) this.#cellContent(cell.blocks, runs);
      } else if (block.kind === "picture" || block.kind === "field") this.#fromCells.push(block);
    }
  }

  // Runs.

  #footnoteClassIn(el: Element): ElementClass | undefined {
    return this.#withWord("footnote").find((c) => this.#inlineIn(el, c.tag));
  }

  #kindClassIn(el: Element, kind: "quoted" | "attribution"): ElementClass | undefined {
    return this.#withWord(kind).find((c) => this.#inlineIn(el, c.tag));
  }

  /** Notes and inline kinds that have no element here become plain runs. */
  #substitute(el: Element, runs: readonly ImportRun[]): ImportRun[] {
    const out: ImportRun[] = [];
    for (const run of runs) {
      if (run.kind === "footnote" && !this.#inlineIn(el, run.tag) && !this.#footnoteClassIn(el)) {
        out.push({ kind: "text", text: " (", props: {} });
        let first = true;
        for (const block of run.blocks) {
          if (block.kind !== "paragraph") continue;
          if (!first) out.push({ kind: "text", text: " ", props: {} });
          first = false;
          out.push(...this.#substitute(el, block.runs));
        }
        out.push({ kind: "text", text: ")", props: {} });
      } else if (run.kind === "inline" && !this.#inlineIn(el, run.tag) && !this.#kindClassIn(el, run.word)) {
        const inner = this.#substitute(el, run.runs);
        if (run.word === "quoted") out.push({ kind: "text", text: "“", props: {} }, ...inner, { kind: "text", text: "”", props: {} });
        else out.push({ kind: "break" }, { kind: "text", text: "— ", props: {} }, ...inner);
      } else out.push(run);
    }
    return out;
  }

  #writeRuns(el: Element, given: readonly ImportRun[]): void {
    const cls = classFor(el.localName);
    const preserve = cls?.preserveWhitespace === true;
    const runs = this.#substitute(el, given);
    const breakClass = this.#withWord("break").find((c) => this.#inlineIn(el, c.tag));
    if (breakClass && !preserve) {
      for (let i = 0; i < runs.length; i++) {
        const run = runs[i];
        if (run.kind !== "text") continue;
        let text = run.text;
        if (runs[i - 1]?.kind === "break") text = text.replace(/^\s+/, "");
        if (runs[i + 1]?.kind === "break") text = text.replace(/\s+$/, "");
        if (text !== run.text) runs[i] = { ...run, text };
      }
    }
    el.append(EDGE);
    for (const run of runs) this.#writeRun(el, run, preserve, breakClass);
    el.append(EDGE);
    tidyWhiteSpace(el, preserve);
  }

  #writeRun(el: Element, run: ImportRun, preserve: boolean, breakClass: ElementClass | undefined): void {
    switch (run.kind) {
      case "text": {
        if (run.text === "") return;
        const formats = this.#formatsOf(run.props as Record<string, unknown>);
        if (formats.length === 0) {
          el.append(run.text);
          return;
        }
        const span = this.#doc.createElement("span");
        span.className = formats.map((f) => f.class).join(" ");
        for (const f of formats) if (f.attribute) span.setAttribute(f.attribute.name, f.attribute.value);
        span.append(run.text);
        el.append(span);
        return;
      }
      case "break":
        if (preserve) el.append("\n");
        else if (breakClass) el.append(this.create(breakClass.tag) ?? "");
        else el.append(" ");
        return;
      case "element":
        if (this.#inlineIn(el, run.tag)) {
          const made = this.create(run.tag);
          if (made) el.append(made);
        }
        return;
      case "inline": {
        const tag = this.#inlineIn(el, run.tag) ? run.tag : this.#kindClassIn(el, run.word)?.tag;
        const made = tag ? this.create(tag) : null;
        if (!made) return;
        this.#writeRuns(made, run.runs);
        el.append(made);
        return;
      }
      case "math": {
        const tag = this.#inlineIn(el, run.tag)
          ? run.tag
          : this.#withWord("run").find((c) => !c.code && this.#inlineIn(el, c.tag))?.tag;
        const made = tag ? this.create(tag) : null;
        if (!made) {
          el.append(run.text);
          return;
        }
        made.append(EDGE + run.text + EDGE);
        el.append(made);
        return;
      }
      case "footnote": {
        const tag = this.#inlineIn(el, run.tag) ? run.tag : this.#footnoteClassIn(el)?.tag;
        const made = tag ? this.create(tag) : null;
        if (!made) return;
        const runs: ImportRun[] = [];
        for (const block of run.blocks) {
          if (block.kind !== "paragraph") continue;
          if (runs.length > 0) runs.push({ kind: "break" });
          runs.push(...block.runs);
        }
        this.#writeRuns(made, runs);
        el.append(made);
        return;
      }
    }
  }

  /** The template's format classes whose Word properties all hold for the run, in format order. */
  #formatsOf(props: Record<string, unknown>): { class: string; attribute?: { name: string; value: string } }[] {
    const table: Readonly<Record<string, RunProperties>> = loadedTemplate().word?.formats ?? {};
    const out: { class: string; attribute?: { name: string; value: string } }[] = [];
    for (const format of templateFormats()) {
      const entry = Object.hasOwn(table, format.class) ? (table[format.class] as Record<string, unknown>) : undefined;
      if (!entry || Object.keys(entry).length === 0) continue;
      const carries = format.value !== undefined;
      if (!Object.entries(entry).every(([key, want]) => propertyMatches(key, want, props[key], carries))) continue;
      let attribute: { name: string; value: string } | undefined;
      if (format.value !== undefined) {
        const key = Object.keys(entry).find((k) => entry[k] === true && typeof props[k] === "string");
        if (key) attribute = { name: format.value, value: props[key] as string };
      }
      out.push(attribute ? { class: format.class, attribute } : { class: format.class });
    }
    return out;
  }
}

type Item = { node: Text; ch: string } | { el: Element; lineBreak: boolean };
const isSpace = (item: Item | undefined): boolean => item !== undefined && "ch" in item && item.ch === " ";
const isLineBreak = (item: Item | undefined): boolean => item !== undefined && "el" in item && item.lineBreak;

/**
 * Leaves an element's text as the repair of white space leaves it: no control
 * characters, other spaces as plain ones, no doubled, leading or trailing
 * spaces, no line break first, last or after another. Loading then has none of
 * these to mend one character at a time, which in a long table of text from a
 * word processor took time growing with the square of its rows.
 */
function tidyWhiteSpace(el: Element, preserve: boolean): void {
  const control = preserve ? CONTROL_KEPT_SPACE : CONTROL;
  const nodes = inlineNodes(el);
  if (nodes.every(isTextNode)) {
    const text = nodes.map((n) => n.data).join("").replaceAll(EDGE, "");
    const spaced = !preserve && (OTHER_SPACE.test(text) || text.includes("  ") || text.startsWith(" ") || text.endsWith(" "));
    if (!spaced && !control.test(text)) return;
  }
  const items: Item[] = [];
  for (const node of nodes) {
    if (!isTextNode(node)) items.push({ el: node, lineBreak: classFor(node.localName)?.lineBreak === true });
    else for (const ch of node.data) if (ch !== EDGE && !control.test(ch)) items.push({ node, ch: !preserve && OTHER_SPACE.test(ch) ? " " : ch });
  }
  let kept = items;
  if (!preserve) {
    kept = [];
    for (const item of items) {
      const previous = kept.at(-1);
      if (isSpace(item) && (previous === undefined || isSpace(previous))) continue;
      if (isLineBreak(item) && (previous === undefined || isLineBreak(previous))) continue;
      kept.push(item);
    }
    while (isSpace(kept.at(-1)) || isLineBreak(kept.at(-1))) kept.pop();
  }
  const texts = new Map<Text, string>();
  for (const item of kept) if ("ch" in item) texts.set(item.node, (texts.get(item.node) ?? "") + item.ch);
  const staying = new Set(kept.flatMap((item) => ("el" in item ? [item.el] : [])));
  for (const node of nodes) {
    if (!isTextNode(node)) {
      if (!staying.has(node)) node.remove();
      continue;
    }
    // The edges were written as the first and the last text node.
    const head = node === nodes[0] ? EDGE : "";
    const tail = node === nodes.at(-1) && node !== nodes[0] ? EDGE : "";
    node.data = head + (texts.get(node) ?? "") + tail;
    const parent = node.parentElement;
    if (node.data === "") node.remove();
    if (parent && parent !== el && isSpan(parent) && parent.childNodes.length === 0) parent.remove();
  }
}

/** Drops a leading heading number ("2.3 ") from the first text run. */
function withoutHeadingNumber(runs: readonly ImportRun[]): ImportRun[] {
  const out = [...runs];
  const first = out[0];
  if (first?.kind !== "text") return out;
  // The number must be followed by white space in the same run: "2010" in a run
  // of its own before " adds:" is the heading's text, not its number.
  const text = first.text.replace(/^[0-9]+(?:\.[0-9]+)*\s+/, "");
  if (text === first.text) return out;
  if (text === "") out.shift();
  else out[0] = { ...first, text };
  return out;
}

/** The inner HTML of a `w-body` built from the records, for the loaded template. */
export function importHtml(blocks: readonly ImportBlock[]): string {
  return new ImportBuilder().html(blocks);
}
