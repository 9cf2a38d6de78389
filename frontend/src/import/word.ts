// Reads a Word package (WordprocessingML) into import records: paragraphs
// with resolved style names, runs with direct formatting, tables with merges,
// pictures, fields. It knows nothing of elements; the import builder does.
import { strFromU8 } from "fflate";
import { importHtml } from "./builder";
import {
  paragraph,
  pictureTypeOf,
  textRun,
  type ImportBlock,
  type ImportCell,
  type ImportRun,
  type ImportRunProperties,
  type ImportTable,
  type ListKind,
} from "./records";

const W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
const R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const A = "http://schemas.openxmlformats.org/drawingml/2006/main";
const V = "urn:schemas-microsoft-com:vml";

export const NOT_A_WORD_DOCUMENT = "The file is not a Word document.";

const BUILT_IN_STYLES: Readonly<Record<string, string>> = {
  title: "Title",
  subtitle: "Subtitle",
  "heading 1": "Heading1",
  "heading 2": "Heading2",
  "heading 3": "Heading3",
  "heading 4": "Heading4",
  "heading 5": "Heading5",
  "heading 6": "Heading6",
  caption: "Caption",
  "list paragraph": "ListParagraph",
  "footnote text": "FootnoteText",
  normal: "Normal",
  quote: "Quote",
  "intense quote": "Quote",
  "html code": "InlineCode",
};

/** A namespaced attribute, falling back to the prefixed name. */
function attr(el: Element | null | undefined, ns: string, prefix: string, name: string): string | null {
  if (!el) return null;
  return el.getAttributeNS(ns, name) ?? el.getAttribute(`${prefix}:${name}`);
}
const wAttr = (el: Element | null | undefined, name: string): string | null => attr(el, W, "w", name);

// Walked by sibling links: some DOMs answer `children` of a large parsed part
// in time that grows with the part, which made long tables slow to read.
function wChildren(el: Element | null | undefined): Element[] {
  const out: Element[] = [];
  for (let c = el?.firstElementChild ?? null; c; c = c.nextElementSibling) if (c.namespaceURI === W) out.push(c);
  return out;
}

function wChild(el: Element | null | undefined, name: string): Element | undefined {
  for (let c = el?.firstElementChild ?? null; c; c = c.nextElementSibling) {
    if (c.namespaceURI === W && c.localName === name) return c;
  }
  return undefined;
}

/** An on/off property: present, and its value is not one of the "off" words. */
function isOn(el: Element | undefined): boolean {
  if (!el) return false;
  const value = wAttr(el, "val");
  return value === null || !["false", "0", "off", "none"].includes(value.toLowerCase());
}

// Matched by namespace and local name over all descendants: not every DOM
// answers getElementsByTagNameNS for parsed XML.
function descendants(el: Element | Document, ns: string, name: string): Element[] {
  return Array.from(el.getElementsByTagName("*")).filter((d) => d.namespaceURI === ns && d.localName === name);
}

function firstDescendant(el: Element | Document, ns: string, name: string): Element | undefined {
  return descendants(el, ns, name)[0];
}

const startsWithWord = (text: string, word: string): boolean => new RegExp(`^${word}(?![A-Za-z])`).test(text);

// The declaration says only what the text already is (XML 1.0 read from UTF-8),
// and not every DOM's parser takes every legal form of it (single quotes), so
// it is left out: every DOM then parses the same text.
const DECLARATION = /^\uFEFF?\s*<\?xml\s[^?]*\?>/;

function parseXml(bytes: Uint8Array | undefined): Document | undefined {
  if (!bytes) return undefined;
  try {
    const doc = new DOMParser().parseFromString(strFromU8(bytes).replace(DECLARATION, ""), "application/xml");
    // A part that does not parse has none of the looked-for elements. Parsers
    // report it as the root or as the root's first child, so the whole part
    // need not be searched.
    const root = doc.documentElement;
    if (!root || root.localName === "parsererror" || root.firstElementChild?.localName === "parsererror") return undefined;
    return doc;
  } catch {
    return undefined;
  }
}

function relationships(doc: Document | undefined): Map<string, string> {
  const map = new Map<string, string>();
  if (!doc) return map;
  for (const rel of Array.from(doc.getElementsByTagName("*"))) {
    if (rel.localName !== "Relationship") continue;
    const id = rel.getAttribute("Id");
    const target = rel.getAttribute("Target");
    if (id !== null && target !== null) map.set(id, target);
  }
  return map;
}

