import { element } from "../../editor/element";
import { icons } from "../../view/icons";
import { inlineOutput } from "../../output/quorel";

/** The name of a recipe: the heading of level 1, listed in the contents. */
export const Dish = element("w-dish", {
  label: "Recipe",
  schema: { content: "text", heading: 1 },
  icon: icons.section,
  shortcut: "1",
  outline: true,
  convert: { to: ["w-subsection", "w-paragraph"] },
  enter: { start: "insert-before", next: "w-facts" },
  word: { paragraph: "Heading1" },
  quorel: "Dish",
  output: (el) => `#Dish[${inlineOutput(el)}]`,
});
