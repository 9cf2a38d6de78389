import { element } from "../../editor/element";
import { inlineOutput } from "../../output/quorel";
import { icons } from "../../view/icons";
import { withHelpText } from "../../view/helpText";
import { cutAtFirstLineBreak } from "../shared/output";

/** An author: the name on the first line, the details (department, organization, place, email) on the others. */
export const Author = withHelpText(
  element("w-author", {
    label: "Author",
    schema: { content: "text", inline: ["w-line-break"], defaultContainer: "w-authors", keepWhenEmpty: true },
    icon: icons.title,
    insert: { shortcut: "u", cursor: "first" },
    outline: true,
    enter: { all: "line-break", next: null },
    word: { paragraph: "Author" },
    output: (el) => {
      const [name, details] = cutAtFirstLineBreak(inlineOutput(el));
      return `(name: [${name}], details: [${details}])`;
    },
  }),
  "Name, then department, organization, place and email, a line each",
);
