import { element } from "../../editor/element";
import { withHelpText } from "../../view/helpText";
import { DEFAULT_DIAGRAM, diagramCode, diagramSvgBytes } from "./diagramCode";

export const DiagramSource = withHelpText(
  element("w-diagram-source", {
    label: "Diagram code",
    schema: {
      content: "text",
      parts: ["w-diagram-icon"],
      keepWhenEmpty: true,
      preserveWhitespace: true,
      formats: [],
      blocks: false,
    },
    collapsible: true,
    draws: true,
    code: true,
    newText: DEFAULT_DIAGRAM,
    enter: { all: "newline", next: null },
    word: {
      picture: (el) => {
        const code = diagramCode(el);
        if (code.trim() === "") return undefined;
        return { name: "diagram.svg", type: "image/svg+xml", bytes: () => diagramSvgBytes(code) };
      },
    },
    // The diagram writes its source.
    output: () => "",
  }),
  "Diagram code (fletcher)",
);
