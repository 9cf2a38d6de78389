import { element, type ElementClass } from "../../editor/element";
import { icons } from "../../view/icons";
import { captionTitle, labelOf } from "../../output/quorel";
import { childOf, outputOf } from "./common";

/** What a template changes of the captioned figures (figures, diagrams, tables). */
export interface CaptionedOptions {
  /** The word before its number in references; "Figure" (a table's "Table") by default. */
  supplement?: string;
  /** The pattern of its number ("1" by default, "I" for roman numerals). */
  numbering?: string;
  /** Whether it has a caption-title part (written as `caption-title:`); true by default. */
  captionTitle?: boolean;
  /** Whether a figure can float to the top or the bottom of its page; true by default. */
  floatable?: boolean;
  /** Whether it is numbered and can be referenced (its label written); true by default. */
  referenceable?: boolean;
}

/** The figure; other templates change its supplement, its caption title and whether it floats. */
export function figureElement(options: CaptionedOptions = {}): ElementClass {
  const titled = options.captionTitle ?? true;
  const targeted = options.referenceable ?? true;
  return element("w-figure", {
    label: "Figure",
    schema: {
      content: "children",
      parts: [{ tag: "w-image", creatable: false }, ...(titled ? ["w-caption-title"] : []), "w-caption"],
      keepWhenEmpty: true,
      float: options.floatable ?? true,
    },
    icon: icons.figure,
    insert: { shortcut: "i", label: "Image", from: "image" },
    outline: true,
    ...(targeted ? { target: { supplement: options.supplement ?? "Figure", counter: "figure", numbering: options.numbering } } : {}),
    quorel: "Figure",
    output: (el) => {
      const title = titled ? captionTitle(childOf(el, "w-caption-title")) : "";
      const args = [outputOf(childOf(el, "w-image")), title].filter((a) => a !== "");
      return `#Figure(${args.join(", ")})[${outputOf(childOf(el, "w-caption"))}]${targeted ? labelOf(el) : ""}`;
    },
  });
}

export const Figure = figureElement();
