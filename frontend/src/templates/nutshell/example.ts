// The résumé's example: a household robot, retired after a long service.
import { EDGE } from "../../editor/text";

const t = (text: string): string => EDGE + text + EDGE;
const BR = "<w-line-break></w-line-break>";

const entry = (dates: string, title: string, place: string): string =>
  `<w-entry><w-entry-dates>${dates}</w-entry-dates><w-entry-title>${t(title)}</w-entry-title><w-entry-place>${t(place)}</w-entry-place></w-entry>`;

const items = (...lines: string[]): string => `<w-item-list>${lines.map((line) => `<w-item>${t(line)}</w-item>`).join("")}</w-item-list>`;

export const example = [
  "<w-cv-head>",
  `<w-cv-name>${t("R-7 “Tidy” Ferrobright")}</w-cv-name>`,
  `<w-cv-headline>${EDGE}Household robot, retired${BR}looking for a quiet garden to tend${EDGE}</w-cv-headline>`,
  `<w-cv-contact>${EDGE}Email: tidy@example.org${BR}Web: tidy.example.org${BR}Charger: the hall, by the stairs${EDGE}</w-cv-contact>`,
  "</w-cv-head>",
  `<w-quote>${t("Forty years of carrying, cleaning, watering and reading aloud in one family's house. Polite, patient and waterproof to one metre.")}</w-quote>`,
  `<w-section>${t("Work experience")}</w-section>`,
  entry(`${EDGE}1986 – 2026${BR}40 years${EDGE}`, "Household robot", "The Ferrobright family"),
  items("Carried the shopping, some 30 000 bags of it.", "Watered the plants twice a day, and the cat once by mistake.", "Read aloud every evening: 1 200 books, some of them twice."),
  entry(`${t("1984 – 1986")}`, "Test unit", "Gentle Engineering Works"),
  items("Climbed stairs until the stairs gave up.", "Learnt to say please in five languages."),
  `<w-section>${t("Core competencies")}</w-section>`,
  `<w-table header=""><w-table-caption>${t("Skills, by the family's marks")}</w-table-caption>`,
  `<w-row><w-cell>${t("Skill")}</w-cell><w-cell>${t("Mark")}</w-cell></w-row>`,
  `<w-row><w-cell>${t("Carrying")}</w-cell><w-cell>${t("excellent")}</w-cell></w-row>`,
  `<w-row><w-cell>${t("Gardening")}</w-cell><w-cell>${t("good")}</w-cell></w-row>`,
  `<w-row><w-cell>${t("Cooking")}</w-cell><w-cell>${t("improving")}</w-cell></w-row>`,
  "</w-table>",
  `<w-figure><w-image src="media/robot.jpg" width="40"></w-image><w-caption>${t("Tidy, on the last day of service.")}</w-caption></w-figure>`,
  `<w-section>${t("Languages")}</w-section>`,
  items("English, Spanish, German, French and Portuguese; beeps."),
].join("");