interface OpenField {
  instruction: string;
  inInstruction: boolean;
  skipped: boolean;
  link?: string;
  /** The paragraph whose caption number this sequence field shows. */
  numbers?: ParagraphState;
}

interface ParagraphState {
  runs: ImportRun[];
  after: ImportBlock[];
  before: ImportBlock[];
  /** How many runs the caption's label ("Figure " and its number) ends after. */
  label?: number;
}

export class WordReader {
  readonly #entries: ReadonlyMap<string, Uint8Array>;
  readonly #styles = new Map<string, { name: string; basedOn: string | null }>();
  readonly #numbering = new Map<string, string>();
  readonly #abstractKinds = new Map<string, Map<string, string>>();
  readonly #footnotes = new Map<string, Element>();
  readonly #bodySize: number;
  #rels: Map<string, string>;
  readonly #documentRels: Map<string, string>;
  readonly #footnoteRels: Map<string, string>;
  #link: string | undefined;
  readonly #fields: OpenField[] = [];

  constructor(entries: ReadonlyMap<string, Uint8Array>) {
    this.#entries = entries;
    this.#documentRels = relationships(parseXml(entries.get("word/_rels/document.xml.rels")));
    this.#footnoteRels = relationships(parseXml(entries.get("word/_rels/footnotes.xml.rels")));
    this.#rels = this.#documentRels;
    const styles = parseXml(entries.get("word/styles.xml"));
    let defaultSize: number | undefined;
    let docDefaultSize: number | undefined;
    if (styles) {
      for (const style of descendants(styles, W, "style")) {
        const id = wAttr(style, "styleId");
        if (id === null) continue;
        this.#styles.set(id, {
          name: wAttr(wChild(style, "name"), "val") ?? id,
          basedOn: wAttr(wChild(style, "basedOn"), "val"),
        });
        if (wAttr(style, "type") === "paragraph" && wAttr(style, "default") === "1") {
          const sz = Number(wAttr(wChild(wChild(style, "rPr"), "sz"), "val"));
          if (sz > 0) defaultSize = sz;
        }
      }
      const defaults = firstDescendant(styles.documentElement, W, "rPrDefault");
      const sz = Number(wAttr(wChild(wChild(defaults, "rPr"), "sz"), "val"));
      if (sz > 0) docDefaultSize = sz;
    }
    this.#bodySize = defaultSize ?? docDefaultSize ?? 20;
    const numbering = parseXml(entries.get("word/numbering.xml"));
    if (numbering) {
      for (const abstract of descendants(numbering, W, "abstractNum")) {
        const levels = new Map<string, string>();
        for (const lvl of wChildren(abstract).filter((c) => c.localName === "lvl")) {
          levels.set(wAttr(lvl, "ilvl") ?? "0", wAttr(wChild(lvl, "numFmt"), "val") ?? "");
        }
        this.#abstractKinds.set(wAttr(abstract, "abstractNumId") ?? "", levels);
      }
      for (const num of descendants(numbering, W, "num")) {
        const id = wAttr(num, "numId");
        const abstract = wAttr(wChild(num, "abstractNumId"), "val");
        if (id !== null && abstract !== null) this.#numbering.set(id, abstract);
      }
    }
    const footnotes = parseXml(entries.get("word/footnotes.xml"));
    if (footnotes) {
      for (const note of descendants(footnotes, W, "footnote")) {
        const id = wAttr(note, "id");
        if (id !== null) this.#footnotes.set(id, note);
      }
    }
  }

  /** The import records of the document's body. */
  read(): ImportBlock[] {
    const doc = parseXml(this.#entries.get("word/document.xml"));
    const root = doc?.documentElement;
    const body = root?.namespaceURI === W && root.localName === "document" ? wChild(root, "body") : undefined;
    if (!body) throw new Error(NOT_A_WORD_DOCUMENT);
    return this.#blocks(body);
  }

  // Styles and lists.

  resolveStyle(id: string | null, visited = new Set<string>()): string {
    if (id === null) return "Normal";
    const style = this.#styles.get(id);
    const name = style?.name ?? id;
    const builtIn = BUILT_IN_STYLES[name.toLowerCase()];
    if (builtIn !== undefined && Object.hasOwn(BUILT_IN_STYLES, name.toLowerCase())) return builtIn;
    visited.add(id);
    if (style?.basedOn && !visited.has(style.basedOn)) {
      const based = this.resolveStyle(style.basedOn, visited);
      if (based !== "Normal") return based;
    }
    return name.replace(/\s+/g, "");
  }

  #listKind(numId: string, level: string): ListKind {
    const abstract = this.#numbering.get(numId);
    const format = abstract !== undefined ? this.#abstractKinds.get(abstract)?.get(level) : undefined;
    return format === "bullet" ? "bullet" : "number";
  }

  // Blocks.

  #blocks(container: Element): ImportBlock[] {
    const out: ImportBlock[] = [];
    for (const child of wChildren(container)) {
      switch (child.localName) {
        case "p":
          out.push(...this.#paragraph(child));
          break;
        case "tbl":
          out.push(this.#table(child));
          break;
        case "sdt":
          out.push(...this.#blocks(wChild(child, "sdtContent") ?? child));
          break;
        case "customXml":
        case "ins":
          out.push(...this.#blocks(child));
          break;
        default:
          break;
      }
    }
    return out;
  }

  #paragraph(p: Element): ImportBlock[] {
    const pPr = wChild(p, "pPr");
    const numPr = wChild(pPr, "numPr");
    const numId = wAttr(wChild(numPr, "numId"), "val");
    const ilvl = wAttr(wChild(numPr, "ilvl"), "val") ?? "0";
    const list = numId !== null && numId !== "0" ? this.#listKind(numId, ilvl) : undefined;
    const depth = list ? (Number.parseInt(ilvl, 10) || 0) + 1 : 1;
    const jc = wAttr(wChild(pPr, "jc"), "val");
    const align = jc === "center" ? "center" : jc === "right" || jc === "end" ? "right" : undefined;
    const state: ParagraphState = { runs: [], after: [], before: [] };
    this.#inline(p, state);
    const style = this.resolveStyle(wAttr(wChild(pPr, "pStyle"), "val"));
    if (state.label !== undefined && (style === "Caption" || style === "CaptionTitle")) state.runs = withoutLabel(state.runs, state.label);
    const record = paragraph(style, state.runs, {
      ...(list ? { list } : {}),
      ...(depth > 1 ? { depth } : {}),
      ...(align ? { align } : {}),
    });
    const keeps =
      list !== undefined ||
      state.runs.some((r) => r.kind === "break" || r.kind === "footnote" || (r.kind === "text" && r.text.trim() !== ""));
    const bottom = wAttr(wChild(wChild(pPr, "pBdr"), "bottom"), "val");
    const out: ImportBlock[] = [...state.before];
    if (keeps) out.push(record);
    else if (state.runs.length === 0 && bottom !== null && bottom !== "none" && bottom !== "nil") out.push({ kind: "rule" });
    out.push(...state.after);
    return out;
  }

  #inline(container: Element, state: ParagraphState): void {
    for (const child of wChildren(container)) {
      switch (child.localName) {
        case "r":
          this.#run(child, state);
          break;
        case "hyperlink": {
          const saved = this.#link;
          const id = attr(child, R, "r", "id");
          const target = id !== null ? this.#rels.get(id) : undefined;
          if (target !== undefined) this.#link = target;
          this.#inline(child, state);
          this.#link = saved;
          break;
        }
        case "ins":
        case "smartTag":
        case "customXml":
          this.#inline(child, state);
          break;
        case "sdt":
          this.#inline(wChild(child, "sdtContent") ?? child, state);
          break;
        case "fldSimple": {
          const instruction = (wAttr(child, "instr") ?? "").trim();
          if (startsWithWord(instruction, "TOC")) state.after.push({ kind: "field", code: instruction });
          else {
            this.#inline(child, state);
            if (startsWithWord(instruction, "SEQ")) state.label ??= state.runs.length;
          }
          break;
        }
        default:
          break;
      }
    }
  }

  #props(rPr: Element | undefined): ImportRunProperties {
    const props: ImportRunProperties = {};
    if (!rPr) {
      if (this.#link !== undefined) props.link = this.#link;
      return props;
    }
    if (isOn(wChild(rPr, "b"))) props.bold = true;
    if (isOn(wChild(rPr, "i"))) props.italic = true;
    if (isOn(wChild(rPr, "u"))) props.underline = true;
    if (isOn(wChild(rPr, "strike"))) props.strike = true;
    const vertical = wAttr(wChild(rPr, "vertAlign"), "val");
    if (vertical === "subscript") props.script = "sub";
    else if (vertical === "superscript") props.script = "super";
    const runStyle = wAttr(wChild(rPr, "rStyle"), "val");
    if (runStyle !== null && this.resolveStyle(runStyle) === "InlineCode") props.code = true;
    if (isOn(wChild(rPr, "smallCaps"))) props.smallCaps = true;
    if (this.#link !== undefined) props.link = this.#link;
    if (isOn(wChild(rPr, "highlight"))) props.highlight = true;
    const color = wAttr(wChild(rPr, "color"), "val");
    if (color !== null && color.toLowerCase() !== "auto") props.color = "#" + color.toLowerCase();
    const font = wAttr(wChild(rPr, "rFonts"), "ascii");
    if (font !== null) props.font = font;
    const size = Number(wAttr(wChild(rPr, "sz"), "val"));
    if (size > 0 && size !== this.#bodySize) props.size = size / this.#bodySize;
    return props;
  }

  #run(r: Element, state: ParagraphState): void {
    const props = this.#props(wChild(r, "rPr"));
    for (const child of wChildren(r)) {
      if (child.localName === "rPr") continue;
      if (child.localName === "fldChar") {
        this.#fieldChar(wAttr(child, "fldCharType"), state);
        continue;
      }
      const innermost = this.#fields.at(-1);
      if (child.localName === "instrText") {
        if (innermost?.inInstruction) innermost.instruction += child.textContent ?? "";
        continue;
      }
      if (this.#fields.some((f) => f.inInstruction || f.skipped)) continue;
      let own = props;
      if (own.link === undefined) {
        const link = [...this.#fields].reverse().find((f) => f.link !== undefined)?.link;
        if (link !== undefined) own = { ...props, link };
      }
      this.#content(child, own, state);
    }
  }

  #fieldChar(type: string | null, state: ParagraphState): void {
    if (type === "begin") {
      this.#fields.push({ instruction: "", inInstruction: true, skipped: false });
      return;
    }
    const field = this.#fields.at(-1);
    if (!field) return;
    if (type === "separate") {
      field.inInstruction = false;
      field.instruction = field.instruction.trim();
      const enclosingSkipped = this.#fields.slice(0, -1).some((f) => f.skipped);
      if (enclosingSkipped || startsWithWord(field.instruction, "TOC")) {
        field.skipped = true;
        if (!enclosingSkipped) state.after.push({ kind: "field", code: field.instruction });
      }
      const link = /^HYPERLINK\s+"([^"]*)"/.exec(field.instruction);
      if (link) field.link = link[1];
      if (startsWithWord(field.instruction, "SEQ")) field.numbers = state;
    } else if (type === "end") {
      if (field.numbers === state) state.label ??= state.runs.length;
      this.#fields.pop();
    }
  }

  #content(child: Element, props: ImportRunProperties, state: ParagraphState): void {
    switch (child.localName) {
      case "t":
        state.runs.push(textRun(child.textContent ?? "", props));
        return;
      case "tab":
        state.runs.push(textRun(" ", props));
        return;
      case "noBreakHyphen":
        state.runs.push(textRun("-", props));
        return;
      case "br":
      case "cr":
        if (wAttr(child, "type") === "page") (state.runs.length === 0 ? state.before : state.after).push({ kind: "pageBreak" });
        else state.runs.push({ kind: "break" });
        return;
      case "footnoteReference": {
        const id = wAttr(child, "id");
        const note = id !== null ? this.#footnotes.get(id) : undefined;
        state.runs.push({ kind: "footnote", blocks: note ? this.#footnoteBlocks(note) : [] });
        return;
      }
      case "drawing":
      case "pict":
      case "object": {
        const picture = this.#picture(child);
        if (picture) state.after.push(picture);
        return;
      }
      default:
        return;
    }
  }

  #footnoteBlocks(note: Element): ImportBlock[] {
    const saved = this.#rels;
    this.#rels = this.#footnoteRels;
    try {
      return this.#blocks(note);
    } finally {
      this.#rels = saved;
    }
  }

  #picture(el: Element): ImportBlock | undefined {
    const blip = firstDescendant(el, A, "blip");
    const image = blip ?? firstDescendant(el, V, "imagedata");
    if (!image) return undefined;
    const id = attr(image, R, "r", "embed") ?? attr(image, R, "r", "id");
    const target = id !== null ? this.#rels.get(id) : undefined;
    if (target === undefined) return undefined;
    const path = target.startsWith("/") ? target.slice(1) : normalisePath(`word/${target}`);
    const type = pictureTypeOf(path);
    const bytes = this.#entries.get(path);
    return type && bytes ? { kind: "picture", bytes, type } : undefined;
  }

  // Tables.

  #table(tbl: Element): ImportTable {
    const grid = wChildren(wChild(tbl, "tblGrid"))
      .filter((c) => c.localName === "gridCol")
      .map((c) => Number(wAttr(c, "w")) || 0);
    const tblW = wChild(wChild(tbl, "tblPr"), "tblW");
    let width: number | undefined;
    if (wAttr(tblW, "type") === "pct") {
      const percent = Math.round(Number(wAttr(tblW, "w")) / 50);
      if (percent > 0 && percent < 100) width = percent;
    }
    // Spans are bounded before anything is laid out over them: Word itself
    // makes at most 63 columns.
    const widest = Math.max(63, grid.length);
    const count = (value: string | null, fallback: number): number =>
      Math.min(widest, Math.max(0, Number.parseInt(value ?? "", 10) || fallback));
    const rows = wrapped(tbl, "tr");
    const header = rows.length > 0 && wChild(wChild(rows[0], "trPr"), "tblHeader") !== undefined;
    const out: ImportCell[][] = rows.map((tr) => {
      // Grid columns the row leaves out before its first cell: a blank cell
      // holds them, so that the cells stay in their columns.
      const before = count(wAttr(wChild(wChild(tr, "trPr"), "gridBefore"), "val"), 0);
      const lead: ImportCell[] = before > 0 ? [{ span: before, blocks: [] }] : [];
      return lead.concat(
        wrapped(tr, "tc").map((tc) => {
          const tcPr = wChild(tc, "tcPr");
          const span = Math.max(1, count(wAttr(wChild(tcPr, "gridSpan"), "val"), 1));
          const vMerge = wChild(tcPr, "vMerge");
          const borders = wChild(tcPr, "tcBorders");
          const line = (side: string): boolean => {
            const value = wAttr(wChild(borders, side), "val");
            return value !== null && value !== "nil" && value !== "none";
          };
          const cell: ImportCell = { span, blocks: this.#blocks(tc) };
          if (vMerge) cell.merge = wAttr(vMerge, "val") === "restart" ? "restart" : "continue";
          if (line("top")) cell.above = true;
          if (line("bottom")) cell.below = true;
          return cell;
        }),
      );
    });
    return { kind: "table", grid, header, rows: out, ...(width !== undefined ? { width } : {}) };
  }
}

