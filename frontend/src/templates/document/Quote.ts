import { element, type ElementClass } from "../../editor/element";
import { icons } from "../../view/icons";
import { inlineOutput } from "../../output/quorel";
import { inlineNodes } from "../../editor/text";
import { INLINE } from "./common";

/** The quote; other templates add conversion targets. */
export function quoteElement(extraConvert: readonly string[] = []): ElementClass {
  return element("w-quote", {
    label: "Quote",
    schema: { content: "text", inline: [...INLINE, "w-attribution"], align: true },
    icon: icons.quote,
    outline: true,
    convert: { to: ["w-paragraph", ...extraConvert] },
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
}

export const Quote = quoteElement();
