// The paper's new document, also drawn on its card: a short paper of two authors.
import { EDGE } from "../../editor/text";

const t = (text: string): string => EDGE + text + EDGE;
const BR = "<w-line-break></w-line-break>";

export const ieeeDocument = [
  "<w-paper-head>",
  `<w-paper-title>${t("A Typesetting System for Everyone")}</w-paper-title>`,
  "<w-authors>",
  `<w-author>${EDGE}Ada Quillfeather${BR}Department of Letters${BR}University of Inkwell${BR}Inkwell, Northland${BR}ada@example.org${EDGE}</w-author>`,
  `<w-author>${EDGE}Bram Ligature${BR}Typography Laboratory${BR}Institute of Printing${BR}Serifton, Westmark${BR}bram@example.org${EDGE}</w-author>`,
  "</w-authors>",
  `<w-abstract>${t("We describe a system that sets documents from their structure: the writer says what each piece of the text is, and a template decides how it looks. Type your own abstract here.")}</w-abstract>`,
  `<w-index-terms>${t("typesetting, structured documents, templates")}</w-index-terms>`,
  "</w-paper-head>",
  `<w-section w-id="intro">${t("Introduction")}</w-section>`,
  `<w-paragraph>${t("Type the title, the authors and the abstract above: each part shows what it expects while it is empty. A new author goes in with Ctrl+Enter and U.")}</w-paragraph>`,
  `<w-section>${t("The system")}</w-section>`,
  `<w-paragraph>${t("Every block of the text is one element; its template writes it as a call of the typesetting language.")}</w-paragraph>`,
  `<w-subsection>${t("Measuring the page")}</w-subsection>`,
  `<w-paragraph>${t("The width of a column follows from the page and its margins:")}</w-paragraph>`,
  `<w-math-block w-id="width"><w-math-icon></w-math-icon>${t("w = (W - 2m - g) / 2")}</w-math-block>`,
  `<w-paragraph>${EDGE}where the gutter g is 12 pt. Equation <w-ref to="width" form="number"></w-ref> gives a column of about 3.5 in on Letter paper; <w-ref to="sizes" form="full"></w-ref> lists the sizes of the text.${EDGE}</w-paragraph>`,
  `<w-table header="" w-id="sizes"><w-table-caption>${t("Sizes of the text")}</w-table-caption>`,
  `<w-row><w-cell>${t("Part")}</w-cell><w-cell>${t("Size")}</w-cell></w-row>`,
  `<w-row><w-cell>${t("Title")}</w-cell><w-cell>${t("24 pt")}</w-cell></w-row>`,
  `<w-row><w-cell>${t("Text")}</w-cell><w-cell>${t("10 pt")}</w-cell></w-row>`,
  `<w-row><w-cell>${t("Captions")}</w-cell><w-cell>${t("8 pt")}</w-cell></w-row>`,
  "</w-table>",
  `<w-section>${t("Conclusion")}</w-section>`,
  `<w-paragraph>${EDGE}A reference such as <w-ref to="intro" form="full"></w-ref> follows its section wherever it goes.${EDGE}</w-paragraph>`,
].join("");
