import { element } from "../../editor/element";
import { inlineOutput } from "../../output/quorel";
import { icons } from "../../view/icons";

/** A heading inside the ingredients ("For the sauce"). */
export const IngredientGroup = element("w-ingredient-group", {
  label: "Ingredient group",
  schema: { content: "text", inline: [], defaultContainer: "w-ingredients", blocks: false },
  icon: icons.subsubsection,
  outline: true,
  insert: { shortcut: "g" },
  enter: { all: "nothing", next: "w-ingredient" },
  quorel: "Group",
  output: (el) => `Group[${inlineOutput(el)}]`,
});
