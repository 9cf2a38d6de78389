import { element } from "../../editor/element";
import { showHead } from "../shared/output";
import { childOf, outputOf } from "../document/common";
import { letterheadIcon } from "./icons";

/** The name, the sender's and the recipient's details: the head call of the letter. */
export const Letterhead = element("w-letterhead", {
  label: "Letterhead",
  schema: { content: "children", parts: ["w-name", "w-sender", "w-recipient"], keepWhenEmpty: true, first: true },
  icon: letterheadIcon,
  outline: true,
  quorel: "Letter",
  output: (el) =>
    showHead("Letter", [
      ["title", `[${outputOf(childOf(el, "w-name"))}]`],
      ["from-details", `[${outputOf(childOf(el, "w-sender"))}]`],
      ["to-details", `[${outputOf(childOf(el, "w-recipient"))}]`],
    ]),
});
