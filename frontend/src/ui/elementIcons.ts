// The element icons: 20 × 20 pictures of a page on the desk. Each shows a white
// page on a blue tile, with dark bars for the element itself, light bars for
// the text around it and dark blue accents. Block elements sit on an upright
// page; the marks that stand inside a line of text use a wider, lower page; the
// margin note has a narrow page with its bars beside it.

const TILE = "#86b3e6";
const TILE_BORDER = "#a9a9a5";
const PAGE = "#ffffff";
const DARK = "#4a4a4a";
const LIGHT = "#b4b4b0";
const ACCENT = "#2d5d93";

type Page = "block" | "inline" | "narrow";

// The page's box on the tile for each shape: x, y, width, height.
const PAGES: Record<Page, readonly [number, number, number, number]> = {
  block: [4, 2, 12, 16],
  inline: [2, 5, 16, 10],
  narrow: [3, 2, 9, 16],
};

const num = (n: number): string => String(Math.round(n * 100) / 100);

/** A bar of text: a rounded rectangle in one of the tones. */
const bar = (x: number, y: number, w: number, fill: string, h = 1.5): string =>
  `<rect x="${num(x)}" y="${num(y)}" width="${num(w)}" height="${num(h)}" rx="${num(Math.min(h, w) / 2)}" fill="${fill}"/>`;

const dark = (x: number, y: number, w: number, h = 1.5): string => bar(x, y, w, DARK, h);
const light = (x: number, y: number, w: number, h = 1.5): string => bar(x, y, w, LIGHT, h);
const accent = (x: number, y: number, w: number, h = 1.5): string => bar(x, y, w, ACCENT, h);

const dot = (cx: number, cy: number, fill: string, r = 0.9): string =>
  `<circle cx="${num(cx)}" cy="${num(cy)}" r="${num(r)}" fill="${fill}"/>`;

const stroke = (d: string, colour: string, width = 1, extra = ""): string =>
  `<path d="${d}" fill="none" stroke="${colour}" stroke-width="${num(width)}" stroke-linecap="round" stroke-linejoin="round"${extra}/>`;

/** A small numeral drawn with strokes (1, 2 or 3), 2 wide and 3 high from its top-left corner. */
function numeral(n: 1 | 2 | 3, x: number, y: number, colour: string): string {
  const p = (dx: number, dy: number): string => `${num(x + dx)} ${num(y + dy)}`;
  const d =
    n === 1
      ? `M${p(0.4, 0.7)}L${p(1.2, 0)}V${num(y + 3)}`
      : n === 2
        ? `M${p(0, 0.6)}Q${p(1, -0.5)} ${p(1.8, 0.5)}Q${p(2, 1.3)} ${p(0, 3)}H${num(x + 2)}`
        : `M${p(0, 0.2)}H${num(x + 1.9)}L${p(0.8, 1.3)}Q${p(2.2, 1.3)} ${p(1.9, 2.4)}Q${p(1.3, 3.3)} ${p(0, 2.8)}`;
  return stroke(d, colour, 0.8);
}

function picture(page: Page, body: string, size = 20): string {
  const [x, y, w, h] = PAGES[page];
  return (
    `<svg xmlns="http://www.w3.org/2000/svg" width="${size}" height="${size}" viewBox="0 0 20 20">` +
    `<rect x="0.5" y="0.5" width="19" height="19" rx="3.5" fill="${TILE}" stroke="${TILE_BORDER}"/>` +
    `<rect x="${x}" y="${y}" width="${w}" height="${h}" rx="0.8" fill="${PAGE}"/>` +
    body +
    `</svg>`
  );
}

// Inside the upright page the text runs from x 6 to 14.
const L = 6;
const W = 8;

/** Three list rows whose markers are drawn by `marker`; `own` is the row that is the element (dark), or all. */
function listRows(marker: (i: number, y: number, colour: string) => string, own: number | "all"): string {
  let out = "";
  for (let i = 0; i < 3; i++) {
    const y = 4.5 + i * 4;
    const mine = own === "all" || own === i;
    const colour = mine ? DARK : LIGHT;
    out += marker(i, y, colour) + bar(L + 3, y, W - 3, colour);
    out += bar(L + 3, y + 2, W - 5, mine ? DARK : LIGHT, 1);
  }
  return out;
}

