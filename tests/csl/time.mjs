// Times the reference CSL processor on a job the citation formatter's
// benchmark also runs: every item cited once, one citation each, then the
// bibliography. Prints {"ms": …, "citations": n, "entries": m}.
//   node time.mjs STYLE.csl LOCALE.xml ITEMS.json [REPEATS]
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";

const require = createRequire(import.meta.url);
const CSL = require("citeproc");

const [style, locale, itemsPath, repeatsArg] = process.argv.slice(2);
const styleXml = readFileSync(style, "utf8");
const localeXml = readFileSync(locale, "utf8");
const items = JSON.parse(readFileSync(itemsPath, "utf8"));
const byId = new Map(items.map((item) => [item.id, item]));
const repeats = Number(repeatsArg ?? 1);

const sys = {
  retrieveLocale: () => localeXml,
  retrieveItem: (id) => byId.get(id),
};

let best = Infinity;
let citations = 0;
let entries = 0;
for (let r = 0; r < repeats; r++) {
  const start = process.hrtime.bigint();
  const engine = new CSL.Engine(sys, styleXml, "en-US", true);
  engine.updateItems(items.map((item) => item.id));
  citations = 0;
  for (const item of items) {
    engine.makeCitationCluster([{ id: item.id }]);
    citations++;
  }
  const bibliography = engine.makeBibliography();
  entries = bibliography[1].length;
  const ms = Number(process.hrtime.bigint() - start) / 1e6;
  best = Math.min(best, ms);
}
console.log(JSON.stringify({ ms: best, citations, entries }));
