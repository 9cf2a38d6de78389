import { element } from "../../editor/element";
import { icons } from "../../view/icons";
import { captionTitle, labelOf } from "../../output/quorel";
import { childOf, outputOf } from "./common";

export const Figure = element("w-figure", {
  label: "Figure",
  schema: {
    content: "children",
    parts: [{ tag: "w-image", creatable: false }, "w-caption-title", "w-caption"],
    keepWhenEmpty: true,
    float: true,
  },
  icon: icons.figure,
  insert: { shortcut: "i", label: "Image", from: "image" },
  outline: true,
  target: { supplement: "Figure", counter: "figure" },
  quorel: "Figure",
  output: (el) => {
    const args = [outputOf(childOf(el, "w-image")), captionTitle(childOf(el, "w-caption-title"))].filter((a) => a !== "");
    return `#Figure(${args.join(", ")})[${outputOf(childOf(el, "w-caption"))}]${labelOf(el)}`;
  },
});
