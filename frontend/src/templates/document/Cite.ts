import { element } from "../../editor/element";
import { icons } from "../../view/icons";
import { citationText } from "../../editor/bibliography";
import { documentRootOf } from "../../editor/ids";
import { numericCitations } from "../../output/settings";

export const Cite = element("w-cite", {
  label: "Citation",
  schema: { content: "none", keepWhenEmpty: true, attributes: ["key"] },
  citation: { attribute: "key" },
  icon: icons.citation,
  insert: { shortcut: "c", from: "entry" },
  word: { text: (el) => citationText(el, numericCitations(documentRootOf(el))) },
  output: (el) => {
    const key = (el.getAttribute("key") ?? "").replace(/[\\"]/g, (c) => "\\" + c);
    return `#cite(label("${key}"));`;
  },
});
