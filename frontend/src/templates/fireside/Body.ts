import { element } from "../../editor/element";
import { blocksOutput } from "../../output/quorel";
import { settingsAttributes } from "../../output/settings";
import { parameters } from "./parameters";

/** The letter: its letterhead, paragraphs and lists; no font settings, so no font line. */
export const Body = element("w-body", {
  label: "Letter",
  schema: {
    content: "children",
    defaultChild: "w-paragraph",
    children: ["w-letterhead", "w-paragraph", "w-item-list", "w-enumeration-list"],
    attributes: settingsAttributes([parameters]),
  },
  output: (el) => blocksOutput(el, "\n\n"),
});
