import { element } from "../../editor/element";
import { icons } from "../../view/icons";
import { inlineOutput, quorelString } from "../../output/quorel";
import { plainText } from "../../editor/text";
import { withHelpText } from "../../view/helpText";

// Enter makes a new line inside: the help says how to get out.
export const Verbatim = withHelpText(element("w-verbatim", {
  label: "Verbatim",
  schema: {
    content: "text",
    preserveWhitespace: true,
    formats: ["bold", "italic", "underline", "strike", "highlight", "color"],
    blocks: false,
  },
  icon: icons.verbatim,
  shortcut: "4",
  outline: true,
  convert: { to: ["w-paragraph"] },
  enter: { all: "newline", next: null },
  word: { paragraph: "Code" },
  quorel: "Verbatim",
  output: (el) => {
    if (!el.querySelector("span")) return `#Verbatim(${quorelString(plainText(el))})`;
    return `#Verbatim([${inlineOutput(el, (run) => `#raw(${quorelString(run)})`)}])`;
  },
}), "Verbatim: Enter on an empty last line leaves it");
