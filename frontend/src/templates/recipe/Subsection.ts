import { element } from "../../editor/element";
import { icons } from "../../view/icons";
import { inlineOutput } from "../../output/quorel";

/** A section of a recipe ("For the sauce"): unnumbered and never a reference target. */
export const Subsection = element("w-subsection", {
  label: "Section",
  schema: { content: "text", heading: 2 },
  icon: icons.subsection,
  shortcut: "2",
  outline: true,
  convert: { to: ["w-dish", "w-paragraph"] },
  enter: { start: "insert-before", next: "w-paragraph" },
  word: { paragraph: "Heading2" },
  quorel: "Subsection",
  output: (el) => `#Subsection[${inlineOutput(el)}]`,
});
