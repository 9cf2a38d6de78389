import { element } from "../../editor/element";
import { icons } from "../../view/icons";
import { listCall, itemDepth, elementOutput } from "../../output/quorel";
import { classOf } from "../../editor/registry";

export const EnumerationList = element("w-enumeration-list", {
  label: "Numbered list",
  schema: { content: "children", children: ["w-enumeration-item", "w-item"], defaultChild: "w-enumeration-item", mergeAdjacent: true },
  icon: icons.enumerationList,
  outline: true,
  convert: { to: ["w-item-list"] },
  word: { list: "number" },
  quorel: "EnumerationList",
  output: (el) =>
    listCall(
      "EnumerationList",
      Array.from(el.children)
        .filter((item) => (classOf(item)?.maxDepth ?? 0) > 0 && itemDepth(item) === 1)
        .map(elementOutput),
    ),
});
