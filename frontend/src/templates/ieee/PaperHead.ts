import { element } from "../../editor/element";
import { icons } from "../../view/icons";
import { contentOrNone, showHead } from "../shared/output";
import { childOf, outputOf } from "../document/common";

export const PaperHead = element("w-paper-head", {
  label: "Paper head",
  schema: {
    content: "children",
    parts: ["w-paper-title", "w-authors", "w-abstract", "w-index-terms"],
    keepWhenEmpty: true,
    first: true,
  },
  icon: icons.title,
  outline: true,
  quorel: "Paper",
  output: (el) =>
    showHead("Paper", [
      ["title", `[${outputOf(childOf(el, "w-paper-title"))}]`],
      ["authors", `(${outputOf(childOf(el, "w-authors"))})`],
      ["abstract", contentOrNone(outputOf(childOf(el, "w-abstract")))],
      ["index-terms", contentOrNone(outputOf(childOf(el, "w-index-terms")))],
    ]),
});
