// The Word model: the plain document from which the Word copy is written.
// Every decision about content is taken here, from the `word` declarations
// of the element classes; the writer only serialises what this builds.
import { validDepth, type ElementClass, type RunProperties, type WordMapping, type WordPictureSource } from "../editor/element";
import { gridLayout, gridWidth, gridWidths, type CellLine } from "../editor/grid";
import { headingNumbers, targetNumbers } from "../editor/ids";
import { activeTemplate, classFor, classOf } from "../editor/registry";
import { EDGE, contentNodes, isElementNode, isSpan, isTextNode, partCount, spanClasses, valueAttribute } from "../editor/text";

export type WordRun =
  | { kind: "text"; text: string; props: RunProperties }
  | { kind: "break" }
  | { kind: "footnote"; id: number }
  /** A field inside a paragraph (a caption's number): its instruction and the result it shows until updated. */
  | { kind: "field"; code: string; text: string; props: RunProperties };

export type ListKind = "bullet" | "number";

/** The list a paragraph belongs to: items with the same `list` continue one numbering. */
export interface WordListContext {
  kind: ListKind;
  level: number;
  list: number;
}

export interface WordCell {
  span: number;
  rows: number;
  merged: boolean;
  blocks: WordBlock[];
  above?: CellLine;
  below?: CellLine;
}

export interface WordParagraph {
  kind: "paragraph";
  style: string;
  runs: WordRun[];
  list?: WordListContext;
  align?: "center" | "right";
}

export interface WordTable {
  kind: "table";
  widths: number[] | null;
  columns: number;
  width: number | null;
  header: boolean;
  lines: boolean;
  rows: WordCell[][];
}

export type WordBlock =
  | WordParagraph
  | { kind: "pageBreak" }
  | { kind: "rule" }
  | { kind: "field"; code: string }
  | { kind: "picture"; picture: WordPictureSource }
  | WordTable;

export interface WordModel {
  fonts: { title?: string; text?: string };
  blocks: WordBlock[];
  /** Footnote n (1-based) is entry n − 1. */
  footnotes: WordBlock[][];
}

const BOOLEAN_PROPS = ["bold", "italic", "underline", "strike", "code", "highlight", "smallCaps"] as const;
const VALUE_PROPS = ["script", "link", "color", "size", "font"] as const;

export function sameProps(a: RunProperties, b: RunProperties): boolean {
  return BOOLEAN_PROPS.every((p) => !!a[p] === !!b[p]) && VALUE_PROPS.every((p) => a[p] === b[p]);
}

/** Joins adjacent text runs whose properties are equal. */
export function mergeRuns(runs: readonly WordRun[]): WordRun[] {
  const out: WordRun[] = [];
  for (const run of runs) {
    const last = out.at(-1);
    if (run.kind === "text" && last?.kind === "text" && sameProps(last.props, run.props)) {
      out[out.length - 1] = { kind: "text", text: last.text + run.text, props: last.props };
    } else out.push(run);
  }
  return out;
}

const wordOf = (cls: ElementClass | null): WordMapping | null => cls?.word ?? null;

class WordModelBuilder {
  readonly footnotes: WordBlock[][] = [];
  readonly #numbers: Map<Element, string>;
  readonly #targets: Map<Element, string>;
  readonly #formats: Readonly<Record<string, RunProperties>>;
  #lists = 0;

  constructor(root: Element) {
    this.#numbers = headingNumbers(root);
    this.#targets = targetNumbers(root);
    this.#formats = activeTemplate().word?.formats ?? {};
  }

