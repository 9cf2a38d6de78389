import { element } from "../../editor/element";
import { icons } from "../../view/icons";
import { listCall, itemDepth, elementOutput } from "../../output/quorel";
import { classOf } from "../../editor/registry";

export const ItemList = element("w-item-list", {
  label: "List",
  schema: { content: "children", children: ["w-item", "w-enumeration-item"], defaultChild: "w-item", mergeAdjacent: true },
  icon: icons.itemList,
  outline: true,
  convert: { to: ["w-enumeration-list"] },
  word: { list: "bullet" },
  quorel: "ItemList",
  output: (el) =>
    listCall(
      "ItemList",
      Array.from(el.children)
        .filter((item) => (classOf(item)?.maxDepth ?? 0) > 0 && itemDepth(item) === 1)
        .map(elementOutput),
    ),
});