/**
 * A caption's runs without its label: the text before its number, the number
 * and the separator after it ("Figure 4: "). The template numbers its figures
 * and tables itself; kept, the label would be shown twice.
 */
function withoutLabel(runs: ImportRun[], end: number): ImportRun[] {
  if (!runs.slice(0, end).every((r) => r.kind === "text")) return runs;
  const rest = runs.slice(end);
  const first = rest[0];
  if (first?.kind === "text") {
    const text = first.text.replace(/^\s*[:.\-\u2013\u2014]?\s*/, "");
    if (text === "") rest.shift();
    else rest[0] = { ...first, text };
  }
  return rest;
}

/**
 * The children of a table or row of one kind (`tr`, `tc`), those wrapped in
 * content controls and custom XML included, in order.
 */
function wrapped(el: Element, name: string): Element[] {
  const out: Element[] = [];
  for (const child of wChildren(el)) {
    if (child.localName === name) out.push(child);
    else if (child.localName === "sdt") out.push(...wrapped(wChild(child, "sdtContent") ?? child, name));
    else if (child.localName === "customXml") out.push(...wrapped(child, name));
  }
  return out;
}

/** Resolves "." and ".." in a package path; ".." never climbs above the package root. */
function normalisePath(path: string): string {
  const parts: string[] = [];
  for (const part of path.split("/")) {
    if (part === "" || part === ".") continue;
    if (part === "..") parts.pop();
    else parts.push(part);
  }
  return parts.join("/");
}

/** Whether a file name is a Word document. */
export const isWordFileName = (name: string): boolean => /\.docx$/i.test(name);

/** Document HTML for the loaded template from the entries of a Word package. */
export function readWordDocument(entries: ReadonlyMap<string, Uint8Array> | Record<string, Uint8Array>): string {
  const map = entries instanceof Map ? entries : new Map(Object.entries(entries));
  return importHtml(new WordReader(map).read());
}
