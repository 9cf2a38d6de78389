// What the document's elements need of its bibliography: the formatted lines of
// the bibliography and the short text of a citation. The bibliography reader
// provides them; until one is installed a document shows no lines and cites by key.
export interface BibliographySource {
  lines(root: Element): string[];
  /** Number of entries of the file a bibliography element names. */
  entryCount(bibliography: Element): number;
  citationText(cite: Element, numeric: boolean): string;
  /** The short citation of the cited entry ("Smith et al. 2020"), empty without one. */
  shortCitation(cite: Element): string;
}

let source: BibliographySource = {
  lines: () => [],
  entryCount: () => 0,
  citationText: (cite) => cite.getAttribute("key") ?? "",
  shortCitation: () => "",
};

export function setBibliographySource(next: BibliographySource): void {
  source = next;
}

export function bibliographyLines(root: Element): string[] {
  return source.lines(root);
}

export function citationText(cite: Element, numeric: boolean): string {
  return source.citationText(cite, numeric);
}

export function bibliographyEntryCount(bibliography: Element): number {
  return source.entryCount(bibliography);
}

export function shortCitationText(cite: Element): string {
  return source.shortCitation(cite);
}
