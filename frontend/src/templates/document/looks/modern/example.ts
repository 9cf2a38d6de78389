// The example of the look modern: a report on a rocket club, with figures whose captions
// stand in the margin.
import { EDGE } from "../../../../editor/text";

const t = (text: string): string => EDGE + text + EDGE;

export const example = [
  `<w-title>${t("The Rocket Club")}</w-title>`,
  `<w-subtitle>${t("A season of launches")}</w-subtitle>`,
  `<w-date>${t("Autumn")}</w-date>`,
  `<w-section>${t("Building")}</w-section>`,
  `<w-paragraph>${t("Every rocket of the club is built from card, glue and a small motor bought from a shop. The first ones did not fly far; the later ones did.")}</w-paragraph>`,
  `<w-figure><w-image src="media/rocket.jpg"></w-image><w-caption-title>${t("Our rocket")}</w-caption-title><w-caption>${t("On its way up, as drawn by a member.")}</w-caption></w-figure>`,
  `<w-subsection>${t("The fins")}</w-subsection>`,
  `<w-paragraph>${t("Three fins keep a rocket straight; four are easier to glue.")}</w-paragraph>`,
  `<w-section>${t("Launching")}</w-section>`,
  `<w-paragraph>${t("Launches take place in a field, at dusk, with a count from ten.")}</w-paragraph>`,
  `<w-figure><w-image src="media/launch.jpg" width="80"></w-image><w-caption-title>${t("Launch")}</w-caption-title><w-caption>${t("The pad and its tower.")}</w-caption></w-figure>`,
  `<w-table header=""><w-caption-title>${t("")}</w-caption-title><w-table-caption>${t("Heights reached")}</w-table-caption>`,
  `<w-row><w-cell>${t("Rocket")}</w-cell><w-cell>${t("Height")}</w-cell></w-row>`,
  `<w-row><w-cell>${t("Comet")}</w-cell><w-cell>${t("40 m")}</w-cell></w-row>`,
  `<w-row><w-cell>${t("Swift")}</w-cell><w-cell>${t("95 m")}</w-cell></w-row>`,
  "</w-table>",
  `<w-section>${t("Dreaming")}</w-section>`,
  `<w-paragraph>${t("One day, the members say, a rocket of the club will look at a planet from close by.")}</w-paragraph>`,
  `<w-figure><w-image src="media/planet.jpg" width="60"></w-image><w-caption-title>${t("")}</w-caption-title><w-caption>${t("A ringed planet.")}</w-caption></w-figure>`,
  "<w-table-of-figures></w-table-of-figures>",
].join("");
