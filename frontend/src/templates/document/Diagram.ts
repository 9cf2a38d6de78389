import { element, type ElementClass } from "../../editor/element";
import { icons } from "../../view/icons";
import { captionTitle, labelOf, quorelString } from "../../output/quorel";
import { childOf, outputOf } from "./common";
import { diagramCode } from "./diagramCode";
import type { CaptionedOptions } from "./Figure";

/** The diagram; other templates change its supplement and its caption title. */
export function diagramElement(options: Omit<CaptionedOptions, "floatable"> = {}): ElementClass {
  const titled = options.captionTitle ?? true;
  return element("w-diagram", {
    label: "Diagram",
    schema: { content: "children", parts: ["w-diagram-source", ...(titled ? ["w-caption-title"] : []), "w-caption"] },
    icon: icons.diagram,
    insert: { shortcut: "g", cursor: "first" },
    outline: true,
    target: { supplement: options.supplement ?? "Figure", counter: "figure", numbering: options.numbering },
    quorel: "Diagram",
    output: (el) => {
      const source = childOf(el, "w-diagram-source");
      const title = titled ? captionTitle(childOf(el, "w-caption-title")) : "";
      const args = [quorelString(source ? diagramCode(source) : ""), title];
      return `#Diagram(${args.filter((a) => a !== "").join(", ")})[${outputOf(childOf(el, "w-caption"))}]${labelOf(el)}`;
    },
  });
}

export const Diagram = diagramElement();
