// The exercise sheet's new document, also drawn on its card.
import { EDGE } from "../../editor/text";

const t = (text: string): string => EDGE + text + EDGE;
const BR = "<w-line-break></w-line-break>";
const math = (formula: string): string => `<w-math><w-math-icon></w-math-icon>${t(formula)}</w-math>`;
const part = (html: string): string => `<w-enumeration-item>${EDGE}${html}${EDGE}</w-enumeration-item>`;

export const fcfmDocument = [
  "<w-exam>",
  `<w-exam-title>${t("Auxiliar 3")}</w-exam-title>`,
  `<w-exam-subtitle>${t("Sumatorias y recurrencias")}</w-exam-subtitle>`,
  `<w-exam-team>${EDGE}Profesora: Ana Fuentes${BR}Auxiliar: Tomás Riquelme${EDGE}</w-exam-team>`,
  `<w-exam-course>${t("MA1101 Introducción al Álgebra")}</w-exam-course>`,
  "</w-exam>",
  `<w-section w-id="sumas">${t("Sumatorias")}</w-section>`,
  `<w-paragraph>${t("Calcule, para todo n natural:")}</w-paragraph>`,
  "<w-enumeration-list>",
  part(math("sum_(k=1)^n k")),
  part(math("sum_(k=1)^n k^2")),
  part(math("sum_(k=1)^n 1/(k(k+1))")),
  "</w-enumeration-list>",
  `<w-section>${t("Recurrencias")}</w-section>`,
  `<w-paragraph>${EDGE}Sea ${math("a_0 = 1")} y ${math("a_(n+1) = 2 a_n + 1")}.${EDGE}</w-paragraph>`,
  "<w-enumeration-list>",
  part(`Calcule ${math("a_1, a_2, a_3")}.`),
  part(`Conjeture una fórmula para ${math("a_n")} y pruébela por inducción.`),
  part(`Use la fórmula de <w-ref to="sumas" form="number"></w-ref> para acotar ${math("sum_(k=0)^n a_k")}.`),
  "</w-enumeration-list>",
].join("");
