import { element } from "../../editor/element";
import { plainText } from "../../editor/text";
import { quorelString } from "../../output/quorel";
import { icons } from "../../view/icons";
import { childOf } from "./common";

const fact = (el: Element, tag: string): string => {
  const part = childOf(el, tag);
  return quorelString(part ? plainText(part) : "");
};

/** How many the recipe serves and how long it takes: three plain texts. */
export const Facts = element("w-facts", {
  label: "Facts",
  schema: { content: "children", parts: ["w-serves", "w-prep-time", "w-cook-time"], keepWhenEmpty: true },
  icon: icons.descriptionList,
  outline: true,
  insert: { shortcut: "k", cursor: "first" },
  quorel: "Facts",
  output: (el) =>
    `#Facts(serves: ${fact(el, "w-serves")}, prep: ${fact(el, "w-prep-time")}, cook: ${fact(el, "w-cook-time")})`,
});
