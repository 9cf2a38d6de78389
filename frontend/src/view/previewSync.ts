// The link between the preview's pages and the text: where each block begins
// on the pages (read from the first page's 1 × 1 pt link boxes), the line of
// text under a point of a page, and the text position in the document that
// line and a place along it name. Pure functions of PDF.js objects and the DOM.
import { firstStopIn, normalizePosition, type Position } from "../editor/position";
import { EDGE, isTextNode, textElementOf } from "../editor/text";

/** Where a block begins: the page (from 1) and y in points from the page's top. */
export interface Anchor {
  page: number;
  y: number;
}

/** The parts of PDF.js's objects the sync reads. */
export interface SyncPage {
  view: number[];
  getAnnotations(): Promise<SyncAnnotation[]>;
}

export interface SyncAnnotation {
  subtype?: string;
  dest?: unknown;
  rect?: number[];
}

export interface SyncDocument {
  numPages: number;
  getPage(n: number): Promise<SyncPage>;
  getPageIndex(ref: unknown): Promise<number>;
}

export interface SyncTextItem {
  str?: string;
  transform?: number[];
  width?: number;
  height?: number;
}

/** How far off a 1 pt side may be for the box to count as an index box. */
const BOX_TOLERANCE = 0.01;

const isIndexBox = (a: SyncAnnotation): boolean => {
  if (a.subtype !== "Link" || !Array.isArray(a.dest) || !Array.isArray(a.rect) || a.rect.length < 4) return false;
  const [x1, y1, x2, y2] = a.rect;
  return Math.abs(Math.abs(x2 - x1) - 1) <= BOX_TOLERANCE && Math.abs(Math.abs(y2 - y1) - 1) <= BOX_TOLERANCE;
};

/** The `count` anchors of the first page's index boxes, in their order; empty when their number differs. */
export async function readAnchors(pdf: SyncDocument, count: number): Promise<Anchor[]> {
  if (count <= 0 || pdf.numPages < 1) return [];
  const first = await pdf.getPage(1);
  const boxes = (await first.getAnnotations()).filter(isIndexBox);
  if (boxes.length !== count) return [];
  const tops = new Map<number, number>();
  const anchors: Anchor[] = [];
  for (const box of boxes) {
    const dest = box.dest as unknown[];
    const page = (await pdf.getPageIndex(dest[0])) + 1;
    let top = tops.get(page);
    if (top === undefined) {
      const view = (await pdf.getPage(page)).view;
      top = view[3] ?? 0;
      tops.set(page, top);
    }
    const coordinate = dest[3];
    anchors.push({ page, y: typeof coordinate === "number" ? top - coordinate : 0 });
  }
  return anchors;
}

/** A line of a page: its text and the place along it, from 0 to 1. */
export interface Line {
  text: string;
  fraction: number;
}

interface Item {
  str: string;
  x: number;
  width: number;
  baseline: number;
  size: number;
}

/** The line under the point (x, y) in points from the page's top left, or null. */
export function lineAt(items: readonly SyncTextItem[], pageHeight: number, x: number, y: number): Line | null {
  const all: Item[] = [];
  for (const it of items) {
    if (typeof it.str !== "string" || it.str.trim() === "") continue;
    const t = it.transform ?? [1, 0, 0, 1, 0, 0];
    const size = Math.abs(t[3] ?? 0) || Math.abs(it.height ?? 0);
    all.push({ str: it.str, x: t[4] ?? 0, width: it.width ?? 0, baseline: pageHeight - (t[5] ?? 0), size });
  }
  let chosen: Item | null = null;
  let best = Infinity;
  for (const it of all) {
    if (x < it.x - 2 || x > it.x + it.width + 2) continue;
    const distance = Math.abs(it.baseline - 0.3 * it.size - y);
    if (distance < best) {
      best = distance;
      chosen = it;
    }
  }
  if (!chosen || best > 0.8 * chosen.size) return null;
  const pick = chosen;
  const line = all.filter((it) => Math.abs(it.baseline - pick.baseline) <= 0.4 * pick.size).sort((a, b) => a.x - b.x);
  let text = "";
  let before = 0;
  let previous: Item | null = null;
  for (const it of line) {
    if (text !== "" && previous && it.x - (previous.x + previous.width) > 0.15 * it.size && !text.endsWith(" ") && !it.str.startsWith(" "))
      text += " ";
    if (it === pick) before = text.length;
    text += it.str;
    previous = it;
  }
  const along = Math.min(Math.max((x - pick.x) / Math.max(pick.width, 1), 0), 1);
  const offset = before + Math.round(along * pick.str.length);
  return { text, fraction: text.length === 0 ? 0 : offset / text.length };
}

