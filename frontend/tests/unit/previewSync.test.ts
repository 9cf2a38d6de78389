// The preview's link to the text: anchors from the first page's index boxes,
// the line under a point and the text position a line names.
import { describe, expect, it } from "vitest";
import { positionPath } from "../../src/editor/position";
import { findTextPosition, lineAt, readAnchors, shownWarnings, textPositionIn, type SyncAnnotation, type SyncDocument } from "../../src/view/previewSync";
import { doc } from "./commandHelpers";

const box = (page: number, top?: number, size = 1): SyncAnnotation => ({
  subtype: "Link",
  dest: top === undefined ? [{ num: page }, { name: "XYZ" }, 0] : [{ num: page }, { name: "XYZ" }, 0, top, null],
  rect: [10, 830, 10 + size, 830 + size],
});

function pdfWith(annotations: SyncAnnotation[], pages = 2): SyncDocument {
  return {
    numPages: pages,
    getPage: async (n) => ({ view: [0, 0, 595, 842], getAnnotations: async () => (n === 1 ? annotations : []) }),
    getPageIndex: async (ref) => (ref as { num: number }).num - 1,
  };
}

describe("readAnchors", () => {
  it("reads page and height from the top for every index box, in order", async () => {
    const other: SyncAnnotation = { subtype: "Link", dest: [{ num: 1 }, { name: "XYZ" }, 0, 100], rect: [0, 0, 50, 12] };
    const named: SyncAnnotation = { subtype: "Link", dest: "wb-0", rect: [0, 0, 1, 1] };
    const anchors = await readAnchors(pdfWith([box(1, 800), other, named, box(2, 742), box(2)]), 3);
    expect(anchors).toEqual([
      { page: 1, y: 42 },
      { page: 2, y: 100 },
      { page: 2, y: 0 },
    ]);
  });

  it.each([
    ["one box too many", [box(1, 800), box(1, 700), box(1, 600)], 2],
    ["one box too few", [box(1, 800)], 2],
    ["boxes off 1 pt by more than 0.01", [box(1, 800, 1.02), box(1, 700, 1.02)], 2],
    ["no blocks", [], 0],
  ])("gives none for %s", async (_, annotations, count) => {
    expect(await readAnchors(pdfWith(annotations), count)).toEqual([]);
  });

  it("takes a box within 0.01 pt of 1 pt", async () => {
    expect(await readAnchors(pdfWith([box(1, 800, 1.009)]), 1)).toEqual([{ page: 1, y: 42 }]);
  });
});

// Helvetica-like items: size 10, 5 pt per character, baselines counted from the bottom.
const item = (str: string, x: number, baseline: number, size = 10) => ({
  str,
  transform: [size, 0, 0, size, x, 842 - baseline],
  width: str.length * size * 0.5,
  height: size,
});

describe("lineAt", () => {
  const items = [item("Hello", 50, 100), item("world", 80, 100), item("again", 105, 100), item(" ", 10, 100), item("Second", 50, 120)];

  it("joins the line's items, with a space only across a wide gap", () => {
    // "Hello" ends at 75, "world" starts 5 pt later (> 1.5): a space; "world" ends at 105, "again" touches it.
    const line = lineAt(items, 842, 52, 97);
    expect(line?.text).toBe("Hello worldagain");
    expect(line?.fraction).toBeCloseTo(0 / 16);
  });

  it("places the point along the chosen item", () => {
    const line = lineAt(items, 842, 90, 97)!;
    // "world" starts after "Hello " (6 characters); 10 of its 25 pt is 2 characters.
    expect(line.fraction).toBeCloseTo(8 / 16);
    expect(lineAt(items, 842, 200, 97)).toBeNull();
    // 2 pt of slack beyond the item's end clamps to its end.
    expect(lineAt(items, 842, 131, 97)!.fraction).toBeCloseTo(1);
  });

  it("picks the nearest line and none too far from any", () => {
    expect(lineAt(items, 842, 60, 118)?.text).toBe("Second");
    // 0.3 × size above the baseline is the line's middle; 8 pt (0.8 × size) beyond it is still the line.
    expect(lineAt(items, 842, 60, 89 + 0.01 - 0)?.text).toBe("Hello worldagain");
    expect(lineAt(items, 842, 60, 80)).toBeNull();
  });

  it("takes the item's height when the transform has no vertical scale", () => {
    const flat = [{ str: "Flat", transform: [1, 0, 0, 0, 50, 742], width: 20, height: 10 }];
    expect(lineAt(flat, 842, 55, 97)?.text).toBe("Flat");
  });
});

const CARET = (d: ReturnType<typeof doc>, pos: ReturnType<typeof textPositionIn>) => (pos ? positionPath(d.root, pos) : null);

