import { element } from "../../editor/element";
import { elementOutput, listCall } from "../../output/quorel";
import { classOf } from "../../editor/registry";
import { icons } from "../../view/icons";

/** The ingredients' box; two lists typed one after the other become one. */
export const Ingredients = element("w-ingredients", {
  label: "Ingredients",
  schema: {
    content: "children",
    children: ["w-ingredient", "w-ingredient-group"],
    defaultChild: "w-ingredient",
    mergeAdjacent: true,
  },
  icon: icons.itemList,
  outline: true,
  quorel: "Ingredients",
  output: (el) => listCall("Ingredients", Array.from(el.children).filter((c) => classOf(c)).map(elementOutput)),
});