interface Spot {
  node: Text;
  offset: number;
  /** A space put between two text elements: no caret goes there. */
  inserted: boolean;
}

/** The text position `fraction` of the way along the first occurrence of `line` in `element`, or null. */
export function textPositionIn(element: Element, line: string, fraction: number, unique = false): Position | null {
  const needle = line.normalize("NFKC").replace(/\s+/g, " ").trim();
  if (needle === "") return null;
  const chars: string[] = [];
  const spots: Spot[] = [];
  let lastElement: Element | null = null;
  let lastNode: Text | null = null;
  const walker = element.ownerDocument.createTreeWalker(element, 4);
  for (let n = walker.nextNode(); n; n = walker.nextNode()) {
    if (!isTextNode(n)) continue;
    const te = textElementOf(n);
    if (!te) continue;
    if (lastElement && te !== lastElement && lastNode) {
      chars.push(" ");
      spots.push({ node: lastNode, offset: lastNode.length, inserted: true });
    }
    lastElement = te;
    lastNode = n;
    const data = n.data;
    for (let i = 0; i < data.length; i++) {
      if (data[i] === EDGE) continue;
      chars.push(data[i]);
      spots.push({ node: n, offset: i, inserted: false });
    }
  }
  // White space runs become one space; each kept character keeps its spot.
  let hay = "";
  const kept: Spot[] = [];
  for (let i = 0; i < chars.length; i++) {
    const white = /\s/.test(chars[i]);
    if (white && hay.endsWith(" ")) continue;
    hay += white ? " " : chars[i];
    kept.push(spots[i]);
  }
  const start = hay.indexOf(needle);
  if (start < 0) return null;
  if (unique && hay.indexOf(needle, start + 1) >= 0) return null;
  const k = Math.round(Math.min(Math.max(fraction, 0), 1) * needle.length);
  const at = Math.min(start + k, start + needle.length - 1);
  const spot = kept[at];
  if (spot.inserted) return null;
  const offset = start + k > at ? spot.offset + 1 : spot.offset;
  return normalizePosition({ node: spot.node, offset });
}

/** The position a click names: in the block, else once in the whole document, else the block's start. */
export function findTextPosition(root: Element, block: Element, line: string | null, fraction: number): Position | null {
  if (line !== null) {
    const found = textPositionIn(block, line, fraction) ?? textPositionIn(root, line, fraction, true);
    if (found) return found;
  }
  return firstStopIn(block)?.pos ?? null;
}

// Where the compiler says a failure is: a place in the generated source.
const SOURCE_PLACE = /^(\s*)at document\.qrl:(\d+):(\d+)\s*$/;
const BLOCK_MARK = /^#metadata\(none\) <wb-(\d+)>$/;

/**
 * The compiler's message with each place in the generated source turned into the block that
 * wrote that line: the marks before each block tell which one it was. A place before the
 * first block is the template's or the settings'; other lines stay as they are.
 */
export function failurePlace(message: string, source: string, blocks: readonly Element[], describe: (block: Element) => string): string {
  const sourceLines = source.split("\n");
  const blockOfLine = (line: number): number | null => {
    for (let i = Math.min(line, sourceLines.length) - 1; i >= 0; i--) {
      const mark = BLOCK_MARK.exec(sourceLines[i]);
      if (mark) return Number(mark[1]);
    }
    return null;
  };
  return message
    .split("\n")
    .map((text) => {
      const at = SOURCE_PLACE.exec(text);
      if (!at) return text;
      const block = blockOfLine(Number(at[2]));
      const where = block === null ? "the template or the document settings" : block < blocks.length ? describe(blocks[block]) : "the end of the document";
      return `${at[1]}in ${where}`;
    })
    .join("\n");
}

