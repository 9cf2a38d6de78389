import { element } from "../../editor/element";
import { icons } from "../../view/icons";
import { quorelString } from "../../output/quorel";
import { plainText } from "../../editor/text";

export const Quorel = element("w-quorel", {
  label: "Quorel",
  schema: { content: "text", parts: ["w-quorel-icon"], formats: [], blocks: false },
  collapsible: true,
  draws: true,
  code: true,
  icon: icons.quorel,
  insert: { shortcut: "y" },
  enter: { all: "nothing", next: null },
  word: { run: { code: true } },
  quorel: "QuorelCode",
  output: (el) => `#QuorelCode(${quorelString(plainText(el))});`,
});
