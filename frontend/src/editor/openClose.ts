// A press on the icon part of a collapsible element (the footnote's mark, a
// formula's icon) opens or closes that element. The text view calls this on
// mousedown and, when it answers a command, cancels the event and runs it.
import type { CommandRecord } from "./commands";
import { elementPath } from "./position";
import { classOf } from "./registry";

/** The element under the pointer: the event's target, or its host when the target is inside an icon's shadow root. */
function documentElementOf(target: EventTarget | null): Element | null {
  let node = target instanceof Node ? target : null;
  while (node) {
    if (node instanceof Element && classOf(node)) return node;
    const parent: Node | null = node.parentNode;
    node = parent instanceof ShadowRoot ? parent.host : parent;
  }
  return null;
}

/** `collapse` or `expand` for a press on an icon part, else null. */
export function openCloseCommand(root: Element, target: EventTarget | null): CommandRecord | null {
  const icon = documentElementOf(target);
  const owner = icon?.parentElement;
  if (!icon || !owner || owner.firstElementChild !== icon || !root.contains(owner)) return null;
  if (classOf(owner)?.collapsible !== true) return null;
  return { name: owner.hasAttribute("collapsed") ? "expand" : "collapse", arg: { path: elementPath(root, owner) } };
}
