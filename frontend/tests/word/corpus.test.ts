// Word files written by another program: twenty OpenDocument texts made here
// (nested tables, pictures in cells, content controls, headings that start
// with numbers, fields, notes, lists) are turned into .docx files by
// LibreOffice, and every word python-docx reads in them must be in the
// document the Word reader makes of them.
import { execFileSync } from "node:child_process";
import { mkdtemp, readFile, readdir, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { strToU8, unzipSync, zipSync, type Zippable } from "fflate";
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { readWordDocument } from "../../src/import/word";
import { useDocumentTemplate } from "../unit/helpers";
import { solidPng } from "../unit/wordFixtures";

const has = (command: string): boolean => {
  try {
    execFileSync("sh", ["-c", `command -v ${command}`], { stdio: "ignore" });
    return true;
  } catch {
    return false;
  }
};
const OFFICE = ["soffice", "libreoffice"].find(has);
// The system's Python, which has Debian's python-docx.
const PYTHON = ["/usr/bin/python3", "python3"].find((p) => {
  try {
    execFileSync(p, ["-c", "import docx"], { stdio: "ignore" });
    return true;
  } catch {
    return false;
  }
});

const NS = [
  'xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"',
  'xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"',
  'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"',
  'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"',
  'xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"',
  'xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"',
  'xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"',
  'xmlns:xlink="http://www.w3.org/1999/xlink"',
  'xmlns:dc="http://purl.org/dc/elements/1.1/"',
  'xmlns:loext="urn:org:documentfoundation:names:experimental:office:xmlns:loext:1.0"',
].join(" ");

const SYLLABLES = ["ka", "lo", "mi", "ne", "su", "ta", "ri", "vo", "pe", "zu", "ba", "do", "fi", "gu", "ho", "je"];

/** Made-up words, distinct per document and place, so that a lost one is seen. */
function wordsOf(doc: number, place: number, count: number): string {
  return Array.from({ length: count }, (_, k) => {
    const n = doc * 997 + place * 31 + k * 7;
    return SYLLABLES[n % 16] + SYLLABLES[(n >> 4) % 16] + SYLLABLES[(n >> 8) % 16] + SYLLABLES[(doc + k) % 16];
  }).join(" ");
}

const p = (inner: string, style = "Standard"): string => `<text:p text:style-name="${style}">${inner}</text:p>`;
const h = (level: number, inner: string): string => `<text:h text:style-name="Heading_20_${level}" text:outline-level="${level}">${inner}</text:h>`;
const cell = (inner: string): string => `<table:table-cell office:value-type="string">${inner}</table:table-cell>`;
function table(name: string, rows: string[][]): string {
  const columns = Math.max(...rows.map((r) => r.length));
  return (
    `<table:table table:name="${name}"><table:table-column table:number-columns-repeated="${columns}"/>` +
    rows.map((r) => `<table:table-row>${r.map(cell).join("")}</table:table-row>`).join("") +
    "</table:table>"
  );
}
const picture = (n: number): string =>
  `<draw:frame draw:name="Picture${n}" text:anchor-type="as-char" svg:width="2cm" svg:height="1cm">` +
  `<draw:image xlink:href="Pictures/p${n}.png" xlink:type="simple" xlink:show="embed" xlink:actuate="onLoad"/></draw:frame>`;
const caption = (n: number, words: string): string =>
  p(`Figure <text:sequence text:ref-name="refFigure${n}" text:name="Figure" text:formula="ooow:Figure+1" style:num-format="1">${n}</text:sequence>: ${words}`, "Caption");

/** The body of document i: every one has headings and text; the others vary with i. */
function bodyOf(i: number): { body: string; pictures: number } {
  const w = (place: number, count = 4): string => wordsOf(i, place, count);
  const parts: string[] = [];
  let pictures = 0;
  if (i % 5 === 0) {
    parts.push(
      '<text:table-of-content text:name="Contents1"><text:table-of-content-source text:outline-level="3"/>' +
        `<text:index-body>${p(`${w(1, 2)}<text:tab/>1`, "Contents_20_1")}</text:index-body></text:table-of-content>`,
    );
  }
  parts.push(h(1, `${i + 1} ${w(1, 2)}`), p(`${w(2, 8)} <text:span text:style-name="Strong">${w(3, 2)}</text:span> ${w(4, 3)}.`));
  parts.push(h(2, i % 2 === 0 ? `20${10 + i} ${w(5, 2)}:` : `${i + 1}.2 ${w(5, 2)}`));
  if (i % 2 === 0) {
    const inner = table(`Inner${i}`, [[p(w(6, 2)), p(w(7, 2))], [p(w(8, 2)), p(w(9, 2))]]);
    parts.push(table(`Outer${i}`, [[p(w(10, 3)) + inner + p(w(11, 2)), p(w(12, 2))], [p(w(13, 2)), p(w(14, 2))]]));
  }
  if (i % 3 === 0) {
    pictures = 2;
    parts.push(table(`Pictures${i}`, [[p(`${w(15, 2)} ${picture(1)}`), p(picture(2))], [p(w(16, 2)), p(w(17, 2))]]));
  }
  if (i % 4 === 1) {
    parts.push(p(`${w(18, 2)} <loext:content-control>${w(19, 3)}</loext:content-control> ${w(20, 2)}`));
  }
  if (i % 5 === 2) {
    pictures = Math.max(pictures, 1);
    parts.push(p(picture(1)), caption(1, w(21, 3)));
    parts.push(
      p(`${w(22, 2)} <text:page-number text:select-page="current">1</text:page-number> <text:a xlink:type="simple" xlink:href="https://example.org/${i}">${w(23, 2)}</text:a>`),
    );
  }
  if (i % 4 === 3) {
    parts.push(
      `<text:list><text:list-item>${p(w(24, 3))}</text:list-item><text:list-item>${p(w(25, 3))}` +
        `<text:list><text:list-item>${p(w(26, 2))}</text:list-item></text:list></text:list-item></text:list>`,
    );
  }
  parts.push(
    p(
      `${w(27, 3)}<text:note text:id="n${i}" text:note-class="footnote"><text:note-citation>1</text:note-citation>` +
        `<text:note-body>${p(w(28, 3))}</text:note-body></text:note> ${w(29, 3)}`,
    ),
  );
  return { body: parts.join(""), pictures };
}

const STYLES =
  `<?xml version="1.0" encoding="UTF-8"?><office:document-styles ${NS} office:version="1.3"><office:styles>` +
  '<style:style style:name="Standard" style:family="paragraph"/>' +
  '<style:style style:name="Caption" style:family="paragraph" style:parent-style-name="Standard"/>' +
  [1, 2, 3].map((n) => `<style:style style:name="Heading_20_${n}" style:display-name="Heading ${n}" style:family="paragraph" style:default-outline-level="${n}"/>`).join("") +
  '<style:style style:name="Contents_20_1" style:display-name="Contents 1" style:family="paragraph"/>' +
  '<style:style style:name="Strong" style:family="text"><style:text-properties fo:font-weight="bold"/></style:style>' +
  "</office:styles></office:document-styles>";

/** The OpenDocument text of document i. */
function odt(i: number): Uint8Array {
  const { body, pictures } = bodyOf(i);
  const files: Zippable = {
    mimetype: [strToU8("application/vnd.oasis.opendocument.text"), { level: 0 }],
    "content.xml": strToU8(
      `<?xml version="1.0" encoding="UTF-8"?><office:document-content ${NS} office:version="1.3"><office:body><office:text>${body}</office:text></office:body></office:document-content>`,
    ),
    "styles.xml": strToU8(STYLES),
  };
  const entries = ['<manifest:file-entry manifest:full-path="/" manifest:media-type="application/vnd.oasis.opendocument.text"/>'];
  for (const name of ["content.xml", "styles.xml"]) entries.push(`<manifest:file-entry manifest:full-path="${name}" manifest:media-type="text/xml"/>`);
  for (let n = 1; n <= pictures; n++) {
    files[`Pictures/p${n}.png`] = solidPng(20 + n, 10, [10 * n, 120, 200]);
    entries.push(`<manifest:file-entry manifest:full-path="Pictures/p${n}.png" manifest:media-type="image/png"/>`);
  }
  files["META-INF/manifest.xml"] = strToU8(
    '<?xml version="1.0" encoding="UTF-8"?><manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" manifest:version="1.3">' +
      entries.join("") +
      "</manifest:manifest>",
  );
  return zipSync(files);
}

// The text python-docx reads: body paragraphs and tables, tables in cells included.
const READ_TEXT = `
import json, sys, docx
def table_text(table, out):
    for row in table.rows:
        for cell in row.cells:
            out.extend(p.text for p in cell.paragraphs)
            for inner in cell.tables:
                table_text(inner, out)
result = {}
for name in sys.argv[1:]:
    d = docx.Document(name)
    out = [p.text for p in d.paragraphs]
    for t in d.tables:
        table_text(t, out)
    result[name] = out
print(json.dumps(result))
`;

/** Words of letters only: numbers are what heading numbers and captions' labels are made of. */
const words = (text: string): string[] => text.match(/\p{L}+/gu) ?? [];
// What the template writes itself, and the reader therefore leaves out: the label of a numbered caption.
const LABELS = new Set(["Figure"]);
const COUNT = 20;

let folder: string;
beforeAll(async () => {
  folder = await mkdtemp(path.join(tmpdir(), "tarvel-word-corpus-"));
});
afterAll(async () => {
  await rm(folder, { recursive: true, force: true });
});

describe("Word files written by LibreOffice", () => {
  test.skipIf(!OFFICE || !PYTHON)("keep every word python-docx reads in them", async () => {
    const names = Array.from({ length: COUNT }, (_, i) => path.join(folder, `corpus-${String(i).padStart(2, "0")}.odt`));
    await Promise.all(names.map((name, i) => writeFile(name, odt(i))));
    const profile = path.join(folder, "profile");
    execFileSync(OFFICE as string, [`-env:UserInstallation=file://${profile}`, "--headless", "--convert-to", "docx:MS Word 2007 XML", "--outdir", folder, ...names], {
      stdio: "ignore",
    });
    const files = (await readdir(folder)).filter((f) => f.endsWith(".docx")).map((f) => path.join(folder, f)).sort();
    expect(files).toHaveLength(COUNT);
    const theirs = JSON.parse(execFileSync(PYTHON as string, ["-c", READ_TEXT, ...files], { encoding: "utf8", maxBuffer: 1 << 26 })) as Record<string, string[]>;
    useDocumentTemplate();
    let pictures = 0;
    for (const file of files) {
      const html = readWordDocument(unzipSync(await readFile(file)));
      const page = new DOMParser().parseFromString(`<body>${html}</body>`, "text/html");
      pictures += page.querySelectorAll("w-figure w-image").length;
      const texts: string[] = [];
      const walker = page.createTreeWalker(page.body, NodeFilter.SHOW_TEXT);
      for (let n = walker.nextNode(); n; n = walker.nextNode()) texts.push((n as Text).data);
      const ours = new Set(words(texts.join(" ")));
      const read = theirs[file].flatMap(words).filter((w) => !LABELS.has(w));
      expect(read.length, `python-docx reads words in ${file}`).toBeGreaterThan(10);
      expect(read.filter((w) => !ours.has(w)), `words of ${path.basename(file)} missing from the import`).toEqual([]);
    }
    // Two pictures in cells in each of 7 documents, and one captioned picture in each of 4.
    expect(pictures).toBe(2 * 7 + 4);
  });
});
