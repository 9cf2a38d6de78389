// The example of the look metropole: a report of a cooking school, with one accent color.
import { EDGE } from "../../../../editor/text";

const t = (text: string): string => EDGE + text + EDGE;

export const example = [
  `<w-title>${t("The Kitchen Report")}</w-title>`,
  `<w-subtitle>${t("Three dishes of the cooking school")}</w-subtitle>`,
  `<w-author>${t("The Cooking School")}</w-author>`,
  `<w-date>${t("Winter term")}</w-date>`,
  `<w-section>${t("Soup")}</w-section>`,
  `<w-paragraph>${t("Every lesson of the term began with a soup: carrots, peas and a little lemon.")}</w-paragraph>`,
  `<w-figure><w-image src="media/soup.jpg" width="70"></w-image><w-caption-title>${t("")}</w-caption-title><w-caption>${t("Carrot soup.")}</w-caption></w-figure>`,
  `<w-section>${t("Pancakes")}</w-section>`,
  `<w-paragraph>${t("The second lesson was about batter: how thin it should be, and when to turn a pancake.")}</w-paragraph>`,
  `<w-enumeration-list><w-enumeration-item>${t("mix flour, eggs and milk;")}</w-enumeration-item><w-enumeration-item>${t("rest the batter;")}</w-enumeration-item><w-enumeration-item>${t("cook each side until golden.")}</w-enumeration-item></w-enumeration-list>`,
  `<w-figure><w-image src="media/pancakes.jpg" width="70"></w-image><w-caption-title>${t("")}</w-caption-title><w-caption>${t("A stack with syrup.")}</w-caption></w-figure>`,
  `<w-section>${t("Cake")}</w-section>`,
  `<w-paragraph>${t("The term ended with a cake for everyone who came to every lesson.")}</w-paragraph>`,
  `<w-figure><w-image src="media/cake.jpg" width="70"></w-image><w-caption-title>${t("")}</w-caption-title><w-caption>${t("The cake of the last lesson.")}</w-caption></w-figure>`,
  `<w-table header=""><w-caption-title>${t("")}</w-caption-title><w-table-caption>${t("Time in the kitchen")}</w-table-caption>`,
  `<w-row><w-cell>${t("Dish")}</w-cell><w-cell>${t("Minutes")}</w-cell></w-row>`,
  `<w-row><w-cell>${t("Soup")}</w-cell><w-cell>${t("40")}</w-cell></w-row>`,
  `<w-row><w-cell>${t("Pancakes")}</w-cell><w-cell>${t("30")}</w-cell></w-row>`,
  `<w-row><w-cell>${t("Cake")}</w-cell><w-cell>${t("90")}</w-cell></w-row>`,
  "</w-table>",
].join("");
