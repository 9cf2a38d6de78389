// The letterhead's icon, drawn like the element icons: a white page on a blue
// tile, the name as a large dark bar with the sender's lines at its right and
// the recipient's under it, the letter's text in light bars below.
const bar = (x: number, y: number, w: number, fill: string, h = 1.5): string =>
  `<rect x="${x}" y="${y}" width="${w}" height="${h}" rx="${Math.min(h, w) / 2}" fill="${fill}"/>`;

const DARK = "#4a4a4a";
const LIGHT = "#b4b4b0";
const ACCENT = "#2d5d93";

export const letterheadIcon =
  '<svg xmlns="http://www.w3.org/2000/svg" width="20" height="20" viewBox="0 0 20 20">' +
  '<rect x="0.5" y="0.5" width="19" height="19" rx="3.5" fill="#86b3e6" stroke="#a9a9a5"/>' +
  '<rect x="4" y="2" width="12" height="16" rx="0.8" fill="#ffffff"/>' +
  bar(5.5, 4, 4.5, DARK, 2.5) +
  bar(11.5, 4, 3, ACCENT, 1) +
  bar(11.5, 5.8, 3, ACCENT, 1) +
  bar(5.5, 8.5, 3.5, DARK, 1) +
  bar(5.5, 12, 9, LIGHT) +
  bar(5.5, 14.5, 7, LIGHT) +
  "</svg>";
