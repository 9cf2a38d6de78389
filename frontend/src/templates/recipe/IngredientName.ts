import { element } from "../../editor/element";
import { inlineOutput } from "../../output/quorel";
import { withHelpText } from "../../view/helpText";

export const IngredientName = withHelpText(
  element("w-ingredient-name", {
    label: "Ingredient name",
    schema: { content: "text", inline: ["w-footnote"], keepWhenEmpty: true, blocks: false },
    enter: { all: "nothing", next: "w-ingredient" },
    output: (el) => inlineOutput(el),
  }),
  "Ingredient",
);
