// The shared icon map: 20 × 20 pictures of the elements, drawn in the text colour.
const svg = (body: string): string =>
  `<svg xmlns="http://www.w3.org/2000/svg" width="20" height="20" viewBox="0 0 20 20" fill="none" stroke="currentColor" stroke-width="1.5" stroke-linecap="round" stroke-linejoin="round">${body}</svg>`;

const letters = (text: string, size = 9): string =>
  `<text x="10" y="14" font-size="${size}" font-family="sans-serif" text-anchor="middle" fill="currentColor" stroke="none">${text}</text>`;

const lines = (ys: readonly number[], x1 = 4, x2 = 16): string =>
  ys.map((y) => `<path d="M${x1} ${y}H${x2}"/>`).join("");

export const icons: Readonly<Record<string, string>> = {
  title: svg(`<path d="M4 4h12M10 4v12"/>`),
  section: svg(letters("H1")),
  subsection: svg(letters("H2")),
  subsubsection: svg(letters("H3")),
  subsubsubsection: svg(letters("H4")),
  paragraph: svg(`<path d="M11 4v12M14 4v12M14 4H9a3 3 0 0 0 0 6h2"/>`),
  verbatim: svg(`<rect x="3" y="3" width="14" height="14" rx="2"/>${lines([8, 12], 6, 14)}`),
  mathBlock: svg(`<rect x="3" y="3" width="14" height="14" rx="2"/>${letters("∑", 10)}`),
  itemList: svg(`<circle cx="5" cy="6" r="1"/><circle cx="5" cy="10" r="1"/><circle cx="5" cy="14" r="1"/>${lines([6, 10, 14], 8)}`),
  enumerationList: svg(`${letters("1", 5).replace('x="10" y="14"', 'x="5" y="8"')}${lines([6, 10, 14], 8)}`),
  item: svg(`<circle cx="5" cy="10" r="1.5"/>${lines([10], 9)}`),
  enumerationItem: svg(`${letters("1.", 8).replace('x="10"', 'x="6"')}${lines([10], 10)}`),
  descriptionList: svg(`${lines([5, 11], 3, 10)}${lines([8, 14], 7)}`),
  descriptionItem: svg(`${lines([7], 3, 10)}${lines([12], 7)}`),
  figure: svg(`<rect x="3" y="4" width="14" height="12" rx="1"/><path d="M4 14l4-4 3 3 2-2 3 3"/><circle cx="13" cy="8" r="1"/>`),
  table: svg(`<rect x="3" y="4" width="14" height="12" rx="1"/><path d="M3 8h14M3 12h14M10 4v12"/>`),
  diagram: svg(`<rect x="2" y="7" width="6" height="6" rx="1"/><rect x="12" y="7" width="6" height="6" rx="1"/><path d="M8 10h4"/>`),
  quote: svg(`<path d="M5 8h3v4H5zM5 12c0 2 1 3 3 3M12 8h3v4h-3zM12 12c0 2 1 3 3 3"/>`),
  pageBreak: svg(`<path d="M3 10h3M8 10h4M14 10h3M6 4v3h8V4M6 16v-3h8v3"/>`),
  rule: svg(lines([10], 3, 17)),
  bibliography: svg(`<path d="M5 3h9a1 1 0 0 1 1 1v13H6a1 1 0 0 1-1-1z"/>${lines([7, 10], 8, 12)}`),
  quorelBlock: svg(`<rect x="3" y="3" width="14" height="14" rx="2"/>${letters("Q", 8)}`),
  emptyLine: svg(`<path d="M4 6h12M4 14h12" stroke-dasharray="2 2"/>`),
  tableOfContents: svg(`${lines([5, 10, 15], 3, 13)}<path d="M15 5h2M15 10h2M15 15h2"/>`),
  tableOfFigures: svg(`<rect x="3" y="4" width="5" height="4"/><rect x="3" y="12" width="5" height="4"/>${lines([6, 14], 10)}`),
  footnote: svg(`${letters("1", 8).replace('y="14"', 'y="9"')}${lines([15], 4, 16)}`),
  marginnote: svg(`<path d="M13 3v14"/>${lines([6, 10], 3, 10)}${lines([8], 15, 17)}`),
  reference: svg(`<path d="M8 12l4-4M7 9l-2 2a2.5 2.5 0 0 0 4 4l2-2M13 11l2-2a2.5 2.5 0 0 0-4-4L9 7"/>`),
  citation: svg(`<path d="M6 4H4v12h2M14 4h2v12h-2"/>${lines([10], 8, 12)}`),
  quorel: svg(letters("{Q}", 8)),
  space: svg(`<path d="M4 11v3h12v-3"/>`),
  math: svg(letters("x²", 10)),
  inlineQuote: svg(letters("“”", 12)),
  attribution: svg(`${lines([10], 4, 8)}${lines([10], 10, 16)}`),
};

/** The 18 × 18 marks of the icon parts. */
export const marks: Readonly<Record<string, string>> = {
  footnote: icons.footnote.replace(/width="20" height="20"/, 'width="18" height="18"'),
  math: icons.math.replace(/width="20" height="20"/, 'width="18" height="18"'),
  quorel: icons.quorel.replace(/width="20" height="20"/, 'width="18" height="18"'),
  diagram: icons.diagram.replace(/width="20" height="20"/, 'width="18" height="18"'),
};
