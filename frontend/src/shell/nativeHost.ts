// The page inside a native host: its side menu, outline and toolbar are hidden
// and described to the host instead, which draws them natively and calls the
// page back with the user's actions. This module holds what those three share:
// the messages that are sent only when they changed, the ids of outline nodes,
// colours as the host takes them, and the handlers the host calls.
import { cssColorToHex } from "../view/drawings";
import { inNativeHost } from "./bridge";
import { callHost, onHostCall } from "./files";

export type Description = "menus" | "outline" | "toolbar";

/** One description call to the host, remembered so that an unchanged one is not sent again. */
export class HostMessage {
  #last: string | undefined;

  constructor(readonly call: Description) {}

  /** Sends the fields when a host is present and they differ from the last ones sent; true when sent. */
  send(fields: Record<string, unknown>): boolean {
    if (!inNativeHost()) return false;
    const text = JSON.stringify(fields);
    if (text === this.#last) return false;
    this.#last = text;
    callHost(this.call, fields).catch(() => undefined);
    return true;
  }
}

/** Whole numbers for elements, from 1, each kept for its element's life and never given twice. */
export class NodeIds {
  readonly #ids = new WeakMap<Element, number>();
  #next = 1;

  of(el: Element): number {
    let id = this.#ids.get(el);
    if (id === undefined) {
      id = this.#next++;
      this.#ids.set(el, id);
    }
    return id;
  }

  /** The id an element was given, or undefined when it has none yet. */
  known(el: Element): number | undefined {
    return this.#ids.get(el);
  }
}

/** A colour as "#" and six hexadecimal digits; anything that is no colour gives black. */
export function hexColor(value: string): string {
  const v = value.trim();
  if (/^#[0-9a-f]{3}$/i.test(v)) return ("#" + [...v.slice(1)].map((d) => d + d).join("")).toLowerCase();
  if (v === "") return "#000000";
  const hex = cssColorToHex(v);
  return /^#[0-9a-f]{6}$/i.test(hex) ? hex.toLowerCase() : "#000000";
}

/** The computed colour of a theme property, as "#rrggbb" (black when it is no colour). */
export function propertyColor(doc: Document, property: string): string {
  const view = doc.defaultView;
  const parent = doc.body ?? doc.documentElement;
  if (!view || !parent) return "#000000";
  // The property may be a mix of others: a probe element resolves it to a colour.
  const probe = doc.createElement("span");
  probe.hidden = true;
  probe.style.color = `var(${property}, transparent)`;
  parent.append(probe);
  try {
    const color = view.getComputedStyle(probe).color;
    return /^rgba\(.*,\s*0\)$/.test(color) || color === "transparent" ? "#000000" : hexColor(color);
  } finally {
    probe.remove();
  }
}

export const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value);

/** A command record as the host sends one: a record with a command name. */
export function commandOf(value: unknown): { name: string; arg?: unknown } | null {
  if (!isRecord(value) || typeof value.name !== "string") return null;
  return "arg" in value ? { name: value.name, arg: value.arg } : { name: value.name };
}

export interface HostPage {
  menu: { act(action: unknown, arg: unknown): unknown };
  outline: { macAction(action: unknown, arg: unknown): unknown };
  toolbar: { macAction(action: unknown, arg: unknown): unknown };
}

/** Installs the handlers the host calls: `do` for the menu bar, `outline` for its sidebar, `toolbar` for its toolbar. */
export function installHostHandlers(page: HostPage): void {
  const guarded =
    (handler: (action: unknown, arg: unknown) => unknown) =>
    (action: unknown, arg: unknown): unknown => {
      try {
        return handler(action, arg);
      } catch (error) {
        // A failing action leaves the page as it was; the host gets no exception.
        console.error(error);
        return null;
      }
    };
  onHostCall("do", guarded((action, arg) => page.menu.act(action, arg)) as (...args: unknown[]) => unknown);
  onHostCall("outline", guarded((action, arg) => page.outline.macAction(action, arg)) as (...args: unknown[]) => unknown);
  onHostCall("toolbar", guarded((action, arg) => page.toolbar.macAction(action, arg)) as (...args: unknown[]) => unknown);
}