const bullet = (_i: number, y: number, colour: string): string => dot(L + 1, y + 0.75, colour);
const number = (i: number, y: number, colour: string): string => numeral((i + 1) as 1 | 2 | 3, L, y - 0.6, colour);

const DRAWINGS: Record<string, () => string> = {
  title: () => picture("block", dark(L, 4.5, W, 2.5) + light(L + 1.5, 8.5, W - 3, 1.2) + light(L, 12, W) + light(L, 14.5, W - 2)),
  section: () => picture("block", dark(L, 4.5, W - 2, 2) + light(L, 8.5, W) + light(L, 11, W) + light(L, 13.5, W - 2)),
  subsection: () =>
    picture("block", light(L, 4, W - 2, 1.8) + dark(L + 2, 7.5, W - 3, 2) + light(L + 2, 11, W - 2) + light(L + 2, 13.5, W - 3)),
  subsubsection: () =>
    picture(
      "block",
      light(L, 3.8, W - 2, 1.6) + light(L + 1.5, 6.6, W - 3, 1.6) + dark(L + 3, 9.6, W - 3.5, 2) + light(L + 3, 13, W - 3),
    ),
  subsubsubsection: () =>
    picture(
      "block",
      light(L, 3.6, W - 2, 1.4) +
        light(L + 1, 6, W - 3, 1.4) +
        light(L + 2, 8.4, W - 3.5, 1.4) +
        dark(L + 3, 11, W - 3.5, 2) +
        light(L + 3, 14.4, W - 3),
    ),
  paragraph: () =>
    picture("block", light(L, 4, W) + dark(L, 7, W) + dark(L, 9.5, W) + dark(L, 12, W - 3) + light(L, 15, W - 1)),
  verbatim: () =>
    picture(
      "block",
      light(L, 4, W) +
        `<rect x="${L - 0.5}" y="6.5" width="${W + 1}" height="7" rx="0.6" fill="#ececea"/>` +
        dark(L + 0.5, 7.5, 3.5, 1.2) +
        dark(L + 2, 9.5, 4.5, 1.2) +
        dark(L + 0.5, 11.5, 2.5, 1.2) +
        light(L, 15, W - 2),
    ),
  itemList: () => picture("block", listRows(bullet, "all")),
  enumerationList: () => picture("block", listRows(number, "all")),
  item: () => picture("block", listRows(bullet, 1)),
  enumerationItem: () => picture("block", listRows(number, 1)),
  descriptionList: () =>
    picture(
      "block",
      dark(L, 4.5, 3, 1.8) + dark(L + 3.8, 4.6, W - 3.8) + dark(L + 3.8, 6.8, W - 5, 1) +
        dark(L, 10, 3, 1.8) + dark(L + 3.8, 10.1, W - 3.8) + dark(L + 3.8, 12.3, W - 5, 1) +
        light(L, 15, W - 2),
    ),
  descriptionItem: () =>
    picture(
      "block",
      light(L, 4, 3, 1.6) + light(L + 3.8, 4.1, W - 3.8) +
        dark(L, 8, 3, 1.8) + dark(L + 3.8, 8.1, W - 3.8) + dark(L + 3.8, 10.3, W - 5, 1) +
        light(L, 13.5, 3, 1.6) + light(L + 3.8, 13.6, W - 3.8),
    ),
  math: () =>
    picture(
      "block",
      light(L, 4.5, W) +
        light(L, 8.5, 2.5) +
        stroke(`M${L + 3.3} 8.2l2 2.4M${L + 5.3} 8.2l-2 2.4`, ACCENT, 0.9) +
        accent(L + 5.8, 7.4, 0.9, 1.4) +
        light(L + 7, 8.5, 1) +
        light(L, 12.5, W) +
        light(L, 15, W - 3),
    ),
  mathMark: () =>
    picture(
      "inline",
      stroke("M8.2 7.5H5l2 2.5-2 2.5h3.2", ACCENT, 1) + stroke("M10 8.3l2.8 3.4M12.8 8.3l-2.8 3.4", DARK, 1) + accent(13.6, 7.3, 1, 1.6),
    ),
  mathBlock: () =>
    picture(
      "block",
      light(L, 4, W) + stroke(`M${L + 5.7} 7.5h-4.2l2.6 2.7-2.6 2.7h4.2`, ACCENT, 1.1) + dark(L + 6.2, 9.6, 1.8, 1.2) + light(L, 15, W - 2),
    ),
  footnote: () =>
    picture(
      "block",
      light(L, 4, W) + light(L, 6.5, W - 3) + numeral(1, L + 5.2, 5.4, ACCENT) + light(L, 11.8, 3, 0.8) + accent(L, 13.5, 1, 1.5) +
        dark(L + 1.6, 13.5, W - 1.6) + dark(L, 15.6, W - 2, 1.2),
    ),
  footnoteMark: () => picture("inline", dark(4.5, 10.5, 6.5) + numeral(1, 12.3, 6.8, ACCENT) + dark(4.5, 12.8, 4, 0.8)),
  marginnote: () =>
    picture(
      "narrow",
      light(4.5, 4, 6) + light(4.5, 6.5, 6) + light(4.5, 9, 6) + light(4.5, 11.5, 6) + light(4.5, 14, 4) +
        accent(13, 6.3, 0.9, 5.2) + dark(14.5, 6.5, 3) + dark(14.5, 9, 3) + dark(14.5, 11.2, 2, 1),
    ),
  tableOfContents: () =>
    picture(
      "block",
      dark(L, 4, 4.5) + accent(L + 7, 4, 1) +
        dark(L + 1.5, 7, 3.5) + accent(L + 7, 7, 1) +
        dark(L + 1.5, 10, 4) + accent(L + 7, 10, 1) +
        dark(L, 13, 5) + accent(L + 7, 13, 1) +
        stroke(`M${L + 5.2} 4.75h1M${L + 5.6} 7.75h0.8M${L + 6} 10.75h0.5`, LIGHT, 0.6, ' stroke-dasharray="0.4 0.6"'),
    ),
  tableOfFigures: () =>
    picture(
      "block",
      accent(L, 3.8, 2.4, 2) + dark(L + 3.2, 4, 3.5) + accent(L + 7.2, 4, 0.8) +
        accent(L, 7.8, 2.4, 2) + dark(L + 3.2, 8, 3) + accent(L + 7.2, 8, 0.8) +
        accent(L, 11.8, 2.4, 2) + dark(L + 3.2, 12, 3.5) + accent(L + 7.2, 12, 0.8) +
        light(L, 15.5, W - 2, 1),
    ),
  reference: () =>
    picture(
      "block",
      light(L, 4.5, W) + light(L, 8.5, 2.2) + `<rect x="${L + 2.8}" y="7.6" width="5.2" height="3.3" rx="1" fill="${ACCENT}"/>` +
        stroke(`M${L + 4} 9.25h2.6M${L + 5.6} 8.4l1 0.85-1 0.85`, PAGE, 0.7) + light(L, 12.5, W) + light(L, 15, W - 3),
    ),
  quorelMark: () =>
    picture(
      "inline",
      stroke("M6.5 7c-1.2 0-1.2 0.6-1.2 1.5s-0.2 1.5-1 1.5c0.8 0 1 0.6 1 1.5s0 1.5 1.2 1.5", ACCENT, 0.9) +
        dark(7.8, 9.2, 4.4) +
        stroke("M13.5 7c1.2 0 1.2 0.6 1.2 1.5s0.2 1.5 1 1.5c-0.8 0-1 0.6-1 1.5s0 1.5-1.2 1.5", ACCENT, 0.9),
    ),
  quorel: () =>
    picture(
      "block",
      light(L, 4.5, W) + light(L, 8.5, 1.6) +
        stroke(`M${L + 2.8} 7.6c-0.7 0-0.7 0.4-0.7 0.9s-0.1 0.8-0.6 0.8c0.5 0 0.6 0.3 0.6 0.8s0 0.9 0.7 0.9`, ACCENT, 0.7) +
        dark(L + 3.3, 8.6, 2.2, 1.2) +
        stroke(`M${L + 6} 7.6c0.7 0 0.7 0.4 0.7 0.9s0.1 0.8 0.6 0.8c-0.5 0-0.6 0.3-0.6 0.8s0 0.9-0.7 0.9`, ACCENT, 0.7) +
        light(L, 12.5, W) + light(L, 15, W - 3),
    ),
  quorelBlock: () =>
    picture(
      "block",
      light(L, 4, W) + `<rect x="${L - 0.5}" y="6.5" width="${W + 1}" height="7" rx="0.6" fill="#eae4f3"/>` +
        stroke(`M${L + 1.2} 7.5c-0.8 0-0.8 0.6-0.8 1.2s-0.1 1.3-0.6 1.3c0.5 0 0.6 0.6 0.6 1.3s0 1.2 0.8 1.2`, ACCENT, 0.7) +
        dark(L + 2, 8.2, 4, 1.2) + dark(L + 3, 10.3, 3.5, 1.2) + light(L, 15, W - 2),
    ),
  bibliography: () =>
    picture(
      "block",
      accent(L, 4, 1.5) + dark(L + 2.3, 4, W - 2.3) + light(L + 2.3, 6, W - 3.5, 1) +
        accent(L, 8.5, 1.5) + dark(L + 2.3, 8.5, W - 2.3) + light(L + 2.3, 10.5, W - 4, 1) +
        accent(L, 13, 1.5) + dark(L + 2.3, 13, W - 2.3) + light(L + 2.3, 15, W - 3, 1),
    ),
  citation: () =>
    picture(
      "block",
      light(L, 4.5, W) + light(L, 8.5, 2) + stroke(`M${L + 3} 7.6h-0.6v3.3h0.6M${L + 7.2} 7.6h0.6v3.3h-0.6`, ACCENT, 0.8) +
        dark(L + 3.6, 8.6, 2.8, 1.2) + light(L, 12.5, W) + light(L, 15, W - 3),
    ),
  inlineQuote: () =>
    picture(
      "block",
      light(L, 4.5, W) + light(L, 8.5, 1.4) + stroke(`M${L + 2} 7.6l-0.3 1M${L + 2.7} 7.6l-0.3 1`, ACCENT, 0.7) +
        dark(L + 3, 8.5, 2.8) + stroke(`M${L + 6.4} 8.6l0.3-1M${L + 7.1} 8.6l0.3-1`, ACCENT, 0.7) + light(L, 12.5, W) + light(L, 15, W - 3),
    ),
  attribution: () =>
    picture(
      "block",
      accent(L, 4, 0.9, 7) + light(L + 2, 4.2, W - 2) + light(L + 2, 6.7, W - 2) + light(L + 2, 9.2, W - 4) +
        accent(L + 2.5, 13.4, 1.5, 0.9) + dark(L + 4.5, 13, W - 4.5),
    ),
  quote: () =>
    picture(
      "block",
      light(L, 3.8, W) + accent(L + 1, 6.6, 0.9, 6.6) + dark(L + 2.8, 6.8, W - 3) + dark(L + 2.8, 9.3, W - 3) + dark(L + 2.8, 11.8, W - 4.5) +
        light(L, 15.2, W - 1),
    ),
  pageBreak: () =>
    picture(
      "block",
      light(L, 3.8, W) + light(L, 6.2, W - 3) + stroke(`M${L - 1} 10h${W + 2}`, DARK, 1.2, ' stroke-dasharray="1.6 1.2"') +
        light(L, 13, W) + light(L, 15.4, W - 2),
    ),
  rule: () => picture("block", light(L, 4, W) + light(L, 6.5, W - 2) + dark(L, 9.5, W, 1) + light(L, 12.5, W) + light(L, 15, W - 3)),
  emptyLine: () =>
    picture(
      "block",
      light(L, 3.8, W) + light(L, 6.2, W - 2) +
        `<rect x="${L + 0.4}" y="8.8" width="${W - 0.8}" height="2.6" rx="0.6" fill="none" stroke="${DARK}" stroke-width="0.7" stroke-dasharray="1 0.8"/>` +
        light(L, 13, W) + light(L, 15.4, W - 3),
    ),
  space: () =>
    picture(
      "block",
      light(L, 4.5, W) + light(L, 8.5, 2.4) + stroke(`M${L + 3} 8.6v1.6h2v-1.6`, DARK, 0.8) + light(L + 5.6, 8.5, 2.4) +
        light(L, 12.5, W) + light(L, 15, W - 3),
    ),
  diagram: () =>
    picture(
      "block",
      `<rect x="${L}" y="4" width="3.2" height="3.2" rx="0.6" fill="${ACCENT}"/>` +
        `<rect x="${L + 4.8}" y="9.4" width="3.2" height="3.2" rx="0.6" fill="${ACCENT}"/>` +
        stroke(`M${L + 1.6} 7.2v3.8h3.2`, DARK, 0.9) + light(L, 15, W - 2, 1.2),
    ),
  table: () =>
    picture(
      "block",
      `<rect x="${L}" y="4" width="${W}" height="2.2" fill="${ACCENT}"/>` +
        `<rect x="${L + 0.35}" y="4" width="${W - 0.7}" height="8.2" fill="none" stroke="${DARK}" stroke-width="0.7"/>` +
        stroke(`M${L} 8.8h${W}M${L + W / 2} 4v8.2`, DARK, 0.6) + light(L + 1, 14.4, W - 2, 1.2),
    ),
  figure: () =>
    picture(
      "block",
      `<rect x="${L}" y="3.8" width="${W}" height="8" rx="0.5" fill="${ACCENT}"/>` +
        `<path d="M${L} 11.8l2.8-3.6 2 2.3 1.3-1.4 1.9 2.7z" fill="${DARK}"/>` + dot(L + 6.2, 6, PAGE, 0.9) +
        light(L + 1, 14.4, W - 2, 1.2),
    ),
};

