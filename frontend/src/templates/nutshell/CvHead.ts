import { element } from "../../editor/element";
import { icons } from "../../view/icons";
import { contentOrNone, showHead } from "../shared/output";
import { childOf, outputOf } from "../document/common";

export const CvHead = element("w-cv-head", {
  label: "CV head",
  schema: { content: "children", parts: ["w-cv-name", "w-cv-headline", "w-cv-contact"], keepWhenEmpty: true, first: true },
  icon: icons.title,
  outline: true,
  quorel: "CV",
  output: (el) =>
    showHead("CV", [
      ["name", `[${outputOf(childOf(el, "w-cv-name"))}]`],
      ["headline", contentOrNone(outputOf(childOf(el, "w-cv-headline")))],
      ["contact", `(${outputOf(childOf(el, "w-cv-contact"))})`],
    ]),
});
