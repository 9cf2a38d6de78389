// The résumé's new document, also drawn on its card.
import { EDGE } from "../../editor/text";

const t = (text: string): string => EDGE + text + EDGE;
const BR = "<w-line-break></w-line-break>";

const entry = (dates: string, title: string, place: string): string =>
  `<w-entry><w-entry-dates>${t(dates)}</w-entry-dates><w-entry-title>${t(title)}</w-entry-title><w-entry-place>${t(place)}</w-entry-place></w-entry>`;

const items = (...lines: string[]): string => `<w-item-list>${lines.map((line) => `<w-item>${t(line)}</w-item>`).join("")}</w-item-list>`;

export const nutshellDocument = [
  "<w-cv-head>",
  `<w-cv-name>${t("Rosa Marlowe")}</w-cv-name>`,
  `<w-cv-headline>${EDGE}Bookbinder and restorer${BR}of old and loved books${EDGE}</w-cv-headline>`,
  `<w-cv-contact>${EDGE}Email: rosa@example.org${BR}Phone: +00 123 456 789${BR}Web: rosa.example.org${EDGE}</w-cv-contact>`,
  "</w-cv-head>",
  `<w-quote>${t("Twenty years of mending books, boxes and maps, by hand and with care. Type your own summary here; every part above shows what it expects while it is empty.")}</w-quote>`,
  `<w-section>${t("Work experience")}</w-section>`,
  entry("2015 – now", "Head of the bindery", "City Library"),
  items("Restores two hundred books a year.", "Trains the apprentices of the bindery."),
  entry("2006 – 2015", "Bookbinder", "Marlowe & Daughters"),
  items("Bound editions of fine books by hand.", "Made boxes and cases for rare maps."),
  `<w-section>${t("Education")}</w-section>`,
  entry("2002 – 2006", "Apprenticeship in bookbinding", "Guild of Binders"),
  `<w-section>${t("Core competencies")}</w-section>`,
  items("Leather and cloth bindings; gold tooling.", "Paper repair and washing.", "Conservation of maps and prints."),
].join("");
