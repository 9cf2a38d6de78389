import { element } from "../../editor/element";
import { icons } from "../../view/icons";
import { contentOrNone, showHead } from "../shared/output";
import { childOf, outputOf } from "../document/common";

/** The title page: the head call of the novel. */
export const Cover = element("w-cover", {
  label: "Title page",
  schema: { content: "children", parts: ["w-cover-title", "w-cover-authors"], keepWhenEmpty: true, first: true },
  icon: icons.title,
  outline: true,
  quorel: "Novel",
  output: (el) =>
    showHead("Novel", [
      ["title", `[${outputOf(childOf(el, "w-cover-title"))}]`],
      ["author", contentOrNone(outputOf(childOf(el, "w-cover-authors")))],
    ]),
});
