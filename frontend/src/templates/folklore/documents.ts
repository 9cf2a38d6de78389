// The novel's new document and the sample on its card: one short novel.
import { EDGE } from "../../editor/text";

const t = (text: string): string => EDGE + text + EDGE;

export const cover = (title: string, author: string): string =>
  `<w-cover><w-cover-title>${t(title)}</w-cover-title><w-cover-authors>${t(author)}</w-cover-authors></w-cover>`;
export const chapter = (title: string, id?: string): string =>
  `<w-section${id !== undefined ? ` w-id="${id}"` : ""}>${t(title)}</w-section>`;
export const paragraphs = (...texts: string[]): string => texts.map((text) => `<w-paragraph>${t(text)}</w-paragraph>`).join("");
export const notes = (text: string): string => `<w-author-notes>${t(text)}</w-author-notes>`;

export const newDocument = [
  cover("The Lighthouse Keeper's Daughter", "Jordan Ashby"),
  "<w-table-of-contents></w-table-of-contents>",
  chapter("The Storm"),
  paragraphs(
    "Type the title and the author on the title page above; each chapter begins on a page of its own, on the right, with its number in roman numerals.",
    "The wind had been rising since noon, and by evening the sea was white as far as anyone could see.",
  ),
  notes("A note to the reader, framed, between the chapters or wherever it belongs."),
  chapter("The Lamp"),
  paragraphs("She climbed the hundred steps with the oil can, as her father had done every night for thirty years."),
  "<w-rule></w-rule>",
  paragraphs("In the morning the boat was on the rocks, and the lamp was still burning."),
].join("");

export const sampleDocument = newDocument;
