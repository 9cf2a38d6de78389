// Answers about a document's elements that typing text cannot change (which elements of some
// kinds it holds, what its top-level blocks are), kept until an element comes, goes or changes
// an attribute. The toolbar asks them after every key; in a long document each would
// otherwise walk every element.

interface Answers {
  observer: MutationObserver;
  values: Map<string, unknown>;
}

const answers = new WeakMap<Element, Answers>();

const holdsElement = (nodes: NodeList): boolean => Array.prototype.some.call(nodes, (node: Node) => node.nodeType === 1);

/** Whether the records can change an answer: text edits cannot. */
function changesElements(records: readonly MutationRecord[]): boolean {
  return records.some((r) => r.type === "attributes" || (r.type === "childList" && (holdsElement(r.addedNodes) || holdsElement(r.removedNodes))));
}

/** The answer under `key` for the root, computed again only after its elements changed. */
export function elementQuery<T>(root: Element, key: string, compute: () => T): T {
  if (typeof MutationObserver === "undefined") return compute();
  let entry = answers.get(root);
  if (!entry) {
    const values = new Map<string, unknown>();
    const observer = new MutationObserver((records) => {
      if (changesElements(records)) values.clear();
    });
    observer.observe(root, { subtree: true, childList: true, attributes: true });
    entry = { observer, values };
    answers.set(root, entry);
  }
  // The records of this task's changes have not been delivered yet.
  if (changesElements(entry.observer.takeRecords())) entry.values.clear();
  if (entry.values.has(key)) return entry.values.get(key) as T;
  const value = compute();
  entry.values.set(key, value);
  return value;
}