  #freshList(): number {
    return ++this.#lists;
  }

  blocksOfChildren(el: Element, list?: WordListContext): WordBlock[] {
    return Array.from(el.children).flatMap((child) => this.blocks(child, list));
  }

  blocks(el: Element, list?: WordListContext): WordBlock[] {
    const blocks = this.#blocksOf(el, list);
    const cls = classOf(el);
    const number = cls?.targetCounter != null && cls.referenceable !== null ? this.#targets.get(el) : undefined;
    if (number !== undefined) labelCaption(blocks, cls as ElementClass, number);
    return blocks;
  }

  #blocksOf(el: Element, list?: WordListContext): WordBlock[] {
    const cls = classOf(el);
    const word = wordOf(cls);
    if (word) {
      if ("skip" in word) return [];
      if ("paragraph" in word) {
        const runs: WordRun[] = [];
        const number = word.numbered ? this.#numbers.get(el) : undefined;
        if (number !== undefined) runs.push({ kind: "text", text: number + " ", props: {} });
        const own = this.runs(el, {});
        if (word.omitEmpty && !own.some((r) => r.kind !== "text" || r.text.trim() !== "")) return [];
        return [this.#paragraph(el, word.paragraph, [...runs, ...own], list)];
      }
      if ("list" in word) return this.#listItems(el, word.list);
      if ("picture" in word) {
        const picture = word.picture(el);
        return picture ? [{ kind: "picture", picture }] : [];
      }
      if ("field" in word) return [{ kind: "field", code: word.field }];
      if ("table" in word) return this.#table(el);
      if ("pageBreak" in word) return [{ kind: "pageBreak" }];
      if ("rule" in word) return [{ kind: "rule" }];
      if ("paragraphs" in word) {
        return word.paragraphs(el).map(({ style, text }) => ({
          kind: "paragraph",
          style,
          runs: text === "" ? [] : [{ kind: "text", text, props: {} }],
        }));
      }
      // An inline shape standing as a block says nothing of a block.
      return [];
    }
    if (cls?.content === "text") return [this.#paragraph(el, "Normal", this.runs(el, {}), list)];
    if (!cls || cls.content === "children") return this.blocksOfChildren(el, list);
    return [];
  }

  #paragraph(el: Element, style: string, runs: WordRun[], list?: WordListContext): WordParagraph {
    const paragraph: WordParagraph = { kind: "paragraph", style, runs: mergeRuns(runs) };
    if (list) paragraph.list = list;
    if (classOf(el)?.alignable) {
      const align = el.getAttribute("align");
      if (align === "center" || align === "right") paragraph.align = align;
    }
    return paragraph;
  }

  #listItems(listEl: Element, kind: ListKind): WordBlock[] {
    const number = this.#freshList();
    const contexts = new Map<number, WordListContext>();
    const out: WordBlock[] = [];
    for (const child of Array.from(listEl.children)) {
      const cls = classOf(child);
      const attribute = child.getAttribute("depth");
      const depth = cls && cls.maxDepth > 0 && attribute !== null && validDepth(attribute, cls.maxDepth) ? Number(attribute) : 1;
      for (const d of [...contexts.keys()]) if (d > depth) contexts.delete(d);
      const container = wordOf(cls?.defaultContainer ? (classFor(cls.defaultContainer) ?? null) : null);
      const own: ListKind = container && "list" in container ? container.list : kind;
      let context = contexts.get(depth);
      if (!context || context.kind !== own) {
        context = { kind: own, level: depth, list: own === kind ? number : this.#freshList() };
        contexts.set(depth, context);
      }
      out.push(...this.blocks(child, context));
    }
    return out;
  }

  #table(table: Element): WordBlock[] {
    const out: WordBlock[] = Array.from(table.children)
      .slice(0, partCount(table))
      .flatMap((part) => this.blocks(part));
    const declaration = classOf(table)?.grid ?? null;
    const layout = gridLayout(table);
    const count = layout.rows.length;
    const rows: WordCell[][] = [];
    for (let r = 0; r < count; r++) {
      const row: WordCell[] = [];
      const written = new Set<Element>();
      for (let c = 0; c < layout.width; c++) {
        const box = layout.at(r, c);
        if (!box || written.has(box.cell)) continue;
        written.add(box.cell);
        const last = Math.min(box.row + box.height, count) - 1;
        const cell: WordCell =
          box.row === r
            ? { span: box.width, rows: last - r + 1, merged: false, blocks: this.blocks(box.cell) }
            : { span: box.width, rows: 1, merged: true, blocks: [] };
        if (declaration?.lineAbove && r === box.row && box.cell.hasAttribute(declaration.lineAbove)) {
          cell.above = r === 0 ? "outer" : "inner";
        }
        if (declaration?.lineBelow && r === last && box.cell.hasAttribute(declaration.lineBelow)) {
          cell.below = r === count - 1 ? "outer" : "inner";
        }
        row.push(cell);
      }
      rows.push(row);
    }
    out.push({
      kind: "table",
      widths: gridWidths(table) ?? null,
      columns: layout.width,
      width: gridWidth(table) ?? null,
      header: !!declaration?.header && table.hasAttribute(declaration.header),
      lines: !!declaration && (declaration.lineAbove !== "" || declaration.lineBelow !== ""),
      rows,
    });
    return out;
  }

  /** The runs of an element's inline content, with the properties it inherits. */
  runs(el: Element, props: RunProperties): WordRun[] {
    return this.#nodes(contentNodes(el), props);
  }

  #nodes(nodes: Iterable<ChildNode>, props: RunProperties): WordRun[] {
    const out: WordRun[] = [];
    for (const node of nodes) {
      if (isTextNode(node)) out.push(...textRuns(node.data, props));
      else if (isSpan(node)) out.push(...this.#nodes(node.childNodes, this.#spanProps(node, props)));
      else if (isElementNode(node)) out.push(...this.#inline(node, props));
    }
    return out;
  }

  #spanProps(span: Element, props: RunProperties): RunProperties {
    const out: RunProperties = { ...props };
    for (const cls of spanClasses(span)) {
      if (!Object.hasOwn(this.#formats, cls)) continue;
      const added: RunProperties = { ...this.#formats[cls] };
      for (const key of Object.keys(added) as (keyof RunProperties)[]) {
        if (added[key] !== true) continue;
        const attribute = valueAttribute(cls);
        const value = attribute ? span.getAttribute(attribute) : null;
        if (value !== null && value !== "") (added as Record<string, unknown>)[key] = value;
      }
      Object.assign(out, added);
    }
    return out;
  }

  #inline(el: Element, props: RunProperties): WordRun[] {
    const cls = classOf(el);
    const word = wordOf(cls);
    if (word) {
      if ("skip" in word) return [];
      if ("break" in word) return [{ kind: "break" }];
      if ("text" in word) {
        const text = word.text(el);
        return text === "" ? [] : [{ kind: "text", text, props }];
      }
      if ("footnote" in word) {
        const id = this.footnotes.push([]);
        const note: WordParagraph = { kind: "paragraph", style: "FootnoteText", runs: mergeRuns(this.runs(el, {})) };
        this.footnotes[id - 1] = [note];
        return [{ kind: "footnote", id }];
      }
      if ("quoted" in word) return [text("\u201c", props), ...this.runs(el, props), text("\u201d", props)];
      if ("attribution" in word) return [{ kind: "break" }, text("\u2014 ", props), ...this.runs(el, props)];
      if ("run" in word) return this.runs(el, { ...props, ...word.run });
    }
    if (cls?.content === "text") return this.runs(el, props);
    return [];
  }
}

const text = (value: string, props: RunProperties): WordRun => ({ kind: "text", text: value, props });

const CAPTION_STYLES = ["CaptionTitle", "Caption"];

/**
 * Puts the label of a numbered figure or table ("Figure 4: ") before its first
 * caption paragraph, the number as a sequence field named after the
 * supplement, so that references to "Figure 4" find a caption that says so and
 * the word processor's table of figures lists it.
 */
function labelCaption(blocks: WordBlock[], cls: ElementClass, number: string): void {
  const caption = blocks.find((b): b is WordParagraph => b.kind === "paragraph" && CAPTION_STYLES.includes(b.style));
  if (!caption) return;
  const pattern = cls.targetNumbering;
  const digit = pattern.includes("I") ? "I" : pattern.includes("i") ? "i" : "1";
  const at = pattern.indexOf(digit);
  const before = at >= 0 ? pattern.slice(0, at) : "";
  const after = at >= 0 ? pattern.slice(at + 1) : "";
  const numeral = number.slice(before.length, number.length - after.length);
  const supplement = cls.referenceable as string;
  const name = /^\p{L}[\p{L}\p{N}_]*$/u.test(supplement) ? supplement : (cls.targetCounter as string).replace(/^./, (c) => c.toUpperCase());
  const format = digit === "I" ? "ROMAN" : digit === "i" ? "roman" : "ARABIC";
  const blank = caption.runs.every((r) => r.kind === "text" && r.text.trim() === "");
  const label: WordRun[] = [
    text(`${supplement} ${before}`, {}),
    { kind: "field", code: `SEQ ${name} \\* ${format}`, text: numeral, props: {} },
    ...(after !== "" ? [text(after, {})] : []),
    ...(blank ? [] : [text(": ", {})]),
  ];
  caption.runs = mergeRuns([...label, ...(blank ? [] : caption.runs)]);
}

/** A text node's runs: edges dropped, line feeds as breaks, empty pieces left out. */
function textRuns(data: string, props: RunProperties): WordRun[] {
  const out: WordRun[] = [];
  data
    .split(EDGE)
    .join("")
    .split("\n")
    .forEach((piece, i) => {
      if (i > 0) out.push({ kind: "break" });
      if (piece !== "") out.push(text(piece, props));
    });
  return out;
}

/** The first family of the font a root attribute names. */
function fontFamily(root: Element, attribute: string): string | undefined {
  const id = root.getAttribute(attribute);
  const font = activeTemplate().fonts?.fontList.find((f) => f.id === id);
  return font?.families[0];
}

/** The Word model of the document under the root. */
export function buildWordModel(root: Element): WordModel {
  const builder = new WordModelBuilder(root);
  const blocks = builder.blocksOfChildren(root);
  const fonts: WordModel["fonts"] = {};
  const settings = activeTemplate().fonts;
  if (settings) {
    const title = fontFamily(root, settings.fontAttributes.title);
    const textFont = fontFamily(root, settings.fontAttributes.text);
    if (title !== undefined) fonts.title = title;
    if (textFont !== undefined) fonts.text = textFont;
  }
  return { fonts, blocks, footnotes: builder.footnotes };
}
