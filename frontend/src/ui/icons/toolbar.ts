// The toolbar's own pictures: 18 × 18 line drawings in the current colour.
const svg = (body: string): string =>
  `<svg xmlns="http://www.w3.org/2000/svg" width="18" height="18" viewBox="0 0 18 18" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true">${body}</svg>`;

const lines = (rows: readonly [number, number, number][]): string =>
  rows.map(([y, x1, x2]) => `<path d="M${x1} ${y}H${x2}"/>`).join("");

export type ToolbarIcon =
  | "undo"
  | "redo"
  | "alignLeft"
  | "alignCenter"
  | "alignRight"
  | "floatHere"
  | "floatTop"
  | "floatBottom"
  | "floatAuto"
  | "drawAll"
  | "link"
  | "convert";

export const toolbarIcons: Readonly<Record<ToolbarIcon, string>> = {
  undo: svg(`<path d="M6 4L2 8l4 4"/><path d="M2 8h9a5 5 0 0 1 0 10H8"/>`),
  redo: svg(`<path d="M12 4l4 4-4 4"/><path d="M16 8H7a5 5 0 0 0 0 10h3"/>`),
  alignLeft: svg(lines([[3, 2, 16], [7, 2, 11], [11, 2, 16], [15, 2, 11]])),
  alignCenter: svg(lines([[3, 2, 16], [7, 5, 13], [11, 2, 16], [15, 5, 13]])),
  alignRight: svg(lines([[3, 2, 16], [7, 7, 16], [11, 2, 16], [15, 7, 16]])),
  floatHere: svg(`${lines([[2, 2, 16], [16, 2, 16]])}<rect x="5" y="6" width="8" height="6" rx="1"/>`),
  floatTop: svg(`<rect x="4" y="2" width="10" height="6" rx="1"/>${lines([[12, 2, 16], [16, 2, 16]])}`),
  floatBottom: svg(`${lines([[2, 2, 16], [6, 2, 16]])}<rect x="4" y="10" width="10" height="6" rx="1"/>`),
  floatAuto: svg(`<rect x="2" y="6" width="8" height="6" rx="1"/><path d="M14 2v14M12 4l2-2 2 2M12 14l2 2 2-2"/>`),
  drawAll: svg(`<rect x="2" y="2" width="14" height="14" rx="2"/><path d="M12 5H6l3 4-3 4h6"/>`),
  link: svg(`<path d="M8 10a3 3 0 0 0 4 0l3-3a3 3 0 0 0-4-4l-1 1"/><path d="M10 8a3 3 0 0 0-4 0l-3 3a3 3 0 0 0 4 4l1-1"/>`),
  convert: svg(`<path d="M3 6h12l-3-3M15 12H3l3 3"/>`),
};
