import { element } from "../../editor/element";
import { icons } from "../../view/icons";
import { bibliographyLines } from "../../editor/bibliography";

export const Bibliography = element("w-bibliography", {
  label: "Bibliography",
  schema: {
    content: "none",
    keepWhenEmpty: true,
    unique: true,
    attributes: [{ name: "src", valid: (value) => value.toLowerCase().endsWith(".bib") }],
  },
  icon: icons.bibliography,
  insert: { shortcut: "b", from: "file", accept: ".bib" },
  outline: true,
  word: {
    paragraphs: (el) => [
      { style: "Heading1", text: "Bibliography" },
      ...bibliographyLines(el).map((text) => ({ style: "Normal", text })),
    ],
  },
  quorel: "Bibliography",
  output: (el) => `#Bibliography(${JSON.stringify(el.getAttribute("src") ?? "")})`,
});