const UNKNOWN_FAMILY = /^warning: unknown font family: (.+)$/;
const QUOTED = /^\s*"((?:[^"\\]|\\.)*)"\s*(,)?/;

/** The families of a text or a list of texts at the start of `rest`; none when neither starts there. */
function familiesIn(rest: string): string[] | null {
  const single = /^"((?:[^"\\]|\\.)*)"/.exec(rest);
  if (single) {
    try {
      return [(JSON.parse(`"${single[1]}"`) as string).toLowerCase()];
    } catch {
      return null;
    }
  }
  if (!rest.startsWith("(")) return null;
  rest = rest.slice(1);
  const families: string[] = [];
  for (let match = QUOTED.exec(rest); match; match = QUOTED.exec(rest)) {
    try {
      families.push((JSON.parse(`"${match[1]}"`) as string).toLowerCase());
    } catch {
      return null;
    }
    rest = rest.slice(match[0].length);
    if (!match[2]) break;
  }
  return rest.trimStart().startsWith(")") && families.length > 0 ? families : null;
}

/** The source from a line and column (from 1, in characters) to the first ")" after it. */
function sourceFrom(sourceLines: readonly string[], line: number, column: number): string {
  let rest = Array.from(sourceLines[line - 1] ?? "").slice(column - 1).join("");
  for (let i = line; i < sourceLines.length && !rest.includes(")"); i++) rest += `\n${sourceLines[i]}`;
  return rest;
}

/**
 * The families of the font list at a place of the source: a list of texts written there, or
 * one bound by name (`let name = (…)`) on an earlier line; none otherwise.
 */
function familiesAt(sourceLines: readonly string[], line: number, column: number): string[] | null {
  const rest = sourceFrom(sourceLines, line, column);
  const name = /^[A-Za-z_][A-Za-z0-9_-]*/.exec(rest)?.[0];
  if (name === undefined) return familiesIn(rest);
  const binding = new RegExp(`\\blet ${name.replace(/-/g, "\\-")}\\s*=\\s*\\(`);
  for (let i = Math.min(line, sourceLines.length) - 1; i >= 0; i--) {
    const found = binding.exec(sourceLines[i]);
    if (found) return familiesIn(sourceFrom(sourceLines, i + 1, Array.from(sourceLines[i].slice(0, found.index + found[0].length - 1)).length + 1));
  }
  return null;
}

/**
 * The warnings a user is shown. The compiler warns of every family of a font list that is not
 * installed, also when a later one of the same list is: such a name only says that its stand-in
 * was used, which is what the list is for. A list none of whose families was found still warns.
 * The list is the one at the warning's place (written there or bound by name); where the place
 * does not tell (a list passed on to a function), it is one of `lists`, the font lists the page
 * itself wrote into the source.
 */
export function shownWarnings(warnings: readonly string[], source: string, lists: readonly (readonly string[])[] = []): string[] {
  const sourceLines = source.split("\n");
  const unknown = new Set<string>();
  for (const warning of warnings) {
    const family = UNKNOWN_FAMILY.exec(warning.split("\n")[0])?.[1];
    if (family !== undefined) unknown.add(family.toLowerCase());
  }
  return warnings.filter((warning) => {
    const lines = warning.split("\n");
    const family = UNKNOWN_FAMILY.exec(lines[0])?.[1]?.toLowerCase();
    if (family === undefined) return true;
    const at = lines.map((line) => SOURCE_PLACE.exec(line)).find((match) => match !== null);
    if (!at) return true;
    const found = (families: readonly string[]): boolean => families.includes(family) && families.some((other) => !unknown.has(other));
    const families = familiesAt(sourceLines, Number(at[2]), Number(at[3]));
    if (families) return !found(families);
    return !lists.some((list) => found(list.map((name) => name.toLowerCase())));
  });
}
