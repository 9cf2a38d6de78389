import { element } from "../../editor/element";
import { plainText } from "../../editor/text";
import { quorelString } from "../../output/quorel";
import { icons } from "../../view/icons";
import { childOf, outputOf } from "./common";

/** One ingredient: its quantity as typed (the preamble scales it) and its name. */
export const Ingredient = element("w-ingredient", {
  label: "Ingredient",
  schema: {
    content: "children",
    parts: ["w-amount", "w-ingredient-name"],
    defaultContainer: "w-ingredients",
    keepWhenEmpty: true,
  },
  icon: icons.item,
  outline: true,
  insert: { shortcut: "n", cursor: "first" },
  quorel: "Ingredient",
  output: (el) => {
    const amount = childOf(el, "w-amount");
    return `Ingredient(${quorelString(amount ? plainText(amount) : "")}, [${outputOf(childOf(el, "w-ingredient-name"))}])`;
  },
});
