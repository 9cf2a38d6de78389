// A small BibTeX reader and the texts the editor shows for its entries.
export interface BibEntry {
  /** As written in the file. */
  key: string;
  /** Lower case: "article". */
  type: string;
  /** Lower-case field names to raw texts (macros resolved, braces and commands kept). */
  fields: Map<string, string>;
}

const isSpace = (ch: string | undefined): boolean => ch !== undefined && /\s/.test(ch);

class Scanner {
  i = 0;
  readonly macros = new Map<string, string>();
  constructor(readonly text: string) {}

  peek(): string | undefined {
    return this.text[this.i];
  }

  skipSpace(): void {
    while (isSpace(this.peek())) this.i++;
  }

  /** The run of characters up to one of the stops (or the end). */
  runUntil(stop: (ch: string) => boolean): string {
    const start = this.i;
    while (this.i < this.text.length && !stop(this.text[this.i])) this.i++;
    return this.text.slice(start, this.i);
  }

  /** The text up to the closing delimiter at depth 0, which is consumed. */
  delimited(close: string): string {
    const start = this.i;
    let depth = 0;
    while (this.i < this.text.length) {
      const ch = this.text[this.i];
      if (ch === "\\") {
        this.i += 2;
        continue;
      }
      if (depth === 0 && ch === close) break;
      if (ch === "{") depth++;
      else if (ch === "}") depth--;
      this.i++;
    }
    const inner = this.text.slice(start, Math.min(this.i, this.text.length));
    this.i = Math.min(this.i + 1, this.text.length);
    return inner;
  }

  /** Parts joined by "#": braced, quoted, digits or macro names. */
  value(): string {
    let out = "";
    for (;;) {
      this.skipSpace();
      const ch = this.peek();
      if (ch === "{") {
        this.i++;
        out += this.delimited("}");
      } else if (ch === '"') {
        this.i++;
        out += this.delimited('"');
      } else {
        const token = this.runUntil((c) => isSpace(c) || c === "," || c === "}" || c === ")" || c === "#");
        if (/^[0-9]+$/.test(token)) out += token;
        else if (token !== "") out += this.macros.get(token.toLowerCase()) ?? "";
      }
      this.skipSpace();
      if (this.peek() !== "#") return out;
      this.i++;
    }
  }

  /** Moves to the next line that begins with "@", or the end. */
  nextEntryLine(): void {
    const at = this.text.indexOf("\n@", this.i);
    this.i = at < 0 ? this.text.length : at + 1;
  }
}

/** The entries of a BibTeX text, in file order. */
export function parseBibtex(text: string): BibEntry[] {
  const s = new Scanner(text);
  const entries: BibEntry[] = [];
  for (;;) {
    const at = text.indexOf("@", s.i);
    if (at < 0) break;
    s.i = at + 1;
    const type = s.runUntil((c) => !/[A-Za-z]/.test(c)).toLowerCase();
    s.skipSpace();
    if (s.peek() !== "{" && s.peek() !== "(") continue;
    s.i++;
    if (type === "comment" || type === "preamble") continue;
    if (type === "string") {
      s.skipSpace();
      const name = s.runUntil((c) => isSpace(c) || c === "=");
      s.skipSpace();
      if (s.peek() !== "=") continue;
      s.i++;
      s.macros.set(name.toLowerCase(), s.value());
      continue;
    }
    s.skipSpace();
    const key = s.runUntil((c) => isSpace(c) || c === "," || c === "}");
    const fields = new Map<string, string>();
    for (;;) {
      s.skipSpace();
      if (s.peek() === ",") s.i++;
      s.skipSpace();
      if (s.peek() === undefined || s.peek() === "}" || s.peek() === ")") {
        s.i++;
        break;
      }
      const name = s.runUntil((c) => isSpace(c) || c === "=" || c === "," || c === "}");
      s.skipSpace();
      if (s.peek() !== "=") {
        s.nextEntryLine();
        break;
      }
      s.i++;
      fields.set(name.toLowerCase(), s.value());
    }
    if (key !== "") entries.push({ key, type, fields });
  }
  return entries;
}

