// The look micro's own document: its new document and the picture on its card.
import { EDGE } from "../../../../editor/text";

const t = (text: string): string => EDGE + text + EDGE;

export const microDocument = [
  `<w-title>${t("The micro template")}</w-title>`,
  `<w-paragraph>${EDGE}This is <span class="code">micro</span>, a look after the manual of a well-known package of typography: a narrow column of text beside a wide left margin, where the numbers, the notes and the captions go. Type a title: it replaces this one.${EDGE}</w-paragraph>`,
  "<w-table-of-contents></w-table-of-contents>",
  `<w-section w-id="typography">${t("Typography in the margin")}</w-section>`,
  `<w-paragraph>${EDGE}The numbers of the sections hang in the margin, so that the titles line up with the text.<w-marginnote>${t("A margin note stands beside the line that holds it.")}</w-marginnote> Notes of this kind stay in sight while you read.${EDGE}</w-paragraph>`,
  `<w-paragraph>${EDGE}Footnotes go to the foot of the page, with their numbers in the margin as well.<w-footnote collapsed=""><w-footnote-icon></w-footnote-icon>${t("Like this one.")}</w-footnote>${EDGE}</w-paragraph>`,
  `<w-quote>${EDGE}A page is read before it is looked at; it should be looked at before it is read.<w-attribution>${t("A typesetter")}</w-attribution>${EDGE}</w-quote>`,
  `<w-section>${t("Options")}</w-section>`,
  `<w-paragraph>${t("The settings choose the paper, the size of the text, the line spacing and the language. Two things are fixed by the look:")}</w-paragraph>`,
  "<w-description-list>",
  `<w-description-item><w-term>${t("margin")}</w-term><w-description>${t("the left margin is wide and holds what juts out of the text.")}</w-description></w-description-item>`,
  `<w-description-item><w-term>${t("headings")}</w-term><w-description>${t("set in a sans-serif, gray, with their numbers in the margin.")}</w-description></w-description-item>`,
  "</w-description-list>",
  `<w-verbatim>${t("margin: wide; headings: sans")}</w-verbatim>`,
  `<w-paragraph>${EDGE}Everything said in <w-ref to="typography" form="full"></w-ref> holds for the tables too:${EDGE}</w-paragraph>`,
  `<w-table header=""><w-caption-title>${t("")}</w-caption-title><w-table-caption>${t("The fonts of the template")}</w-table-caption>`,
  `<w-row><w-cell>${t("Text")}</w-cell><w-cell>${t("Font")}</w-cell></w-row>`,
  `<w-row><w-cell>${t("Body")}</w-cell><w-cell>${t("XCharter")}</w-cell></w-row>`,
  `<w-row><w-cell>${t("Headings")}</w-cell><w-cell>${t("Source Sans")}</w-cell></w-row>`,
  "</w-table>",
].join("");
