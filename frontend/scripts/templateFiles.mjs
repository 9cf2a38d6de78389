// The source files of each template folder under src/templates/, for the
// anatomy page's list: made when the page is bundled, so it is always current.
import { readdirSync } from "node:fs";
import path from "node:path";

export const TEMPLATE_FILES_MODULE = "tarvel:template-files";

function filesUnder(folder, prefix = "") {
  const out = [];
  for (const entry of readdirSync(folder, { withFileTypes: true })) {
    const name = prefix + entry.name;
    if (entry.isDirectory()) out.push(...filesUnder(path.join(folder, entry.name), name + "/"));
    else if (entry.isFile()) out.push(name);
  }
  return out;
}

/** The module's source: template folder name → its files' paths, sorted. */
export function templateFilesSource(frontend) {
  const templates = path.join(frontend, "src", "templates");
  const table = {};
  for (const entry of readdirSync(templates, { withFileTypes: true })) {
    if (entry.isDirectory()) table[entry.name] = filesUnder(path.join(templates, entry.name)).sort();
  }
  return `export default ${JSON.stringify(table)};`;
}
