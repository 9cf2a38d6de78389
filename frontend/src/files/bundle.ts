// The export bundle: the Quorel source with its media and fonts, the PDF, a
// Word copy, the document's HTML and a README saying how to rebuild the PDF.
import { strToU8, zipSync, type Zippable } from "fflate";
import { activeTemplate, loadedTemplate } from "../editor/registry";
import { mediaStore } from "../output/media";
import { currentOutput } from "../output/quorel";
import { compilePdf, documentSource } from "../output/source";
import { creditText } from "../templates/credits";
import { documentHtml } from "./saved";

/** Makes the Word copy of a document; the page installs the Word writer here. */
export type WordCopy = (root: Element) => Promise<Uint8Array>;

export interface BundleOptions {
  /** The Word writer; without one the README says that no Word copy could be made. */
  word?: WordCopy;
  /** Fetches a font or licence file of the template. */
  fetch?: (address: string) => Promise<Response>;
  /** Compiles the source to PDF with its media. */
  compile?: (source: string, media: ReadonlyMap<string, Uint8Array>) => Promise<Uint8Array>;
}

const messageOf = (error: unknown): string => (error instanceof Error ? error.message : String(error));
const code = (text: string): string => "`" + text + "`";

/** The bundle's name of a font file: the last path component, without a query, percent-escapes decoded. */
export function fontFileName(address: string, index: number): string {
  // A licence carried inline as a data address has no name of its own.
  if (/^data:/i.test(address)) return `license-${index + 1}.txt`;
  const path = address.split("?")[0].split("#")[0];
  const last = path.slice(path.lastIndexOf("/") + 1);
  let name: string;
  try {
    name = decodeURIComponent(last);
  } catch {
    name = last;
  }
  // A decoded name stays one file name inside fonts/.
  name = name.replace(/[/\\]/g, "_");
  return name === "" || name === "." || name === ".." ? `font-${index + 1}` : name;
}

/** The first family of each font of the template's font settings that the document uses, in list order. */
export function fontsToInstall(root: Element): string[] {
  const settings = loadedTemplate().fonts;
  if (!settings) return [];
  const named = new Set([root.getAttribute(settings.fontAttributes.title), root.getAttribute(settings.fontAttributes.text)]);
  const classes = new Set<string>();
  for (const span of Array.from(root.querySelectorAll("span"))) for (const c of Array.from(span.classList)) classes.add(c);
  return settings.fontList
    .filter((font) => named.has(font.id) || classes.has(`font-${font.id}`))
    .map((font) => font.families[0])
    .filter((family): family is string => family !== undefined);
}

/** The README of the bundle. */
export function exportReadme(
  base: string,
  root: Element,
  sourceName: string,
  withFonts: boolean,
  pdfFailure: string | undefined,
  wordFailure: string | undefined,
): string {
  const lines = [`# ${base}`, "", `Exported from Tarvel, with the ${loadedTemplate().name} template.`, ""];
  const credit = activeTemplate().credit ?? loadedTemplate().credit;
  if (credit) lines.push(...creditText(credit).split("\n"), "");
  const command = withFonts ? `quorel compile --font-path fonts ${sourceName}` : `quorel compile ${sourceName}`;
  let quorel =
    `- ${code("quorel/")}: the document in Quorel. To make the PDF, in that folder: ${code(command)} (Quorel 0.14 or later).` +
    " The packages it imports are downloaded by Quorel the first time.";
  if (withFonts) quorel += ` The fonts of the template are in ${code("fonts/")}, with their licenses.`;
  const install = fontsToInstall(root);
  if (install.length > 0) quorel += ` It uses these fonts, which must be installed: ${install.join(", ")}.`;
  lines.push(quorel);
  lines.push(pdfFailure === undefined ? `- ${code(base + ".pdf")}: the PDF.` : `- The PDF could not be made: ${pdfFailure}`);
  lines.push(
    wordFailure === undefined
      ? `- ${code(base + ".docx")}: the document in Word, a moderate copy: formulas as text, heading numbers as text, margin notes as footnotes; the tables of contents and of figures are fields that Word fills when they are updated.`
      : `- The Word document could not be made: ${wordFailure}`,
  );
  lines.push(`- ${code(base + ".html")}: the DOM of the document, as Tarvel saves it.`);
  lines.push("");
  return lines.join("\n") + "\n";
}

/** The bundle's bytes; fails only when the document cannot be written as Quorel at all. */
export async function exportBundle(root: Element, base: string, store = mediaStore, options: BundleOptions = {}): Promise<Uint8Array> {
  const source = documentSource(root);
  const output = currentOutput();
  const media = store.usedBy(root);
  const sourceName = base + (output.extension || ".qrl");
  const entries: Zippable = { [`quorel/${sourceName}`]: strToU8(source) };
  for (const [name, bytes] of media) entries[`quorel/${name}`] = bytes;

  const fetcher = options.fetch ?? ((address: string) => fetch(address));
  let withFonts = false;
  for (const [index, address] of (output.fonts ?? []).entries()) {
    try {
      const response = await fetcher(address);
      if (!response.ok) continue;
      entries[`quorel/fonts/${fontFileName(address, index)}`] = new Uint8Array(await response.arrayBuffer());
      withFonts = true;
    } catch {
      // A font that cannot be fetched is left out without a word.
    }
  }

  let pdf: Uint8Array | undefined;
  let pdfFailure: string | undefined;
  try {
    pdf = await (options.compile ?? compilePdf)(source, media);
  } catch (error) {
    pdfFailure = messageOf(error);
  }
  let word: Uint8Array | undefined;
  let wordFailure: string | undefined;
  try {
    if (!options.word) throw new Error("this build has no Word writer");
    word = await options.word(root);
  } catch (error) {
    wordFailure = messageOf(error);
  }
  if (pdf) entries[`${base}.pdf`] = pdf;
  if (word) entries[`${base}.docx`] = word;
  entries[`${base}.html`] = strToU8(documentHtml(root));
  entries["README.md"] = strToU8(exportReadme(base, root, sourceName, withFonts, pdfFailure, wordFailure));
  return zipSync(entries, { level: 6 });
}