const LETTERS: Readonly<Record<string, string>> = {
  ss: "ß",
  o: "ø",
  O: "Ø",
  aa: "å",
  AA: "Å",
  ae: "æ",
  AE: "Æ",
  l: "ł",
  L: "Ł",
  i: "ı",
};

const ACCENTS: Readonly<Record<string, string>> = {
  '"': "\u0308",
  "'": "\u0301",
  "`": "\u0300",
  "^": "\u0302",
  "~": "\u0303",
  c: "\u0327",
};

/** The text a field shows: letters and accents resolved, braces gone, white space collapsed. */
export function latexToText(raw: string): string {
  // Accents go first: an accent on the dotless \i or \j puts it on the plain letter (\'{\i} is í).
  return raw
    .replace(
      /\\(["'`^~c])\s*(?:\{\s*([A-Za-z]|\\[ij](?![A-Za-z]))\s*\}|([A-Za-z]|\\[ij](?![A-Za-z])))/g,
      (_, accent: string, braced: string | undefined, bare: string | undefined) =>
        ((braced ?? bare ?? "").replace("\\", "") + ACCENTS[accent]).normalize("NFC"),
    )
    .replace(/\\([A-Za-z]{1,2})(?![A-Za-z])\s*/g, (whole, name: string) => LETTERS[name] ?? whole)
    .replace(/\\&/g, "&")
    .replace(/[{}]/g, "")
    .replace(/~/g, " ")
    .replace(/\s+/g, " ")
    .trim();
}

/** Splits at the word "and" outside braces, so that a braced corporate name stays whole. */
function splitNames(list: string): string[] {
  const names: string[] = [];
  let depth = 0;
  let start = 0;
  for (let i = 0; i < list.length; i++) {
    const ch = list[i];
    if (ch === "{") depth++;
    else if (ch === "}") depth = Math.max(0, depth - 1);
    else if (depth === 0 && isSpace(ch)) {
      const m = /^\s+and\s+/i.exec(list.slice(i));
      if (m) {
        names.push(list.slice(start, i));
        i += m[0].length - 1;
        start = i + 1;
      }
    }
  }
  names.push(list.slice(start));
  return names;
}

/** Whether the first brace of the text closes at its very end. */
function entirelyBraced(name: string): boolean {
  if (!name.startsWith("{") || !name.endsWith("}")) return false;
  let depth = 0;
  for (let i = 0; i < name.length; i++) {
    if (name[i] === "{") depth++;
    else if (name[i] === "}" && --depth === 0) return i === name.length - 1;
  }
  return false;
}

/** The family names of the authors, else of the editors. */
export function familyNames(entry: BibEntry): string[] {
  const list = entry.fields.get("author") ?? entry.fields.get("editor");
  if (list === undefined) return [];
  const out: string[] = [];
  for (const raw of splitNames(list)) {
    const name = raw.trim();
    let family: string;
    if (entirelyBraced(name)) family = latexToText(name);
    else if (name.includes(",")) family = latexToText(name.slice(0, name.indexOf(",")));
    else family = latexToText(name).split(" ").pop() ?? "";
    if (family !== "") out.push(family);
  }
  return out;
}

function yearOf(entry: BibEntry): string {
  return latexToText(entry.fields.get("year") ?? entry.fields.get("date") ?? "").slice(0, 4);
}

/** "Smith 2020", "Smith and Doe 2020", "Smith et al. 2020"; without names the title or the key. */
export function shortCitation(entry: BibEntry): string {
  const names = familyNames(entry);
  let label: string;
  if (names.length === 0) label = latexToText(entry.fields.get("title") ?? "") || entry.key;
  else if (names.length === 1) label = names[0];
  else if (names.length === 2) label = `${names[0]} and ${names[1]}`;
  else label = `${names[0]} et al.`;
  return [label, yearOf(entry)].filter((p) => p !== "").join(" ");
}

/** "Smith, Doe, Roe et al. Title. 2020." */
export function referenceLine(entry: BibEntry): string {
  const names = familyNames(entry);
  const who = names.length > 3 ? `${names.slice(0, 3).join(", ")} et al.` : names.join(", ");
  return [who, latexToText(entry.fields.get("title") ?? ""), yearOf(entry)]
    .filter((p) => p !== "")
    .map((p) => (p.endsWith(".") ? p : p + "."))
    .join(" ");
}
