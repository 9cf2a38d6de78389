// Documents and pictures the Word copy's tests write: the catalogue of the
// document template's blocks, and a small PNG with its decoder.
import { zlibSync } from "fflate";
import type { PictureDecoder } from "../../src/word/pictures";

const Z = "\u200b";
const t = (text: string): string => Z + text + Z;

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes: Uint8Array): number {
  let c = 0xffffffff;
  for (const b of bytes) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type: string, data: Uint8Array): Uint8Array {
  const out = new Uint8Array(12 + data.length);
  const view = new DataView(out.buffer);
  view.setUint32(0, data.length);
  out.set(new TextEncoder().encode(type), 4);
  out.set(data, 8);
  view.setUint32(8 + data.length, crc32(out.subarray(4, 8 + data.length)));
  return out;
}

/** A PNG of one colour (RGB). */
export function solidPng(width: number, height: number, rgb: [number, number, number] = [40, 90, 200]): Uint8Array {
  const header = new Uint8Array(13);
  const view = new DataView(header.buffer);
  view.setUint32(0, width);
  view.setUint32(4, height);
  header.set([8, 2, 0, 0, 0], 8);
  const raw = new Uint8Array(height * (1 + 3 * width));
  for (let y = 0; y < height; y++) for (let x = 0; x < width; x++) raw.set(rgb, y * (1 + 3 * width) + 1 + 3 * x);
  const parts = [new Uint8Array([137, 80, 78, 71, 13, 10, 26, 10]), chunk("IHDR", header), chunk("IDAT", zlibSync(raw)), chunk("IEND", new Uint8Array())];
  const out = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const p of parts) {
    out.set(p, at);
    at += p.length;
  }
  return out;
}

/** Decodes PNGs by their header; anything else does not decode. */
export const pngDecoder: PictureDecoder = async (bytes, type) => {
  const signature = [137, 80, 78, 71];
  if (type !== "image/png" || bytes.length < 24 || signature.some((b, i) => bytes[i] !== b)) return undefined;
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  return { width: view.getUint32(16), height: view.getUint32(20) };
};

/** Every block of the catalogue, with nested lists, notes, both tables of contents, a picture and a lined table. */
export function catalogueDocument(picture: string): string {
  return [
    `<w-title>${t("The catalogue")}</w-title>`,
    `<w-subtitle>${t("Every block once")}</w-subtitle>`,
    `<w-author>${t("Ann Author")}</w-author>`,
    `<w-date>${t("1 May 2026")}</w-date>`,
    "<w-table-of-contents></w-table-of-contents>",
    `<w-section w-id="intro">${t("Introduction")}</w-section>`,
    `<w-paragraph>${Z}Plain, <span class="bold">bold</span>, <span class="italic">italic</span>, ` +
      `<span class="link" href="https://example.org/tarvel">a link</span> with <span class="link" href="https://example.org/code"><span class="code">code</span></span>` +
      `, a note<w-footnote><w-footnote-icon></w-footnote-icon>${Z}The first note, with <span class="link" href="https://example.org/note">a link</span>.${Z}</w-footnote>` +
      ` and a margin note<w-marginnote>${t("The second note.")}</w-marginnote>.${Z}</w-paragraph>`,
    `<w-subsection>${t("Lists")}</w-subsection>`,
    `<w-item-list><w-item>${t("First point")}</w-item><w-item depth="2">${t("Nested point")}</w-item>` +
      `<w-item depth="3">${t("Deeper point")}</w-item><w-item>${t("Last point")}</w-item></w-item-list>`,
    `<w-enumeration-list><w-enumeration-item>${t("Step one")}</w-enumeration-item><w-enumeration-item depth="2">${t("Step one a")}</w-enumeration-item>` +
      `<w-enumeration-item>${t("Step two")}</w-enumeration-item></w-enumeration-list>`,
    `<w-description-list><w-description-item><w-term>${t("Term")}</w-term><w-description>${t("Its description")}</w-description></w-description-item></w-description-list>`,
    `<w-subsubsection>${t("Code and formulas")}</w-subsubsection>`,
    `<w-verbatim>${t("let x = 1\nlet y = 2")}</w-verbatim>`,
    `<w-quorel-block><w-quorel-icon></w-quorel-icon>${t("#lorem(5)")}</w-quorel-block>`,
    `<w-math-block><w-math-icon></w-math-icon>${t("a^2 + b^2 = c^2")}</w-math-block>`,
    `<w-subsubsubsection>${t("Quotes")}</w-subsubsubsection>`,
    `<w-quote>${Z}To be or not to be.<w-attribution>${t("Hamlet")}</w-attribution>${Z}</w-quote>`,
    `<w-figure><w-image src="${picture}" width="50"></w-image><w-caption-title>${t("Blue")}</w-caption-title><w-caption>${t("A blue picture.")}</w-caption></w-figure>`,
    `<w-table header="" widths="2 1 1"><w-caption-title>${t("")}</w-caption-title><w-table-caption>${t("A table.")}</w-table-caption>` +
      `<w-row><w-cell line-above="" line-below="">${t("Name")}</w-cell><w-cell colspan="2" line-above="" line-below="">${t("Values")}</w-cell></w-row>` +
      `<w-row><w-cell rowspan="2">${t("Tall")}</w-cell><w-cell>${t("1")}</w-cell><w-cell>${t("2")}</w-cell></w-row>` +
      `<w-row><w-cell>${t("3")}</w-cell><w-cell line-below="">${t("4")}</w-cell></w-row></w-table>`,
    `<w-section>${t("The end")}</w-section>`,
    `<w-paragraph align="center">${Z}See <w-ref to="intro"></w-ref>.${Z}</w-paragraph>`,
    "<w-empty-line></w-empty-line>",
    "<w-rule></w-rule>",
    "<w-page-break></w-page-break>",
    "<w-table-of-figures></w-table-of-figures>",
    `<w-paragraph>${t("After the break.")}</w-paragraph>`,
  ].join("");
}

/** A table long enough for two pages. */
export function longTable(rows = 70): string {
  const cells = Array.from({ length: rows }, (_, i) => `<w-row><w-cell>${t(`Row ${i + 1}`)}</w-cell><w-cell>${t(`Value ${i + 1}`)}</w-cell></w-row>`);
  return `<w-paragraph>${t("A long table follows.")}</w-paragraph><w-table header="">${cells.join("")}</w-table>`;
}
