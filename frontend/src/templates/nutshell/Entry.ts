import { element } from "../../editor/element";
import { icons } from "../../view/icons";
import { childOf, outputOf } from "../document/common";

/** An entry of the résumé: its dates in the margin, its title and its place on one line. */
export const Entry = element("w-entry", {
  label: "Entry",
  schema: { content: "children", parts: ["w-entry-dates", "w-entry-title", "w-entry-place"], keepWhenEmpty: true },
  icon: icons.subsubsection,
  insert: { shortcut: "k", cursor: "first" },
  outline: true,
  quorel: "Entry",
  output: (el) =>
    `#Entry(dates: [${outputOf(childOf(el, "w-entry-dates"))}], title: [${outputOf(childOf(el, "w-entry-title"))}], place: [${outputOf(childOf(el, "w-entry-place"))}])`,
});
