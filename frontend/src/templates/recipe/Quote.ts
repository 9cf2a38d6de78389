import { element } from "../../editor/element";
import { icons } from "../../view/icons";
import { inlineOutput } from "../../output/quorel";
import { inlineNodes } from "../../editor/text";
import { TEXT_INLINE } from "./common";

export const Quote = element("w-quote", {
  label: "Quote",
  schema: { content: "text", inline: [...TEXT_INLINE, "w-attribution"], align: true },
  icon: icons.quote,
  outline: true,
  convert: { to: ["w-paragraph", "w-chef-tip"] },
  enter: { next: "w-paragraph" },
  word: { paragraph: "Quote" },
  quorel: "Quote",
  output: (el) => {
    const attributions = inlineNodes(el)
      .filter((n): n is Element => n.nodeType === 1 && (n as Element).localName === "w-attribution")
      .map((a) => inlineOutput(a))
      .filter((a) => a !== "");
    const args = attributions.length > 0 ? `(attribution: [${attributions.join(", ")}])` : "";
    return `#Quote${args}[${inlineOutput(el)}]`;
  },
});
