import { element } from "../../editor/element";
import { icons } from "../../view/icons";

export const TableOfFigures = element("w-table-of-figures", {
  label: "Table of figures",
  schema: { content: "none", keepWhenEmpty: true },
  icon: icons.tableOfFigures,
  insert: { shortcut: "v" },
  outline: true,
  word: { field: 'TOC \\h \\c "Figure"' },
  quorel: "TableOfFigures",
  output: () => "#TableOfFigures()",
});
