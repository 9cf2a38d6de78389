import { element } from "../../editor/element";
import { icons } from "../../view/icons";
import { quorelString } from "../../output/quorel";
import { plainText } from "../../editor/text";

export const QuorelBlock = element("w-quorel-block", {
  label: "Quorel block",
  schema: { content: "text", parts: ["w-quorel-icon"], preserveWhitespace: true, formats: [], blocks: false },
  collapsible: true,
  draws: true,
  code: true,
  icon: icons.quorelBlock,
  insert: { shortcut: "j" },
  outline: true,
  enter: { all: "newline", next: null },
  word: { paragraph: "QuorelCode" },
  quorel: "QuorelBlock",
  output: (el) => `#QuorelBlock(${quorelString(plainText(el))})`,
});
