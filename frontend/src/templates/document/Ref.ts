import { element } from "../../editor/element";
import { icons } from "../../view/icons";
import { escapeQuorel, inlineOutput, quorelLabel } from "../../output/quorel";
import { referenceForm, referenceText, referenceTextWith, targetNumbers, targetOf } from "../../editor/ids";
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

// A reference's text depends on elements far from it (its target's number or
// title), so every reference of a root is redrawn after any change under that
// root. The numbers come from the root's children, their kinds and ids alone:
// they are counted again only when those changed, not for every key typed.
const watchedRoots = new WeakSet<Element>();

function changesNumbers(root: Element, record: MutationRecord): boolean {
  if (record.type === "childList") return record.target === root;
  // The root's own attributes (its look, say) may change how numbers are written.
  if (record.type !== "attributes") return false;
  return record.target === root || (record.attributeName === "w-id" && record.target.parentNode === root);
}

function watchRoot(root: Element): void {
  if (watchedRoots.has(root)) return;
  watchedRoots.add(root);
  let scheduled = false;
  let numbers: Map<Element, string> | null = null;
  new MutationObserver((records) => {
    if (numbers && records.some((record) => changesNumbers(root, record))) numbers = null;
    if (scheduled) return;
    scheduled = true;
    queueMicrotask(() => {
      scheduled = false;
      const refs = Array.from(root.querySelectorAll("w-ref"));
      if (refs.length === 0) return;
      numbers ??= targetNumbers(root);
      for (const ref of refs) (ref as Ref).draw?.(numbers);
    });
  }).observe(root, { subtree: true, childList: true, characterData: true, attributes: true });
}

export class Ref extends RefBase {
  connectedCallback(): void {
    this.draw();
    queueMicrotask(() => this.draw());
    watchRoot(documentRootOf(this));
  }

  /** `numbers`: the root's target numbers, when the caller has them. */
  draw(numbers: ReadonlyMap<Element, string> | null = null): void {
    chip(this, icons.reference, referenceTextWith(this, numbers) || "?");
  }
}
Object.defineProperty(Ref, "name", { value: "w-ref" });
