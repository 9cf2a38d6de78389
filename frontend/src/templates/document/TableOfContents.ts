import { element } from "../../editor/element";
import { icons } from "../../view/icons";

export const TableOfContents = element("w-table-of-contents", {
  label: "Table of contents",
  schema: { content: "none", keepWhenEmpty: true },
  icon: icons.tableOfContents,
  insert: { shortcut: "o" },
  outline: true,
  word: { field: 'TOC \\o "1-3" \\h' },
  quorel: "TableOfContents",
  output: () => "#TableOfContents()",
});
