// Callbacks run once after the changes of one task under a document root.
interface RootWatch {
  observer: MutationObserver;
  callbacks: Map<Element, Set<() => void>>;
  scheduled: boolean;
}

const watches = new WeakMap<Element, RootWatch>();

function run(root: Element, watch: RootWatch): void {
  watch.scheduled = false;
  for (const [el, callbacks] of [...watch.callbacks]) {
    // An element that left the root is forgotten instead of drawn.
    if (!root.contains(el)) {
      watch.callbacks.delete(el);
      continue;
    }
    for (const callback of [...callbacks]) callback();
  }
}

/** Registers a callback of an element for every change under its document root. */
export function onDocumentChange(root: Element, el: Element, callback: () => void): () => void {
  let watch = watches.get(root);
  if (!watch) {
    const created: RootWatch = {
      callbacks: new Map(),
      scheduled: false,
      observer: new MutationObserver(() => {
        if (created.scheduled) return;
        created.scheduled = true;
        queueMicrotask(() => run(root, created));
      }),
    };
    created.observer.observe(root, { subtree: true, childList: true, characterData: true, attributes: true });
    watches.set(root, created);
    watch = created;
  }
  let set = watch.callbacks.get(el);
  if (!set) watch.callbacks.set(el, (set = new Set()));
  set.add(callback);
  const own = watch;
  return () => own.callbacks.get(el)?.delete(callback);
}

/** Tells the editor view to measure again: an element's size changed without a document change. */
export function layoutChanged(el: Element): void {
  el.dispatchEvent(new CustomEvent("w-layout", { bubbles: true, composed: true }));
}
