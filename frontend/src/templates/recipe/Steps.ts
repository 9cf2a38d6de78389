import { element } from "../../editor/element";
import { elementOutput, listCall } from "../../output/quorel";
import { classOf } from "../../editor/registry";
import { icons } from "../../view/icons";

/** The method: numbered steps; two lists typed one after the other become one. */
export const Steps = element("w-steps", {
  label: "Method",
  schema: { content: "children", children: ["w-step"], defaultChild: "w-step", mergeAdjacent: true },
  icon: icons.enumerationList,
  outline: true,
  quorel: "Steps",
  output: (el) => listCall("Steps", Array.from(el.children).filter((c) => classOf(c)).map(elementOutput)),
});
