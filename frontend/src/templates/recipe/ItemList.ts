import { element } from "../../editor/element";
import { icons } from "../../view/icons";
import { elementOutput, itemDepth, listCall } from "../../output/quorel";
import { classOf } from "../../editor/registry";

/** A bulleted list: the recipe's only kind of list besides its steps. */
export const ItemList = element("w-item-list", {
  label: "List",
  schema: { content: "children", children: ["w-item"], defaultChild: "w-item", mergeAdjacent: true },
  icon: icons.itemList,
  outline: true,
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
