// The source files of the template folders, listed when the page is bundled.
import table from "tarvel:template-files";

/** The files of `src/templates/<name>/`, as paths inside that folder. */
export function templateFiles(name: string): readonly string[] {
  return Object.hasOwn(table, name) ? table[name] : [];
}