/** The names of the `document` template's icons, in the order they are listed. */
export const ELEMENT_ICON_NAMES: readonly string[] = [
  "title",
  "section",
  "subsection",
  "subsubsection",
  "subsubsubsection",
  "paragraph",
  "verbatim",
  "itemList",
  "enumerationList",
  "item",
  "enumerationItem",
  "descriptionList",
  "descriptionItem",
  "math",
  "mathMark",
  "mathBlock",
  "footnote",
  "footnoteMark",
  "marginnote",
  "tableOfContents",
  "tableOfFigures",
  "reference",
  "quorelMark",
  "quorel",
  "quorelBlock",
  "bibliography",
  "citation",
  "inlineQuote",
  "attribution",
  "quote",
  "pageBreak",
  "rule",
  "emptyLine",
  "space",
  "diagram",
  "table",
  "figure",
];

/** Every element icon as SVG text, 20 × 20. */
export const elementIcons: Readonly<Record<string, string>> = Object.fromEntries(
  ELEMENT_ICON_NAMES.map((name) => [name, DRAWINGS[name]()]),
);

const at18 = (svg: string): string => svg.replace('width="20" height="20"', 'width="18" height="18"');

/** The 18 × 18 marks the icon parts show inside the text. */
export const elementMarks: Readonly<Record<string, string>> = {
  footnote: at18(elementIcons.footnoteMark),
  math: at18(elementIcons.mathMark),
  quorel: at18(elementIcons.quorelMark),
  diagram: at18(elementIcons.diagram),
};

/** An icon as the address of an image. */
export function iconAddress(svg: string): string {
  return `data:image/svg+xml;charset=utf-8,${encodeURIComponent(svg)}`;
}
