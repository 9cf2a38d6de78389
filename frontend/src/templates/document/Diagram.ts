import { element } from "../../editor/element";
import { icons } from "../../view/icons";
import { captionTitle, labelOf, quorelString } from "../../output/quorel";
import { childOf, outputOf } from "./common";
import { diagramCode } from "./diagramCode";

export const Diagram = element("w-diagram", {
  label: "Diagram",
  schema: { content: "children", parts: ["w-diagram-source", "w-caption-title", "w-caption"] },
  icon: icons.diagram,
  insert: { shortcut: "g", cursor: "first" },
  outline: true,
  target: { supplement: "Figure", counter: "figure" },
  quorel: "Diagram",
  output: (el) => {
    const source = childOf(el, "w-diagram-source");
    const args = [quorelString(source ? diagramCode(source) : ""), captionTitle(childOf(el, "w-caption-title"))];
    return `#Diagram(${args.filter((a) => a !== "").join(", ")})[${outputOf(childOf(el, "w-caption"))}]${labelOf(el)}`;
  },
});
