// The exercise sheet's example: problems of interstellar burrowing, with a drawing of a
// burrow and a chart.
import { EDGE } from "../../editor/text";

const t = (text: string): string => EDGE + text + EDGE;
const BR = "<w-line-break></w-line-break>";
const math = (formula: string): string => `<w-math><w-math-icon></w-math-icon>${t(formula)}</w-math>`;
const part = (html: string): string => `<w-enumeration-item>${EDGE}${html}${EDGE}</w-enumeration-item>`;

export const example = [
  "<w-exam>",
  `<w-exam-title>${t("Control 2")}</w-exam-title>`,
  `<w-exam-subtitle>${t("Excavación interestelar")}</w-exam-subtitle>`,
  `<w-exam-team>${EDGE}Profesor: Ignacio Lagos${BR}Auxiliares: Valentina Soto, Diego Araya${BR}Ayudante: Camila Rojas${EDGE}</w-exam-team>`,
  `<w-exam-course>${t("FI2001 Mecánica")}</w-exam-course>`,
  "</w-exam>",
  `<w-paragraph>${t("Tiempo: 3 horas. Justifique todas sus respuestas.")}</w-paragraph>`,
  `<w-section w-id="madriguera">${t("La madriguera")}</w-section>`,
  `<w-paragraph>${EDGE}Un erizo espacial cava una madriguera en un asteroide de radio ${math("R")} y densidad uniforme ${math("rho")}, como muestra la figura.${EDGE}</w-paragraph>`,
  `<w-figure><w-image src="media/burrow.svg" width="50"></w-image><w-caption>${t("La madriguera y sus cámaras.")}</w-caption></w-figure>`,
  `<w-paragraph>${EDGE}A una distancia ${math("r < R")} del centro, la gravedad es${EDGE}</w-paragraph>`,
  `<w-math-block><w-math-icon></w-math-icon>${t("g(r) = 4/3 pi G rho r")}</w-math-block>`,
  "<w-enumeration-list>",
  part("Muestre esta fórmula."),
  part(`Calcule el trabajo necesario para llevar un grano de masa ${math("m")} desde el centro hasta la superficie.`),
  part("¿Cuánto tarda un grano soltado en la superficie en llegar al centro?"),
  "</w-enumeration-list>",
  `<w-section w-id="ritmo">${t("El ritmo de excavación")}</w-section>`,
  `<w-paragraph>${t("El gráfico muestra los metros excavados cada mes del primer año.")}</w-paragraph>`,
  `<w-figure><w-image src="media/chart.svg" width="70"></w-image><w-caption>${t("Metros excavados por mes.")}</w-caption></w-figure>`,
  "<w-enumeration-list>",
  part("Estime el total excavado en el año."),
  part(`Si el ritmo crece como ${math("v_(n+1) = 1.1 v_n")}, ¿en qué mes se superan los 100 metros?`),
  "</w-enumeration-list>",
  `<w-section>${t("Las cámaras")}</w-section>`,
  `<w-paragraph>${EDGE}Con los resultados de <w-ref to="madriguera" form="number"></w-ref> y <w-ref to="ritmo" form="number"></w-ref>:${EDGE}</w-paragraph>`,
  "<w-enumeration-list>",
  part("Diseñe tres cámaras a profundidades distintas, de modo que el trabajo para subir un grano desde cada una sea el mismo."),
  "</w-enumeration-list>",
].join("");
