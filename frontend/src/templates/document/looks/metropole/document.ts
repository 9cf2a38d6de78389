// The look metropole's own document: its new document and the picture on its card.
import { EDGE } from "../../../../editor/text";

const t = (text: string): string => EDGE + text + EDGE;

export const metropoleDocument = [
  `<w-title>${t("The Swiss Grid")}</w-title>`,
  `<w-subtitle>${t("A report in the international typographic style")}</w-subtitle>`,
  `<w-author>${t("Studio Tarvel")}</w-author>`,
  `<w-date>${t("Spring")}</w-date>`,
  `<w-section>${t("Introduction")}</w-section>`,
  `<w-paragraph>${t("A report in this look opens with a bar of color, a title in capitals and a rule. Type a title: it replaces this one.")}</w-paragraph>`,
  `<w-subsection>${t("Why a grid")}</w-subsection>`,
  `<w-paragraph>${t("A grid gives every page the same measure, so that the reader finds the text where the eye expects it.")}</w-paragraph>`,
  `<w-section>${t("Writing and Structure")}</w-section>`,
  `<w-paragraph>${t("Each section begins on a new page; its title is set in a clean sans-serif without a number.")}</w-paragraph>`,
  "<w-item-list>",
  `<w-item>${t("one accent color, chosen in the settings;")}</w-item>`,
  `<w-item>${t("generous leading between the lines;")}</w-item>`,
  `<w-item>${t("headings that stand on their own.")}</w-item>`,
  "</w-item-list>",
  "<w-description-list>",
  `<w-description-item><w-term>${t("Grid")}</w-term><w-description>${t("the columns and margins every page shares.")}</w-description></w-description-item>`,
  `<w-description-item><w-term>${t("Leading")}</w-term><w-description>${t("the space between two lines of text.")}</w-description></w-description-item>`,
  "</w-description-list>",
  `<w-section>${t("A Voice")}</w-section>`,
  `<w-quote>${EDGE}Order is not the enemy of life; it is the frame in which it shows.<w-attribution>${t("A designer")}</w-attribution>${EDGE}</w-quote>`,
  `<w-table header=""><w-caption-title>${t("")}</w-caption-title><w-table-caption>${t("Swiss Cities by Population")}</w-table-caption>`,
  `<w-row><w-cell>${t("City")}</w-cell><w-cell>${t("Canton")}</w-cell><w-cell>${t("Population")}</w-cell></w-row>`,
  `<w-row><w-cell>${t("Zürich")}</w-cell><w-cell>${t("Zürich")}</w-cell><w-cell>${t("421,000")}</w-cell></w-row>`,
  `<w-row><w-cell>${t("Geneva")}</w-cell><w-cell>${t("Geneva")}</w-cell><w-cell>${t("203,000")}</w-cell></w-row>`,
  `<w-row><w-cell>${t("Basel")}</w-cell><w-cell>${t("Basel-Stadt")}</w-cell><w-cell>${t("173,000")}</w-cell></w-row>`,
  `<w-row><w-cell>${t("Lausanne")}</w-cell><w-cell>${t("Vaud")}</w-cell><w-cell>${t("139,000")}</w-cell></w-row>`,
  "</w-table>",
].join("");