describe("findTextPosition", () => {
  const html = `<w-paragraph>¦‸The quick brown fox¦</w-paragraph><w-paragraph>¦lazy   dog here¦</w-paragraph><w-paragraph>¦twice twice and once¦</w-paragraph><w-paragraph>¦twice¦</w-paragraph>`;

  it("finds the line in the block, the fraction along it", () => {
    const d = doc(html);
    const [first] = Array.from(d.root.children);
    const pos = findTextPosition(d.root, first, "quick brown", 0.5)!;
    expect(pos.node.data.slice(0, pos.offset)).toBe("\u200bThe quick ");
    const end = findTextPosition(d.root, first, "fox", 1)!;
    expect(end.node.data.slice(0, end.offset)).toBe("\u200bThe quick brown fox");
  });

  it("makes white space one and normalises the line", () => {
    const d = doc(html);
    const second = d.root.children[1];
    const pos = findTextPosition(d.root, second, " lazy \n dog ", 1)!;
    expect(pos.node.data.slice(0, pos.offset)).toBe("\u200blazy   dog");
    const d2 = doc(`<w-paragraph>¦‸ﬁne day¦</w-paragraph>`);
    expect(findTextPosition(d2.root, d2.root.children[0], "fine", 0)?.offset).toBe(1);
  });

  it("goes elsewhere only when the line is found there once, else to the block's start", () => {
    const d = doc(html);
    const [first, , third] = Array.from(d.root.children);
    const once = findTextPosition(d.root, first, "and once", 0)!;
    expect(once.node.parentNode).toBe(third);
    expect(once.node.data.slice(0, once.offset)).toBe("\u200btwice twice ");
    const twice = findTextPosition(d.root, first, "dog here twice", 0);
    expect(twice?.node.parentNode).toBe(d.root.children[1]);
    const ambiguous = findTextPosition(d.root, first, "twice", 0)!;
    expect(CARET(d, ambiguous)).toEqual(CARET(d, { node: first.firstChild as Text, offset: 1 }));
    expect(findTextPosition(d.root, third, null, 0.5)?.node).toBe(third.firstChild);
  });

  it("never puts the caret on the space between two text elements", () => {
    const d = doc(html);
    const first = d.root.children[0];
    // "fox lazy": the space is inserted between the blocks; k points at it.
    expect(textPositionIn(d.root, "fox lazy", 3 / 8)).toBeNull();
    expect(textPositionIn(d.root, "fox lazy", 0)?.node).toBe(first.firstChild);
  });
});

describe("the warnings shown", () => {
  const warning = (family: string, line: number, column: number): string => `warning: unknown font family: ${family}\n  at document.qrl:${line}:${column}`;
  const source = [
    '#set text(font: ("Times New Roman", "Times", "Liberation Serif",))',
    "#let face = (",
    '  "Courier New", "Courier",',
    '  "DejaVu Sans Mono")',
    "#show raw: set text(font: face)",
    '#set text(font: ("Georgia",))',
    '#set text(font: "Nowhere")',
    "#set text(font: elsewhere)",
    '#set text(font: ("Nowhere", "Neither"))',
  ].join("\n");

  it("leaves out the names of a font list that found a later family, written there or bound by name", () => {
    const all = [
      warning("times new roman", 1, 17),
      warning("times", 1, 17),
      warning("courier new", 5, 27),
      warning("courier", 5, 27),
      warning("georgia", 6, 17),
      warning("nowhere", 7, 17),
      warning("elsewhere sans", 8, 17),
      warning("nowhere", 9, 17),
      warning("neither", 9, 17),
      "warning: layout did not converge within 5 attempts",
    ];
    expect(shownWarnings(all, source)).toEqual([
      // A list none of whose families was found, a single family, a name bound nowhere in the source.
      warning("georgia", 6, 17),
      warning("nowhere", 7, 17),
      warning("elsewhere sans", 8, 17),
      warning("nowhere", 9, 17),
      warning("neither", 9, 17),
      "warning: layout did not converge within 5 attempts",
    ]);
  });

  it("takes the page's own font lists where the place is a list passed on", () => {
    const passed = ['#let Title(body, font: auto) = text(..(font: font), body)', '#Title(font: ("Times New Roman", "Times", "Liberation Serif",))[T]', "#text(font: face)[x]"].join("\n");
    const lists = [["Times New Roman", "Times", "Liberation Serif"], ["Georgia"]];
    const warnings = [warning("times new roman", 1, 37), warning("times", 1, 37), warning("georgia", 1, 37), warning("times", 3, 13)];
    // A name of a list of the page that found a family is left out; Georgia, alone in its list, is not.
    expect(shownWarnings(warnings, passed, lists)).toEqual([warning("georgia", 1, 37)]);
    // Without the page's lists, nothing tells: every warning stays.
    expect(shownWarnings(warnings, passed)).toEqual(warnings);
    // A single family written at the place is the user's own choice: it stays.
    expect(shownWarnings([warning("times", 1, 13)], `#text(font: "Times")[x]`, lists)).toEqual([warning("times", 1, 13)]);
  });

  it("keeps a font warning without a place in the document", () => {
    const outside = "warning: unknown font family: times\n  at @preview/look:lib.qrl:3:5";
    expect(shownWarnings([outside, "warning: unknown font family: times"], source)).toEqual([outside, "warning: unknown font family: times"]);
  });
});
