// Formats the comparison bibliography with the reference processor in each
// style and writes what it gives, for the citation formatter's comparison
// test to read:
//   node compare.mjs ITEMS.json OUTPUT.json
// ITEMS.json is the bibliography as CSL-JSON, written by the comparison test
// (CSL_REFERENCE_ITEMS=… csl-fixtures) from refs.bib, so that both
// processors read the same entries. OUTPUT.json maps each style to its
// citations (one per entry, in the entries' order) and its bibliography
// (the entries' markup in the style's order, with their keys).
import { readFileSync, writeFileSync, existsSync } from "node:fs";
import { createRequire } from "node:module";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const require = createRequire(import.meta.url);
const CSL = require("citeproc");
const here = dirname(fileURLToPath(import.meta.url));
const assets = join(here, "..", "..", "assets", "csl");

export const styles = [
  "american-psychological-association", "chicago-author-date",
  "institute-of-electrical-and-electronics-engineers", "modern-language-association",
  "harvard-cite-them-right", "nature", "vancouver", "american-chemical-society",
  "elsevier-harvard", "springer-basic-author-date",
];

const [itemsPath, outputPath] = process.argv.slice(2);
const items = JSON.parse(readFileSync(itemsPath, "utf8"));
const byId = new Map(items.map((item) => [item.id, item]));

function locale(lang) {
  const path = join(assets, "locales", `locales-${lang}.xml`);
  return readFileSync(existsSync(path) ? path : join(assets, "locales", "locales-en-US.xml"), "utf8");
}

const output = {};
for (const style of styles) {
  const xml = readFileSync(join(assets, "styles", `${style}.csl`), "utf8");
  const lang = /default-locale="([^"]+)"/.exec(xml)?.[1] ?? "en-US";
  const sys = { retrieveLocale: locale, retrieveItem: (id) => byId.get(id) };
  const engine = new CSL.Engine(sys, xml, lang, true);
  engine.updateItems(items.map((item) => item.id));
  const citations = items.map((item) => engine.makeCitationCluster([{ id: item.id }]));
  const [meta, entries] = engine.makeBibliography();
  const bibliography = entries.map((html, i) => ({
    key: meta.entry_ids[i][0],
    // The entry without its wrapper and the wrapper's own line breaks.
    html: html
      .replace(/^\s*<div class="csl-entry">(\n\s*)?/, "")
      .replace(/(\n\s*)?<\/div>\n?$/, ""),
  }));
  output[style] = { citations, bibliography };
}
writeFileSync(outputPath, JSON.stringify(output, null, 1) + "\n");
