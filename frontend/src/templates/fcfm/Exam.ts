import { element } from "../../editor/element";
import { icons } from "../../view/icons";
import { arrayOf, contentOrNone, nonBlankLines, showHead } from "../shared/output";
import { childOf, outputOf } from "../document/common";

/** The teaching team, one member a line: each line as content, a single one still an array. */
export function teamArray(text: string): string {
  return arrayOf(nonBlankLines(text).map((line) => `[${line}]`));
}

export const Exam = element("w-exam", {
  label: "Sheet head",
  schema: { content: "children", parts: ["w-exam-title", "w-exam-subtitle", "w-exam-team", "w-exam-course"], keepWhenEmpty: true, first: true },
  icon: icons.title,
  outline: true,
  quorel: "Exercises",
  output: (el) =>
    showHead("Exercises", [
      ["title", `[${outputOf(childOf(el, "w-exam-title"))}]`],
      ["subtitle", contentOrNone(outputOf(childOf(el, "w-exam-subtitle")))],
      ["team", teamArray(outputOf(childOf(el, "w-exam-team")))],
      ["course", contentOrNone(outputOf(childOf(el, "w-exam-course")))],
    ]),
});
