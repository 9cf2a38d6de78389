// Reads Quorel markup back into import records. It evaluates nothing: a small
// parser reads markup and a little of the expression syntax into a tree, and
// the evaluator maps calls of the template's own functions (the names the
// element classes declare) and of the ordinary text functions to records.
import type { ElementClass } from "../editor/element";
import { classFor, loadedTemplate, templateClasses, templateFormats } from "../editor/registry";
import { importHtml } from "./builder";
import {
  paragraph,
  pictureTypeOf,
  textRun,
  type ImportBlock,
  type ImportCell,
  type ImportParagraph,
  type ImportRun,
  type ImportRunProperties,
  type ListKind,
} from "./records";

// The tree.

export type Value =
  | { kind: "str"; text: string }
  | { kind: "content"; items: Item[] }
  | { kind: "array"; args: Arg[] }
  | { kind: "atom"; text: string }
  | { kind: "call"; name: string; args: Arg[] };

export interface Arg {
  name?: string;
  value: Value;
}

export type Item =
  | { kind: "text"; text: string }
  | { kind: "space" }
  | { kind: "parbreak" }
  | { kind: "linebreak" }
  | { kind: "heading"; level: number; items: Item[] }
  | { kind: "list"; list: ListKind; items: Item[]; column: number }
  | { kind: "term"; term: Item[]; description: Item[] }
  | { kind: "strong" | "emph"; items: Item[] }
  | { kind: "raw"; text: string; block: boolean }
  | { kind: "math"; text: string; block: boolean }
  | { kind: "expr"; value: Value };

const KEYWORDS = new Set(["let", "set", "show", "import", "include", "if", "for", "while", "context", "return"]);
const IDENT = /[A-Za-z_][A-Za-z0-9_-]*/y;
const NUMBER = /[+-]?(?:[0-9]+(?:\.[0-9]*)?|\.[0-9]+)(?:e[+-]?[0-9]+)?(?:%|pt|em|cm|mm|in|fr|deg|rad)?/y;
const LABEL = /<[A-Za-z0-9_\-:.]+>/y;
const REFERENCE = /@[A-Za-z0-9_\-:.]*[A-Za-z0-9_\-]/y;
const URL_START = /https?:\/\//y;
const URL_BODY = /[^\s<>[\]()]+/y;

const isLineEnd = (c: string | undefined): boolean => c === "\n" || c === "\r";
const isBlankChar = (c: string | undefined): boolean => c === " " || c === "\t";
const isWhite = (c: string | undefined): boolean => c !== undefined && /\s/.test(c);

function sticky(re: RegExp, text: string, at: number): string | undefined {
  re.lastIndex = at;
  return re.exec(text)?.[0];
}

// Nesting deeper than this reads as plain characters: no input can exhaust the stack.
const MAX_DEPTH = 200;

export class Parser {
  pos = 0;
  #depth = 0;
  constructor(readonly src: string) {}

