import { element } from "../../editor/element";
import { icons } from "../../view/icons";
import { childOf, outputOf } from "./common";

export const DescriptionItem = element("w-description-item", {
  label: "Description",
  schema: {
    content: "children",
    parts: ["w-term", "w-description"],
    defaultContainer: "w-description-list",
    keepWhenEmpty: true,
  },
  icon: icons.descriptionItem,
  shortcut: "7",
  insert: { shortcut: "l", cursor: "first" },
  outline: true,
  convert: { to: ["w-paragraph", "w-item", "w-enumeration-item"] },
  output: (el) => `terms.item([${outputOf(childOf(el, "w-term"))}], [${outputOf(childOf(el, "w-description"))}])`,
});
