// The Word copy opened by other programs: the .docx files of the new document,
// the catalogue and a two-page table are tested as zip archives (unzip) and
// XML (xmllint) and, where LibreOffice is installed, converted to PDF and read
// back with pdftotext and pdfimages.
import { execFileSync } from "node:child_process";
import { existsSync } from "node:fs";
import { mkdtemp, readdir, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { loadHtml } from "../../src/files/saved";
import { mediaStore } from "../../src/output/media";
import { newDocument } from "../../src/templates/document/document";
import { buildWordModel } from "../../src/word/model";
import { writeWordPackage } from "../../src/word/writer";
import { doc } from "../unit/commandHelpers";
import { catalogueDocument, longTable, pngDecoder, solidPng } from "../unit/wordFixtures";

const OFFICE = ["soffice", "libreoffice"].find((name) => {
  try {
    execFileSync("sh", ["-c", `command -v ${name}`], { stdio: "ignore" });
    return true;
  } catch {
    return false;
  }
});

let folder: string;
beforeAll(async () => {
  folder = await mkdtemp(path.join(tmpdir(), "tarvel-word-"));
});
afterAll(async () => {
  await rm(folder, { recursive: true, force: true });
});

const run = (command: string, args: string[]): string => execFileSync(command, args, { encoding: "utf8", maxBuffer: 1 << 26 });

/** Writes the Word copy of the document (as the editor holds it) and returns its path. */
async function written(name: string, html: string): Promise<string> {
  const d = doc("");
  loadHtml(d.editor, html);
  const file = path.join(folder, `${name}.docx`);
  await writeFile(file, await writeWordPackage(buildWordModel(d.root), pngDecoder));
  return file;
}

/** The PDF LibreOffice makes of the file, with a profile of its own. */
function converted(file: string): string {
  const profile = path.join(folder, "profile");
  run(OFFICE as string, [`-env:UserInstallation=file://${profile}`, "--headless", "--convert-to", "pdf", "--outdir", folder, file]);
  const pdf = file.replace(/\.docx$/, ".pdf");
  expect(existsSync(pdf), `${pdf} was made`).toBe(true);
  return pdf;
}

/** Each text appears in the PDF's text after the one before it. */
function expectInOrder(pdf: string, texts: readonly string[]): void {
  const text = run("pdftotext", [pdf, "-"]).replace(/\s+/g, " ");
  let at = 0;
  for (const wanted of texts) {
    const found = text.indexOf(wanted, at);
    expect(found, `"${wanted}" after position ${at} of: ${text}`).toBeGreaterThanOrEqual(0);
    at = found + wanted.length;
  }
}

const cases: [string, () => string, readonly string[]][] = [
  [
    "the new document",
    () => newDocument,
    ["My document", "1 How Tarvel works", "a section or a subsection", "a footnote", "pi r^2", "2 When it is written", "Section 1 stays right", "Like this one"],
  ],
  [
    "the catalogue",
    () => catalogueDocument(mediaStore.add(solidPng(120, 60), "image/png")),
    [
      "The catalogue", "Every block once", "Ann Author", "1 Introduction", "a link", "1.1 Lists", "First point", "Nested point", "Deeper point",
      "Step one", "Term", "Its description", "1.1.1 Code and formulas", "let x = 1", "let y = 2", "#lorem(5)", "a^2 + b^2 = c^2",
      "1.1.1.1 Quotes", "To be or not to be.", "\u2014 Hamlet", "Figure 1: Blue", "A blue picture.", "Table 1: A table.", "Name", "Values", "Tall",
      "2 The end", "See Section 1.", "After the break.",
    ],
  ],
  ["a two-page table", () => longTable(70), ["A long table follows.", "Row 1 ", "Row 35", "Row 70", "Value 70"]],
];

describe("the Word copy in other programs", () => {
  test.each(cases)("%s is a sound zip of well-formed XML parts", async (name, html) => {
    const file = await written(name.replaceAll(" ", "-"), html());
    run("unzip", ["-tq", file]);
    const parts = path.join(folder, `${name.replaceAll(" ", "-")}-parts`);
    run("unzip", ["-q", "-o", file, "-d", parts]);
    const xml = (await readdir(parts, { recursive: true })).filter((p) => /\.(xml|rels)$/.test(p));
    expect(xml.length).toBeGreaterThanOrEqual(8);
    run("xmllint", ["--noout", ...xml.map((p) => path.join(parts, p))]);
  });

  test.skipIf(!OFFICE).each(cases)("%s converts to PDF in LibreOffice with its texts in order", async (name, html, texts) => {
    const pdf = converted(await written(`office-${name.replaceAll(" ", "-")}`, html()));
    expectInOrder(pdf, texts);
    if (name === "the catalogue") expect(run("pdfimages", ["-list", pdf]).trim().split("\n").length).toBeGreaterThanOrEqual(3);
    if (name === "a two-page table") expect(Number(/Pages:\s+([0-9]+)/.exec(run("pdfinfo", [pdf]))?.[1])).toBeGreaterThanOrEqual(2);
  });
});
