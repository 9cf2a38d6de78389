// Shared by the format, conversion and table tests.
export { doc, violations, type Doc } from "./commandHelpers";

/** The root's markup with every element's attributes sorted: undo may put an attribute back in another place. */
export function canonical(root: Element): string {
  const copy = root.cloneNode(true) as Element;
  for (const el of [copy, ...Array.from(copy.querySelectorAll("*"))]) {
    const attributes = Array.from(el.attributes)
      .map((a) => [a.name, a.value] as const)
      .sort(([a], [b]) => a.localeCompare(b));
    for (const [name] of attributes) el.removeAttribute(name);
    for (const [name, value] of attributes) el.setAttribute(name, value);
  }
  return copy.innerHTML;
}
