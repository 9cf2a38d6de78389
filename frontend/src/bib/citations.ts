// The document's bibliography: its entries, the cited ones and their texts.
import type { BibliographySource } from "../editor/bibliography";
import { elementQuery } from "../editor/elementQueries";
import { documentRootOf } from "../editor/ids";
import { classOf, templateClasses } from "../editor/registry";
import { mediaStore } from "../output/media";
import { numericCitations } from "../output/settings";
import { parseBibtex, referenceLine, shortCitation, type BibEntry } from "./bibtex";

/** A file name is a BibTeX file when it ends in ".bib", in any case. */
export const isBibtexName = (name: string): boolean => name.toLowerCase().endsWith(".bib");

// A media path names its content, so an entry list never goes stale.
const cache = new Map<string, BibEntry[]>();

/** The entries of the BibTeX file at a media path; missing bytes give none (and are not cached). */
export function entriesAt(path: string): BibEntry[] {
  const known = cache.get(path);
  if (known) return known;
  const bytes = mediaStore.get(path);
  if (!bytes) return [];
  const entries = parseBibtex(new TextDecoder().decode(bytes));
  cache.set(path, entries);
  return entries;
}

function bibliographySource(el: Element): string | null {
  if (!classOf(el)?.attributes.includes("src")) return null;
  const src = el.getAttribute("src");
  return src !== null && isBibtexName(src) ? src : null;
}

/** The entries of the document's BibTeX file: that of the first element naming one. */
export function bibliographyEntries(root: Element): BibEntry[] {
  // Only classes with a source attribute can name one: their tags are looked up, not every element.
  const tags = templateClasses()
    .filter((cls) => cls.attributes.includes("src"))
    .map((cls) => `${cls.tag}[src]`);
  if (tags.length === 0) return [];
  const selector = tags.join(",");
  // The entries themselves are read each time: the file they come from may load meanwhile.
  for (const el of elementQuery(root, selector, () => Array.from(root.querySelectorAll(selector)))) {
    const src = bibliographySource(el);
    if (src !== null) return entriesAt(src);
  }
  return [];
}

function citations(root: Element): { el: Element; key: string }[] {
  const out: { el: Element; key: string }[] = [];
  for (const el of Array.from(root.querySelectorAll("*"))) {
    const attribute = classOf(el)?.cites;
    if (attribute) out.push({ el, key: el.getAttribute(attribute) ?? "" });
  }
  return out;
}

/** The cited entries in order of first citation, each once. */
export function citedEntries(root: Element): BibEntry[] {
  const entries = bibliographyEntries(root);
  const cited: BibEntry[] = [];
  for (const { key } of citations(root)) {
    const entry = entries.find((e) => e.key === key);
    if (entry && !cited.includes(entry)) cited.push(entry);
  }
  return cited;
}

function entryOf(cite: Element): BibEntry | undefined {
  const attribute = classOf(cite)?.cites;
  const key = attribute ? cite.getAttribute(attribute) : null;
  return bibliographyEntries(documentRootOf(cite)).find((e) => e.key === key);
}

/** The short citation of the cited entry, empty without one. */
export function citeShortText(cite: Element): string {
  const entry = entryOf(cite);
  return entry ? shortCitation(entry) : "";
}

/** "[n]" in numeric styles, else the short citation in parentheses; empty without an entry. */
export function citationText(cite: Element, numeric: boolean): string {
  const entry = entryOf(cite);
  if (!entry) return "";
  if (!numeric) return `(${shortCitation(entry)})`;
  return `[${citedEntries(documentRootOf(cite)).indexOf(entry) + 1}]`;
}

/** The reference lines of the cited entries: numbered in citation order, else sorted. */
export function bibliographyLines(bibliography: Element): string[] {
  const root = documentRootOf(bibliography);
  const cited = citedEntries(root);
  if (numericCitations(root)) return cited.map((entry, i) => `[${i + 1}] ${referenceLine(entry)}`);
  return cited.map(referenceLine).sort((a, b) => a.localeCompare(b));
}

/** The number of entries of the file a bibliography element names. */
export function entryCount(bibliography: Element): number {
  const src = bibliographySource(bibliography);
  return src !== null ? entriesAt(src).length : 0;
}

export const bibtexSource: BibliographySource = {
  lines: bibliographyLines,
  entryCount,
  citationText,
  shortCitation: citeShortText,
};
