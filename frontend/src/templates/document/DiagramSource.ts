import { element } from "../../editor/element";
import { DIAGRAM_SNIPPETS } from "../../editor/snippets";
import { withHelpText } from "../../view/helpText";
import { pageColorOf, renderDiagram } from "../../view/drawings";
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
    snippets: DIAGRAM_SNIPPETS,
    // The diagram is drawn on the page colour, whatever colour the panel asks for.
    preview: (el) => renderDiagram(diagramCode(el), pageColorOf(el) ?? "#ffffff"),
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
