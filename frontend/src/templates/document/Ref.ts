import { element } from "../../editor/element";
import { icons } from "../../view/icons";
import { escapeQuorel, inlineOutput, quorelLabel } from "../../output/quorel";
import { referenceForm, referenceText, targetOf } from "../../editor/ids";
import { outlineTitle } from "../../editor/outline";
import { classOf } from "../../editor/registry";

export const Ref = element("w-ref", {
  label: "Reference",
  schema: {
    content: "none",
    keepWhenEmpty: true,
    attributes: ["to", { name: "form", valid: (v) => ["full", "number", "title", "page"].includes(v) }],
  },
  reference: { attribute: "to" },
  icon: icons.reference,
  insert: { shortcut: "r", from: "target" },
  word: { text: (el) => referenceText(el) },
  output: (el) => {
    const target = targetOf(el);
    const id = target?.getAttribute("w-id");
    if (!target || !id) return "";
    const label = `<${quorelLabel(id)}>`;
    switch (referenceForm(el)) {
      case "number":
        return `#ref(${label}, supplement: none);`;
      case "title": {
        // Containers (figures, tables) have no inline text of their own: they show their title.
        const text = classOf(target)?.content === "text" ? inlineOutput(target) : escapeQuorel(outlineTitle(target));
        return `#link(${label})[${text}];`;
      }
      case "page":
        return `#ref(${label}, form: "page", supplement: none);`;
      default:
        return `#ref(${label});`;
    }
  },
});
