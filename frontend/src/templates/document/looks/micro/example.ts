// The example of the look micro: a manual for a family of robots, with notes, terms and
// captions in the margin.
import { EDGE } from "../../../../editor/text";

const t = (text: string): string => EDGE + text + EDGE;

export const example = [
  `<w-title>${t("Robots at Home")}</w-title>`,
  `<w-paragraph>${t("A short manual for the three robots of the house and their mascot.")}</w-paragraph>`,
  "<w-table-of-contents></w-table-of-contents>",
  `<w-section w-id="meet">${t("Meet the robots")}</w-section>`,
  `<w-paragraph>${EDGE}The oldest robot carries the shopping and waters the plants.<w-marginnote>${t("It was built from a kit.")}</w-marginnote>${EDGE}</w-paragraph>`,
  `<w-figure><w-image src="media/robot.jpg" width="60"></w-image><w-caption-title>${t("")}</w-caption-title><w-caption>${t("The oldest robot.")}</w-caption></w-figure>`,
  `<w-paragraph>${t("The two younger ones came later, each with a trade of its own.")}</w-paragraph>`,
  `<w-figure><w-image src="media/robots.jpg" width="80"></w-image><w-caption-title>${t("")}</w-caption-title><w-caption>${t("The whole family.")}</w-caption></w-figure>`,
  `<w-section>${t("Commands")}</w-section>`,
  "<w-description-list>",
  `<w-description-item><w-term>${t("fetch")}</w-term><w-description>${t("brings the thing named, when it can lift it.")}</w-description></w-description-item>`,
  `<w-description-item><w-term>${t("rest")}</w-term><w-description>${t("goes back to the charger.")}</w-description></w-description-item>`,
  "</w-description-list>",
  `<w-item-list><w-item>${t("speak clearly;")}</w-item><w-item>${t("one command at a time:")}<w-item-list><w-item>${t("wait for the lamp;")}</w-item></w-item-list></w-item></w-item-list>`,
  `<w-verbatim>${t("fetch cup; rest")}</w-verbatim>`,
  `<w-paragraph>${EDGE}The robots are introduced in <w-ref to="meet" form="full"></w-ref>; the mascot watches over them.${EDGE}</w-paragraph>`,
  `<w-figure><w-image src="media/tarvel.jpg" width="50"></w-image><w-caption-title>${t("")}</w-caption-title><w-caption>${t("The mascot with its notes.")}</w-caption></w-figure>`,
  `<w-table header=""><w-caption-title>${t("")}</w-caption-title><w-table-caption>${t("The robots and their trades")}</w-table-caption>`,
  `<w-row><w-cell>${t("Robot")}</w-cell><w-cell>${t("Trade")}</w-cell></w-row>`,
  `<w-row><w-cell>${t("Orange")}</w-cell><w-cell>${t("cooking")}</w-cell></w-row>`,
  `<w-row><w-cell>${t("Green")}</w-cell><w-cell>${t("gardening")}</w-cell></w-row>`,
  `<w-row><w-cell>${t("Violet")}</w-cell><w-cell>${t("reading aloud")}</w-cell></w-row>`,
  "</w-table>",
].join("");
