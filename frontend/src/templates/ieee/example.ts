// The paper's example: politeness in household robots, with a chart, a photograph and
// citations of the sample library.
import { EDGE } from "../../editor/text";

const t = (text: string): string => EDGE + text + EDGE;
const BR = "<w-line-break></w-line-break>";

export const example = [
  "<w-paper-head>",
  `<w-paper-title>${t("Please and Thank You: Politeness in Household Robots")}</w-paper-title>`,
  "<w-authors>",
  `<w-author>${EDGE}Mira Cogsworth${BR}Department of Domestic Machines${BR}College of Hearth and Home${BR}Kettleby, Northland${BR}mira@example.org${EDGE}</w-author>`,
  `<w-author>${EDGE}Tobias Sprocket${BR}Laboratory of Manners${BR}Institute of Gentle Engineering${BR}Brassford, Westmark${BR}tobias@example.org${EDGE}</w-author>`,
  `<w-author>${EDGE}Lena Whistle${BR}Household Robotics Group${BR}Polytechnic of the Valley${BR}Millbrook, Eastvale${BR}lena@example.org${EDGE}</w-author>`,
  "</w-authors>",
  `<w-abstract>${t("A robot that shares a house must ask, thank and apologise. We watched three household robots for a year and counted how often the people they served found them polite. Robots that said please were asked for help twice as often.")}</w-abstract>`,
  `<w-index-terms>${t("household robots, politeness, human-robot interaction")}</w-index-terms>`,
  "</w-paper-head>",
  `<w-section w-id="intro">${t("Introduction")}</w-section>`,
  `<w-paragraph>${EDGE}Household robots carry the shopping, water the plants and read aloud. Their manners matter as much as their skills<w-cite key="quill2021"></w-cite>: a robot that barges in is switched off.${EDGE}</w-paragraph>`,
  `<w-paragraph>${EDGE}Earlier studies counted errands <w-cite key="thornbury2019"></w-cite>; we count words. <w-ref to="method" form="full"></w-ref> describes the homes and the robots, and <w-ref to="results" form="full"></w-ref> what we found.${EDGE}</w-paragraph>`,
  `<w-section w-id="method">${t("Method")}</w-section>`,
  `<w-subsection>${t("The homes")}</w-subsection>`,
  `<w-paragraph>${t("Twelve homes took part, each with one robot of the family shown below.")}</w-paragraph>`,
  `<w-figure w-id="family"><w-image src="media/robots.jpg" width="90"></w-image><w-caption>${t("The three robots of the study.")}</w-caption></w-figure>`,
  `<w-subsection>${t("The score")}</w-subsection>`,
  `<w-paragraph>${t("For each day we counted the polite phrases p and the requests r, and scored the day by")}</w-paragraph>`,
  `<w-math-block w-id="score"><w-math-icon></w-math-icon>${t("s = p / (p + r)")}</w-math-block>`,
  `<w-paragraph>${EDGE}so that a robot that only asks scores 0. The mean of <w-ref to="score" form="number"></w-ref> over a month is its politeness.${EDGE}</w-paragraph>`,
  `<w-subsubsection>${t("Phrases counted")}</w-subsubsection>`,
  `<w-item-list><w-item>${t("please, thank you, excuse me;")}</w-item><w-item>${t("sorry, after you.")}</w-item></w-item-list>`,
  `<w-section w-id="results">${t("Results")}</w-section>`,
  `<w-paragraph>${EDGE}<w-ref to="scores" form="full"></w-ref> gives the scores and <w-ref to="chart" form="full"></w-ref> the requests for help over the year<w-cite key="ferncastle2022"></w-cite>.${EDGE}</w-paragraph>`,
  `<w-table header="" w-id="scores"><w-table-caption>${t("Politeness of the robots")}</w-table-caption>`,
  `<w-row><w-cell>${t("Robot")}</w-cell><w-cell>${t("Score")}</w-cell><w-cell>${t("Requests a day")}</w-cell></w-row>`,
  `<w-row><w-cell>${t("Orange")}</w-cell><w-cell>${t("0.61")}</w-cell><w-cell>${t("14")}</w-cell></w-row>`,
  `<w-row><w-cell>${t("Green")}</w-cell><w-cell>${t("0.48")}</w-cell><w-cell>${t("9")}</w-cell></w-row>`,
  `<w-row><w-cell>${t("Violet")}</w-cell><w-cell>${t("0.22")}</w-cell><w-cell>${t("6")}</w-cell></w-row>`,
  "</w-table>",
  `<w-figure w-id="chart"><w-image src="media/chart.svg" width="100"></w-image><w-caption>${t("Requests for help, month by month.")}</w-caption></w-figure>`,
  `<w-section>${t("Conclusion")}</w-section>`,
  `<w-paragraph>${t("A polite robot is asked for more: manners are part of its work.")}</w-paragraph>`,
  `<w-section>${t("Acknowledgment")}</w-section>`,
  `<w-paragraph>${t("We thank the twelve households, and their robots, for their patience.")}</w-paragraph>`,
  `<w-bibliography src="media/library.bib"></w-bibliography>`,
].join("");
