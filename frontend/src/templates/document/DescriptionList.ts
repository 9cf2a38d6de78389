import { element } from "../../editor/element";
import { icons } from "../../view/icons";
import { listCall, elementOutput } from "../../output/quorel";

export const DescriptionList = element("w-description-list", {
  label: "Description list",
  schema: { content: "children", children: ["w-description-item"], defaultChild: "w-description-item", mergeAdjacent: true },
  icon: icons.descriptionList,
  outline: true,
  quorel: "DescriptionList",
  output: (el) => listCall("DescriptionList", Array.from(el.children).filter((c) => c.localName === "w-description-item").map(elementOutput)),
});