  #nested<T>(read: () => T): T {
    this.#depth++;
    try {
      return read();
    } finally {
      this.#depth--;
    }
  }

  // Markup.

  /** Markup up to the stop character (not consumed) or, in line mode, up to a line end. */
  markup(stop: string | null = null, lineMode = false): Item[] {
    const items: Item[] = [];
    let pending = "";
    const close = (): void => {
      if (pending !== "") items.push({ kind: "text", text: pending });
      pending = "";
    };
    const push = (item: Item): void => {
      close();
      items.push(item);
    };
    const topLevel = stop === null && !lineMode;
    const s = this.src;
    while (this.pos < s.length) {
      const c = s[this.pos];
      if (stop !== null && c === stop) break;
      if (isLineEnd(c)) {
        if (lineMode) break;
        this.#lineEnd();
        let i = this.pos;
        while (isBlankChar(s[i])) i++;
        if (i >= s.length || isLineEnd(s[i])) {
          this.pos = i;
          push({ kind: "parbreak" });
        } else push({ kind: "space" });
        continue;
      }
      if (topLevel && this.#atLineStart()) {
        const start = this.#lineStartItem();
        if (start) {
          push(start);
          continue;
        }
      }
      if (c === "\\") {
        const next = s[this.pos + 1];
        if (next === undefined || isWhite(next)) {
          this.pos++;
          push({ kind: "linebreak" });
        } else {
          const code = s.codePointAt(this.pos + 1) as number;
          pending += String.fromCodePoint(code);
          this.pos += 1 + (code > 0xffff ? 2 : 1);
        }
        continue;
      }
      if ((c === "*" || c === "_") && this.#depth < MAX_DEPTH) {
        this.pos++;
        const inner = this.#nested(() => this.markup(c, lineMode));
        if (s[this.pos] === c) this.pos++;
        push({ kind: c === "*" ? "strong" : "emph", items: inner });
        continue;
      }
      if (c === "`") {
        push(this.#raw());
        continue;
      }
      if (c === "$") {
        push(this.#math());
        continue;
      }
      if (c === "#" && this.#depth < MAX_DEPTH) {
        const value = this.#nested(() => this.#hash());
        if (value === undefined) {
          pending += "#";
          continue;
        }
        if (s[this.pos] === ";") this.pos++;
        if (value !== null) push({ kind: "expr", value });
        continue;
      }
      if (c === "h" && sticky(URL_START, s, this.pos)) {
        push({ kind: "expr", value: { kind: "call", name: "link", args: [{ value: { kind: "str", text: this.#url() } }] } });
        continue;
      }
      if (c === "/" && s[this.pos + 1] === "/") {
        while (this.pos < s.length && !isLineEnd(s[this.pos])) this.pos++;
        continue;
      }
      if (c === "/" && s[this.pos + 1] === "*") {
        const end = s.indexOf("*/", this.pos + 2);
        this.pos = end < 0 ? s.length : end + 2;
        continue;
      }
      if (c === "<") {
        const label = sticky(LABEL, s, this.pos);
        if (label) {
          this.pos += label.length;
          pending = pending.replace(/[ \t]+$/, "");
          if (pending === "" && items.at(-1)?.kind === "space") items.pop();
          continue;
        }
      }
      if (c === "@") {
        const ref = sticky(REFERENCE, s, this.pos);
        if (ref) {
          // A reference has no target here (labels are not kept): its text stays, so nothing is lost.
          pending += ref;
          this.pos += ref.length;
          continue;
        }
      }
      if (c === "~") {
        pending += "\u00a0";
        this.pos++;
        continue;
      }
      if (c === "-" && s[this.pos + 1] === "-") {
        const long = s[this.pos + 2] === "-";
        pending += long ? "—" : "–";
        this.pos += long ? 3 : 2;
        continue;
      }
      if (isBlankChar(c)) {
        while (isBlankChar(s[this.pos])) this.pos++;
        push({ kind: "space" });
        continue;
      }
      pending += c;
      this.pos++;
    }
    close();
    return items;
  }

  #lineEnd(): void {
    if (this.src[this.pos] === "\r" && this.src[this.pos + 1] === "\n") this.pos += 2;
    else this.pos++;
  }

  #atLineStart(): boolean {
    for (let i = this.pos - 1; i >= 0; i--) {
      const c = this.src[i];
      if (isLineEnd(c)) return true;
      if (!isBlankChar(c)) return false;
    }
    return true;
  }

  #column(): number {
    let i = this.pos;
    while (i > 0 && !isLineEnd(this.src[i - 1])) i--;
    return this.pos - i;
  }

  #lineStartItem(): Item | undefined {
    const s = this.src;
    const c = s[this.pos];
    if (c === "=") {
      let level = 0;
      while (s[this.pos + level] === "=") level++;
      if (!isBlankChar(s[this.pos + level])) return undefined;
      this.pos += level;
      this.#skipBlanks();
      return { kind: "heading", level, items: this.markup(null, true) };
    }
    if ((c === "-" || c === "+") && isBlankChar(s[this.pos + 1])) {
      const column = this.#column();
      this.pos++;
      this.#skipBlanks();
      return { kind: "list", list: c === "-" ? "bullet" : "number", items: this.markup(null, true), column };
    }
    if (c === "/" && isBlankChar(s[this.pos + 1])) {
      this.pos++;
      this.#skipBlanks();
      const term = this.markup(":", true);
      if (s[this.pos] === ":") this.pos++;
      this.#skipBlanks();
      return { kind: "term", term, description: this.markup(null, true) };
    }
    return undefined;
  }

  #skipBlanks(): void {
    while (isBlankChar(this.src[this.pos])) this.pos++;
  }

  #raw(): Item {
    const s = this.src;
    let n = 0;
    while (s[this.pos + n] === "`") n++;
    const fence = "`".repeat(n);
    const start = this.pos + n;
    const end = s.indexOf(fence, start);
    const body = s.slice(start, end < 0 ? s.length : end);
    this.pos = end < 0 ? s.length : end + n;
    if (n < 3) return { kind: "raw", text: body, block: false };
    const lines = body.split(/\r\n|\r|\n/);
    lines.shift();
    let text = lines.join("\n").replace(/\n[ \t]*$/, "");
    const rows = text.split("\n");
    const indents = rows.filter((r) => r.trim() !== "").map((r) => /^[ \t]*/.exec(r)?.[0].length ?? 0);
    const common = indents.length > 0 ? Math.min(...indents) : 0;
    text = rows.map((r) => r.slice(Math.min(common, /^[ \t]*/.exec(r)?.[0].length ?? 0))).join("\n");
    return { kind: "raw", text, block: true };
  }

  #math(): Item {
    const s = this.src;
    let i = this.pos + 1;
    while (i < s.length && s[i] !== "$") i += s[i] === "\\" ? 2 : 1;
    const body = s.slice(this.pos + 1, Math.min(i, s.length));
    this.pos = Math.min(i + 1, s.length);
    const block = body.trim() !== "" && isWhite(body[0]) && isWhite(body[body.length - 1]);
    return { kind: "math", text: body.trim().replace(/\\([$#/])/g, "$1"), block };
  }

  #url(): string {
    let url = sticky(URL_START, this.src, this.pos) as string;
    url += sticky(URL_BODY, this.src, this.pos + url.length) ?? "";
    while (url.length > 0 && `.,;:!?'"`.includes(url[url.length - 1])) url = url.slice(0, -1);
    this.pos += url.length;
    return url;
  }

  // Expressions.

  /** After "#": a value, null for a skipped statement or code block, undefined when nothing follows. */
  #hash(): Value | null | undefined {
    const s = this.src;
    this.pos++;
    const word = sticky(IDENT, s, this.pos);
    if (word && KEYWORDS.has(word)) {
      this.pos += word.length;
      if (word === "show") {
        const save = this.pos;
        this.#skipBlanks();
        if (s[this.pos] === ":") {
          this.pos++;
          this.#skipSpace();
          const value = this.value(false);
          if (value?.kind === "call" && value.name.endsWith(".with")) {
            return { ...value, name: value.name.slice(0, -".with".length) };
          }
        }
        this.pos = save;
      }
      this.#skipStatement();
      return null;
    }
    if (s[this.pos] === "{") {
      this.#skipBlock();
      return null;
    }
    const start = this.pos;
    const value = this.value(true);
    if (value === null) {
      this.pos = start;
      return undefined;
    }
    return value;
  }

  #skipStatement(): void {
    const s = this.src;
    let depth = 0;
    while (this.pos < s.length) {
      const c = s[this.pos];
      if (isLineEnd(c) && depth <= 0) return;
      if (c === '"') {
        this.#string();
        continue;
      }
      if (c === "/" && s[this.pos + 1] === "/") {
        while (this.pos < s.length && !isLineEnd(s[this.pos])) this.pos++;
        continue;
      }
      if ("([{".includes(c)) depth++;
      else if (")]}".includes(c)) depth--;
      this.pos++;
    }
  }

  #skipBlock(): void {
    const s = this.src;
    let depth = 0;
    while (this.pos < s.length) {
      const c = s[this.pos];
      if (c === '"') {
        this.#string();
        continue;
      }
      this.pos++;
      if (c === "{") depth++;
      else if (c === "}" && --depth === 0) return;
    }
  }

  #skipSpace(): void {
    const s = this.src;
    for (;;) {
      if (isWhite(s[this.pos])) this.pos++;
      else if (s.startsWith("//", this.pos)) {
        while (this.pos < s.length && !isLineEnd(s[this.pos])) this.pos++;
      } else if (s.startsWith("/*", this.pos)) {
        const end = s.indexOf("*/", this.pos + 2);
        this.pos = end < 0 ? s.length : end + 2;
      } else return;
    }
  }

  #string(): string {
    const s = this.src;
    let out = "";
    this.pos++;
    while (this.pos < s.length && s[this.pos] !== '"') {
      const c = s[this.pos];
      if (c !== "\\") {
        out += c;
        this.pos++;
        continue;
      }
      const e = s[this.pos + 1];
      this.pos += 2;
      if (e === undefined) break;
      if (e === "n") out += "\n";
      else if (e === "t") out += "\t";
      else if (e === "r") out += "\r";
      else if (e === "u" && s[this.pos] === "{") {
        const end = s.indexOf("}", this.pos);
        const hex = end < 0 ? "" : s.slice(this.pos + 1, end);
        const code = /^[0-9a-fA-F]{1,6}$/.test(hex) ? parseInt(hex, 16) : NaN;
        if (code <= 0x10ffff) {
          out += String.fromCodePoint(code);
          this.pos = end + 1;
        } else out += "u";
      } else out += e;
    }
    if (s[this.pos] === '"') this.pos++;
    return out;
  }

  /** One value; after "#" no white space is skipped and no operator is read. */
  value(afterHash: boolean): Value | null {
    if (!afterHash) this.#skipSpace();
    if (this.#depth >= MAX_DEPTH) return null;
    const value = this.#nested(() => this.#primary(afterHash));
    if (value === null || afterHash) return value;
    // Operators are skipped with their right side: the left value stands for the whole.
    for (;;) {
      const save = this.pos;
      this.#skipSpace();
      const c = this.src[this.pos];
      if (c !== undefined && "+-*/".includes(c)) {
        this.pos++;
        this.#skipSpace();
        // The right side is read without its own operators: the loop takes the next one.
        if (this.#nested(() => this.#primary(false)) !== null) continue;
      }
      this.pos = save;
      return value;
    }
  }

  #primary(afterHash: boolean): Value | null {
    const s = this.src;
    const c = s[this.pos];
    if (c === undefined) return null;
    if (c === '"') return { kind: "str", text: this.#string() };
    if (c === "[") return this.#content();
    if (c === "(") {
      const { args, trailingComma } = this.#args();
      if (args.length === 1 && args[0].name === undefined && !trailingComma) return args[0].value;
      return { kind: "array", args };
    }
    if (c === "{") {
      this.#skipBlock();
      return { kind: "atom", text: "{}" };
    }
    if (c === "<") {
      const end = s.indexOf(">", this.pos);
      const text = s.slice(this.pos, end < 0 ? s.length : end + 1);
      this.pos += text.length;
      return { kind: "atom", text };
    }
    if (c === "." && s[this.pos + 1] === ".") {
      this.pos += 2;
      return this.value(false);
    }
    if (c === "$") return { kind: "content", items: [this.#math()] };
    const number = sticky(NUMBER, s, this.pos);
    if (number && !(afterHash && /^[+-]/.test(number))) {
      this.pos += number.length;
      return { kind: "atom", text: number };
    }
    let name = sticky(IDENT, s, this.pos);
    if (!name) return null;
    this.pos += name.length;
    const args: Arg[] = [];
    let called = false;
    for (;;) {
      const next = s[this.pos];
      if (next === "." && sticky(IDENT, s, this.pos + 1)) {
        const part = sticky(IDENT, s, this.pos + 1) as string;
        name += "." + part;
        this.pos += 1 + part.length;
      } else if (next === "(") {
        args.push(...this.#args().args);
        called = true;
      } else if (next === "[") {
        args.push({ value: this.#content() });
        called = true;
      } else break;
    }
    return called ? { kind: "call", name, args } : { kind: "atom", text: name };
  }

  #content(): Value {
    this.pos++;
    const items = this.markup("]");
    if (this.src[this.pos] === "]") this.pos++;
    return { kind: "content", items };
  }

  #args(): { args: Arg[]; trailingComma: boolean } {
    const s = this.src;
    const args: Arg[] = [];
    let trailingComma = false;
    this.pos++;
    for (;;) {
      this.#skipSpace();
      if (this.pos >= s.length) break;
      if (s[this.pos] === ")") {
        this.pos++;
        break;
      }
      if (s[this.pos] === ",") {
        this.pos++;
        continue;
      }
      let name: string | undefined;
      const word = sticky(IDENT, s, this.pos);
      if (word) {
        let i = this.pos + word.length;
        while (isBlankChar(s[i])) i++;
        if (s[i] === ":") {
          name = word;
          this.pos = i + 1;
        }
      }
      const value = this.value(false);
      if (value === null) {
        this.pos++;
        continue;
      }
      args.push(name === undefined ? { value } : { name, value });
      this.#skipSpace();
      trailingComma = s[this.pos] === ",";
      if (trailingComma) this.pos++;
    }
    return { args, trailingComma };
  }
}

/** The markup tree of a source text. */
export function parseMarkup(source: string): Item[] {
  return new Parser(source).markup();
}

// The evaluator.

type Result = { runs: ImportRun[] } | { blocks: ImportBlock[] } | null;

const NAMED_COLOURS: Readonly<Record<string, string>> = {
  black: "#000000", gray: "#aaaaaa", silver: "#dddddd", white: "#ffffff", navy: "#001f3f", blue: "#0074d9",
  aqua: "#7fdbff", teal: "#39cccc", eastern: "#239dad", purple: "#b10dc9", fuchsia: "#f012be", maroon: "#85144b",
  red: "#ff4136", orange: "#ff851b", yellow: "#ffdc00", olive: "#3d9970", green: "#2ecc40", lime: "#01ff70",
};

const CONTAINERS = new Set(["block", "pad", "rect", "columns", "stack", "grid"]);

const isBlankRun = (run: ImportRun): boolean => run.kind === "text" && run.text.trim() === "";

/** Adds run properties to every text run, inside inline runs too. */
function withProps(runs: readonly ImportRun[], props: ImportRunProperties): ImportRun[] {
  return runs.map((run) => {
    if (run.kind === "text") return { ...run, props: { ...run.props, ...props } };
    if (run.kind === "inline") return { ...run, runs: withProps(run.runs, props) };
    return run;
  });
}

function trimmedParagraph(runs: ImportRun[]): ImportRun[] {
  const out = [...runs];
  const firstText = out.findIndex((r) => r.kind === "text");
  if (firstText >= 0) {
    const r = out[firstText] as Extract<ImportRun, { kind: "text" }>;
    out[firstText] = { ...r, text: r.text.replace(/^\s+/, "") };
  }
  for (let i = out.length - 1; i >= 0; i--) {
    const r = out[i];
    if (r.kind !== "text") continue;
    out[i] = { ...r, text: r.text.replace(/\s+$/, "") };
    break;
  }
  return out.filter((r) => r.kind !== "text" || r.text !== "");
}

function runsOfResult(result: Result): ImportRun[] {
  if (!result) return [];
  if ("runs" in result) return result.runs;
  const runs: ImportRun[] = [];
  for (const block of result.blocks) {
    if (block.kind !== "paragraph") continue;
    if (runs.length > 0) runs.push({ kind: "break" });
    runs.push(...block.runs);
  }
  return runs;
}

function blocksOfResult(result: Result): ImportBlock[] {
  if (!result) return [];
  if ("blocks" in result) return result.blocks;
  return result.runs.some((r) => !isBlankRun(r)) ? [paragraph("Normal", trimmedParagraph(result.runs))] : [];
}

const unnamed = (args: readonly Arg[]): Value[] => args.filter((a) => a.name === undefined).map((a) => a.value);
const named = (args: readonly Arg[], name: string): Value | undefined => args.find((a) => a.name === name)?.value;

/** The body of a call: its last unnamed content argument, else its first unnamed argument. */
function bodyOf(args: readonly Arg[]): Value | undefined {
  const values = unnamed(args);
  return values.filter((v) => v.kind === "content").at(-1) ?? values[0];
}

const atomText = (value: Value | undefined): string | undefined => (value?.kind === "atom" ? value.text : undefined);
const strText = (value: Value | undefined): string | undefined => (value?.kind === "str" ? value.text : undefined);
const isTrue = (value: Value | undefined): boolean => atomText(value) === "true";

/** A colour of a `fill` argument, lower case, six digits. */
function colourOf(value: Value | undefined): string | undefined {
  const name = atomText(value);
  if (name !== undefined) return Object.hasOwn(NAMED_COLOURS, name) ? NAMED_COLOURS[name] : undefined;
  if (value?.kind === "call" && value.name === "rgb") {
    const hex = strText(unnamed(value.args)[0]);
    const m = hex ? /^#([0-9a-fA-F]{3}|[0-9a-fA-F]{6})$/.exec(hex) : null;
    if (!m) return undefined;
    const digits = m[1].length === 3 ? Array.from(m[1], (d) => d + d).join("") : m[1];
    return "#" + digits.toLowerCase();
  }
  return undefined;
}

export class QuorelEvaluator {
  readonly #classes: ElementClass[];

  constructor(readonly files: ReadonlyMap<string, Uint8Array> = new Map()) {
    this.#classes = templateClasses();
  }

  // Sequences of items.

  blocks(items: readonly Item[]): ImportBlock[] {
    const out: ImportBlock[] = [];
    let pending: ImportRun[] = [];
    let columns: number[] = [];
    const emit = (): void => {
      if (pending.some((r) => !isBlankRun(r))) {
        out.push(paragraph("Normal", trimmedParagraph(pending)));
        columns = [];
      }
      pending = [];
    };
    for (const item of items) {
      switch (item.kind) {
        case "parbreak":
          emit();
          break;
        case "heading":
          emit();
          out.push(paragraph(`Heading${Math.min(item.level, 6)}`, trimmedParagraph(this.runs(item.items))));
          break;
        case "list": {
          emit();
          while (columns.length > 0 && (columns.at(-1) as number) >= item.column) columns.pop();
          columns.push(item.column);
          const depth = columns.length;
          out.push(paragraph("ListParagraph", trimmedParagraph(this.runs(item.items)), { list: item.list, ...(depth > 1 ? { depth } : {}) }));
          break;
        }
        case "term":
          emit();
          out.push(paragraph("Term", trimmedParagraph(this.runs(item.term))), paragraph("Description", trimmedParagraph(this.runs(item.description))));
          break;
        case "raw":
          if (item.block) {
            emit();
            out.push(paragraph("Code", [textRun(item.text)]));
          } else pending.push(textRun(item.text, { code: true }));
          break;
        case "math":
          if (item.block) {
            emit();
            out.push(paragraph("Math", [textRun(item.text)]));
          } else pending.push({ kind: "math", text: item.text });
          break;
        case "expr": {
          const result = this.value(item.value);
          if (result && "blocks" in result) {
            emit();
            out.push(...result.blocks);
          } else if (result) pending.push(...result.runs);
          break;
        }
        default:
          pending.push(...this.runs([item]));
      }
      const keeps = ["list", "space", "parbreak", "text", "strong", "emph"].includes(item.kind);
      if (!keeps) columns = [];
    }
    emit();
    return out;
  }

  runs(items: readonly Item[]): ImportRun[] {
    const out: ImportRun[] = [];
    for (const item of items) {
      switch (item.kind) {
        case "text":
          out.push(textRun(item.text));
          break;
        case "space":
          out.push(textRun(" "));
          break;
        case "linebreak":
          out.push({ kind: "break" });
          break;
        case "strong":
          out.push(...withProps(this.runs(item.items), { bold: true }));
          break;
        case "emph":
          out.push(...withProps(this.runs(item.items), { italic: true }));
          break;
        case "raw":
          out.push(textRun(item.text, { code: true }));
          break;
        case "math":
          out.push({ kind: "math", text: item.text });
          break;
        case "expr":
          out.push(...runsOfResult(this.value(item.value)));
          break;
        default:
          break;
      }
    }
    return out;
  }

  // Values.

  value(v: Value): Result {
    switch (v.kind) {
      case "str":
        return { runs: [textRun(v.text)] };
      case "content": {
        const blocks = this.blocks(v.items);
        const only = blocks.length === 1 ? blocks[0] : undefined;
        if (only?.kind === "paragraph" && only.style === "Normal" && !only.tag && !only.list && !only.align) return { runs: only.runs };
        return { blocks };
      }
      case "call":
        return this.call(v.name, v.args);
      default:
        return null;
    }
  }

  #bodyRuns(args: readonly Arg[]): ImportRun[] {
    const body = bodyOf(args);
    return body ? runsOfResult(this.value(body)) : [];
  }

  #bodyBlocks(args: readonly Arg[]): ImportBlock[] {
    const body = bodyOf(args);
    return body ? blocksOfResult(this.value(body)) : [];
  }

  #contentBlocks(args: readonly Arg[]): ImportBlock[] {
    return unnamed(args)
      .filter((v) => v.kind === "content")
      .flatMap((v) => blocksOfResult(this.value(v)));
  }

  call(name: string, args: readonly Arg[]): Result {
    const cls = this.#classes.find((c) => c.quorel === name);
    if (cls) return this.#templateCall(cls, args);
    const format = templateFormats().find((f) => f.quorel === name);
    if (format) {
      const props = loadedTemplate().word?.formats?.[format.class] ?? {};
      return { runs: withProps(this.#bodyRuns(args), props as ImportRunProperties) };
    }
    const runsWith = (props: ImportRunProperties): Result => ({ runs: withProps(this.#bodyRuns(args), props) });
    const values = unnamed(args);
    switch (name) {
      case "strong":
        return runsWith({ bold: true });
      case "emph":
        return runsWith({ italic: true });
      case "underline":
        return runsWith({ underline: true });
      case "strike":
        return runsWith({ strike: true });
      case "sub":
        return runsWith({ script: "sub" });
      case "super":
        return runsWith({ script: "super" });
      case "highlight":
        return runsWith({ highlight: true });
      case "smallcaps":
        return runsWith({ smallCaps: true });
      case "text":
        return runsWith(this.#textProps(args));
      case "link": {
        const url = strText(values[0]);
        if (url === undefined) return { runs: this.#bodyRuns(args) };
        const body = values[1];
        const runs = body ? runsOfResult(this.value(body)) : [textRun(url)];
        return { runs: withProps(runs, { link: url }) };
      }
      case "overline":
      case "box": {
        const first = values.find((v) => v.kind === "content") ?? values[0];
        return { runs: first ? runsOfResult(this.value(first)) : [] };
      }
      case "h":
        return { runs: [textRun(" ")] };
      case "linebreak":
        return { runs: [{ kind: "break" }] };
      case "footnote":
        return { runs: [{ kind: "footnote", blocks: this.#bodyBlocks(args) }] };
      case "heading": {
        const level = Math.min(6, Math.max(1, Math.floor(Number(atomText(named(args, "level")) ?? "1")) || 1));
        return { blocks: [paragraph(`Heading${level}`, trimmedParagraph(this.#bodyRuns(args)))] };
      }
      case "title":
        return { blocks: [paragraph("Title", trimmedParagraph(this.#bodyRuns(args)))] };
      case "par":
        return { blocks: [paragraph("Normal", trimmedParagraph(this.#bodyRuns(args)))] };
      case "list":
      case "enum":
        return { blocks: this.#listItems(values, name === "list" ? "bullet" : "number") };
      case "terms":
        return { blocks: values.flatMap((v) => blocksOfResult(this.value(v))) };
      case "terms.item":
        return {
          blocks: [
            paragraph("Term", trimmedParagraph(values[0] ? runsOfResult(this.value(values[0])) : [])),
            paragraph("Description", trimmedParagraph(values[1] ? runsOfResult(this.value(values[1])) : [])),
          ],
        };
      case "raw": {
        const text = strText(values[0]) ?? "";
        if (isTrue(named(args, "block"))) return { blocks: [paragraph("Code", [textRun(text)])] };
        return { runs: [textRun(text, { code: true })] };
      }
      case "image": {
        const picture = this.#picture(strText(values[0]));
        return { blocks: picture ? [picture] : [] };
      }
      case "pagebreak":
        return { blocks: [{ kind: "pageBreak" }] };
      case "line":
        if (named(args, "angle") || named(args, "start") || named(args, "end")) return null;
        return { blocks: [{ kind: "rule" }] };
      case "quote": {
        const runs = this.#bodyRuns(args);
        if (!isTrue(named(args, "block"))) return { runs: [{ kind: "inline", word: "quoted", runs }] };
        return { blocks: [paragraph("Quote", [...trimmedParagraph(runs), ...this.#attribution(args)])] };
      }
      case "figure": {
        const content = values[0] ? blocksOfResult(this.value(values[0])) : [];
        const captions = this.#captions(named(args, "caption-title"), named(args, "caption"));
        return { blocks: content.some((b) => b.kind === "table") ? [...captions, ...content] : [...content, ...captions] };
      }
      case "table":
        return { blocks: [this.#table(args)] };
      case "outline": {
        const target = named(args, "target");
        const figures = target?.kind === "call" && target.name.startsWith("figure");
        return { blocks: [{ kind: "field", code: figures ? 'TOC \\h \\c "Figure"' : 'TOC \\o "1-3" \\h' }] };
      }
      case "align": {
        const where = values.filter((v) => v.kind !== "content").map(atomText).join(" ");
        const align = /\bcenter\b/.test(where) ? "center" : /\b(right|end)\b/.test(where) ? "right" : undefined;
        const blocks = this.#contentBlocks(args);
        if (!align) return { blocks };
        return { blocks: blocks.map((b) => (b.kind === "paragraph" && !b.list ? { ...b, align } : b)) };
      }
      case "place": {
        const blocks = this.#contentBlocks(args);
        if (!isTrue(named(args, "float"))) return { blocks };
        const where = values.filter((v) => v.kind !== "content").map(atomText).join(" ");
        const float = (["top", "bottom", "auto"] as const).find((f) => new RegExp(`\\b${f}\\b`).test(where));
        return { blocks: float ? blocks.map((b) => (b.kind === "picture" ? { ...b, float } : b)) : blocks };
      }
      default:
        if (CONTAINERS.has(name)) return { blocks: this.#contentBlocks(args) };
        return null;
    }
  }

  #textProps(args: readonly Arg[]): ImportRunProperties {
    const props: ImportRunProperties = {};
    const size = /^([0-9]*\.?[0-9]+)em$/.exec(atomText(named(args, "size")) ?? "");
    if (size) props.size = Number(size[1]);
    const colour = colourOf(named(args, "fill"));
    if (colour && colour !== "#000000") props.color = colour;
    const font = named(args, "font");
    const family = font?.kind === "str" ? font.text : font?.kind === "array" ? strText(font.args[0]?.value) : undefined;
    if (family) props.font = family;
    const weight = named(args, "weight");
    if ((strText(weight) ?? atomText(weight)) === "bold") props.bold = true;
    const style = named(args, "style");
    if ((strText(style) ?? atomText(style)) === "italic") props.italic = true;
    return props;
  }

  #attribution(args: readonly Arg[]): ImportRun[] {
    const value = named(args, "attribution");
    if (!value) return [];
    return [{ kind: "inline", word: "attribution", runs: trimmedParagraph(runsOfResult(this.value(value))) }];
  }

  #captions(title: Value | undefined, caption: Value | undefined): ImportParagraph[] {
    const out: ImportParagraph[] = [];
    if (title) out.push(paragraph("CaptionTitle", trimmedParagraph(runsOfResult(this.value(title)))));
    if (caption) out.push(paragraph("Caption", trimmedParagraph(runsOfResult(this.value(caption)))));
    return out;
  }

  #picture(path: string | undefined): ImportBlock | undefined {
    if (path === undefined) return undefined;
    const type = pictureTypeOf(path);
    const bytes = this.files.get(path);
    return type && bytes ? { kind: "picture", bytes, type } : undefined;
  }

  /** Items of list arguments; an item's own sub-lists follow one level deeper. */
  #listItems(values: readonly Value[], kind: ListKind, tag?: string): ImportBlock[] {
    const out: ImportBlock[] = [];
    for (const v of values) {
      const body = v.kind === "call" ? bodyOf(v.args) : v;
      const blocks = body ? blocksOfResult(this.value(body)) : [];
      const runs: ImportRun[] = [];
      const deeper: ImportBlock[] = [];
      for (const b of blocks) {
        if (b.kind === "paragraph" && b.list) deeper.push({ ...b, depth: (b.depth ?? 1) + 1 });
        else if (b.kind === "paragraph") {
          if (runs.length > 0) runs.push({ kind: "break" });
          runs.push(...b.runs);
        }
      }
      out.push(paragraph("ListParagraph", runs, { list: kind, ...(tag !== undefined ? { tag } : {}) }), ...deeper);
    }
    return out;
  }

  #table(args: readonly Arg[]): ImportBlock {
    const columnsArg = named(args, "columns");
    let count = 1;
    let grid: number[] = [];
    if (columnsArg?.kind === "array") {
      count = Math.max(1, columnsArg.args.length);
      const weights = columnsArg.args.map((a) => /^([0-9]*\.?[0-9]+)fr$/.exec(atomText(a.value) ?? ""));
      if (weights.length > 0 && weights.every((m) => m !== null)) grid = weights.map((m) => Number((m as RegExpExecArray)[1]));
    } else {
      const fr = /^([0-9]*\.?[0-9]+)fr$/.exec(atomText(columnsArg) ?? "");
      const n = Number(atomText(columnsArg));
      if (fr) grid = [Number(fr[1])];
      else if (Number.isInteger(n) && n > 0) count = Math.min(n, 1000);
    }
    const widthMatch = /^([0-9]*\.?[0-9]+)%$/.exec(atomText(named(args, "width")) ?? "");
    interface Placed {
      colspan: number;
      rowspan: number;
      blocks: ImportBlock[];
    }
    const cells: Placed[] = [];
    let header = false;
    const addCell = (v: Value): void => {
      if (v.kind === "call" && v.name === "table.cell") {
        const span = (key: string): number => Math.max(1, Math.floor(Number(atomText(named(v.args, key)) ?? "1")) || 1);
        cells.push({ colspan: span("colspan"), rowspan: span("rowspan"), blocks: this.#bodyBlocks(v.args) });
      } else if (v.kind === "call" && (v.name === "table.header" || v.name === "table.footer")) {
        if (v.name === "table.header" && cells.length === 0) header = true;
        for (const inner of unnamed(v.args)) addCell(inner);
      } else if (v.kind === "content" || v.kind === "str") {
        cells.push({ colspan: 1, rowspan: 1, blocks: blocksOfResult(this.value(v)) });
      }
    };
    const headerArg = named(args, "header");
    if (headerArg?.kind === "array") {
      header = true;
      for (const a of headerArg.args) addCell(a.value);
    } else if (headerArg) addCell(headerArg);
    for (const v of unnamed(args)) addCell(v);
    // Place the cells on the grid, skipping positions taken by row spans from above.
    const taken: boolean[][] = [];
    const starts = new Map<string, Placed>();
    const isTaken = (r: number, c: number): boolean => taken[r]?.[c] === true;
    let row = 0;
    let col = 0;
    let rows = 0;
    for (const cell of cells) {
      while (isTaken(row, col) || col >= count) {
        col++;
        if (col >= count) {
          col = 0;
          row++;
        }
      }
      const colspan = Math.min(cell.colspan, count - col);
      for (let r = row; r < row + cell.rowspan; r++) {
        taken[r] ??= [];
        for (let c = col; c < col + colspan; c++) taken[r][c] = true;
      }
      starts.set(`${row} ${col}`, { ...cell, colspan });
      rows = Math.max(rows, row + cell.rowspan);
      col += colspan;
    }
    const covering = new Map<string, Placed>();
    for (const [key, cell] of starts) {
      const [r0, c0] = key.split(" ").map(Number);
      for (let r = r0 + 1; r < r0 + cell.rowspan; r++) covering.set(`${r} ${c0}`, cell);
    }
    const out: ImportCell[][] = [];
    for (let r = 0; r < rows; r++) {
      const line: ImportCell[] = [];
      for (let c = 0; c < count; c++) {
        const start = starts.get(`${r} ${c}`);
        const above = covering.get(`${r} ${c}`);
        if (start) line.push({ span: start.colspan, blocks: start.blocks, ...(start.rowspan > 1 ? { merge: "restart" as const } : {}) });
        else if (above) line.push({ span: above.colspan, merge: "continue", blocks: [] });
      }
      out.push(line);
    }
    return {
      kind: "table",
      grid,
      header,
      rows: out,
      ...(widthMatch ? { width: Number(widthMatch[1]) } : {}),
    };
  }

  // Calls of the template's own functions.

  #templateCall(cls: ElementClass, args: readonly Arg[]): Result {
    const values = unnamed(args);
    const content = values.filter((v) => v.kind === "content").at(-1);
    const strings = values.filter((v): v is Extract<Value, { kind: "str" }> => v.kind === "str");
    const word = (cls.word ?? {}) as Record<string, unknown>;
    const contentRuns = (): ImportRun[] => (content ? runsOfResult(this.value(content)) : []);
    const contentBlocks = (): ImportBlock[] => (content ? blocksOfResult(this.value(content)) : []);
    const tag = cls.tag;
    if (cls.content === "none" && !("field" in word) && !("picture" in word)) {
      return classFor("w-body")?.allowedChildren.includes(tag) ? { blocks: [{ kind: "element", tag }] } : { runs: [{ kind: "element", tag }] };
    }
    if (typeof word.paragraph === "string") {
      const runs = cls.preserveWhitespace
        ? content
          ? contentRuns()
          : [textRun(strings[0]?.text ?? "")]
        : [...trimmedParagraph(contentRuns()), ...this.#attribution(args)];
      return { blocks: [paragraph(word.paragraph, runs, { tag })] };
    }
    if (word.list === "bullet" || word.list === "number") return { blocks: this.#listItems(values, word.list, tag) };
    if ("footnote" in word) return { runs: [{ kind: "footnote", blocks: contentBlocks(), tag }] };
    if ("quoted" in word) return { runs: [{ kind: "inline", word: "quoted", runs: contentRuns(), tag }] };
    if (typeof word.field === "string") return { blocks: [{ kind: "field", code: word.field, tag }] };
    if (typeof word.text === "function") {
      try {
        const fresh = document.implementation.createHTMLDocument("").createElement(tag);
        return { runs: [textRun((word.text as (el: Element) => string)(fresh))] };
      } catch {
        return null;
      }
    }
    if ("run" in word && cls.code) return { runs: [{ kind: "math", text: strings[0]?.text ?? "", tag }] };
    if ("table" in word) {
      return { blocks: [...this.#captions(named(args, "caption-title"), named(args, "caption")), this.#table(args)] };
    }
    const captions = (): ImportParagraph[] => this.#captions(named(args, "caption-title"), content);
    if (cls.parts.some((p) => classFor(p.tag)?.code === true)) {
      return { blocks: [{ kind: "code", code: strings[0]?.text ?? "", tag }, ...captions()] };
    }
    const picturePart = cls.parts.find((p) => !p.creatable && classFor(p.tag)?.word && "picture" in (classFor(p.tag)?.word ?? {}));
    if (picturePart) {
      const picture = this.#picture(strings[0]?.text);
      return { blocks: [...(picture ? [picture] : []), ...captions()] };
    }
    const partClasses = cls.parts.map((p) => classFor(p.tag));
    if (cls.parts.length > 0 && partClasses.every((c) => c?.content === "text" && typeof (c.word as { paragraph?: unknown } | null)?.paragraph === "string")) {
      const contents = args.filter((a) => a.value.kind === "content").map((a) => a.value);
      return {
        blocks: partClasses.map((c, i) =>
          paragraph(
            (c?.word as { paragraph: string }).paragraph,
            contents[i] ? trimmedParagraph(runsOfResult(this.value(contents[i]))) : [],
            { tag: (c as ElementClass).tag },
          ),
        ),
      };
    }
    return { blocks: values.flatMap((v) => blocksOfResult(this.value(v))) };
  }
}

/** Whether a file name is Quorel source. */
export const isQuorelFileName = (name: string): boolean => /\.qrl$/i.test(name);

/** Document HTML for the loaded template from Quorel source; pictures come from the file map. */
export function importQuorelMarkup(source: string, files: ReadonlyMap<string, Uint8Array> = new Map()): string {
  const evaluator = new QuorelEvaluator(files);
  return importHtml(evaluator.blocks(parseMarkup(source)));
}
