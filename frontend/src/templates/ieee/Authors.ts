import { element } from "../../editor/element";
import { blocksOutput } from "../../output/quorel";

/** The authors as the items of an array: each on a line of its own, the closing parenthesis under the name. */
export const Authors = element("w-authors", {
  label: "Authors",
  schema: { content: "children", children: ["w-author"], defaultChild: "w-author", keepWhenEmpty: true },
  output: (el) => {
    const authors = blocksOutput(el, ",\n    ");
    return authors === "" ? "" : `\n    ${authors},\n  `;
  },
});
