import { element } from "../../editor/element";
import { icons } from "../../view/icons";
import { escapeQuorel, inlineOutput, quorelLabel } from "../../output/quorel";
import { referenceForm, referenceText, targetOf } from "../../editor/ids";
import { outlineTitle } from "../../editor/outline";
import { classOf } from "../../editor/registry";
import { documentRootOf } from "../../editor/ids";
import { chip } from "../../view/chip";

const RefBase = element("w-ref", {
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

// A reference's text depends on elements far from it (its target's number), so
// every reference of a root is redrawn after any change under that root.
const watchedRoots = new WeakSet<Element>();

function watchRoot(root: Element): void {
  if (watchedRoots.has(root)) return;
  watchedRoots.add(root);
  let scheduled = false;
  new MutationObserver(() => {
    if (scheduled) return;
    scheduled = true;
    queueMicrotask(() => {
      scheduled = false;
      for (const ref of Array.from(root.querySelectorAll("w-ref"))) (ref as Ref).draw?.();
    });
  }).observe(root, { subtree: true, childList: true, characterData: true, attributes: true });
}

export class Ref extends RefBase {
  connectedCallback(): void {
    this.draw();
    queueMicrotask(() => this.draw());
    watchRoot(documentRootOf(this));
  }

  draw(): void {
    chip(this, icons.reference, referenceText(this) || "?");
  }
}
Object.defineProperty(Ref, "name", { value: "w-ref" });
