// The template last chosen in the chooser, kept in local storage. Reading
// validates it against the registry; storage that cannot be used gives the
// default and keeps nothing.
import { DEFAULT_ENTRY, registry } from "../templates/registry";

export const TEMPLATE_KEY = "tarvel.template";

export const isRegistryKey = (key: unknown): key is string =>
  typeof key === "string" && Object.hasOwn(registry, key);

/** The stored template when it is still a registry key, else the default entry. */
export function readStoredTemplate(): string {
  let value: string | null = null;
  try {
    value = localStorage.getItem(TEMPLATE_KEY);
  } catch {
    value = null;
  }
  return isRegistryKey(value) ? value : DEFAULT_ENTRY;
}

export function storeTemplate(key: string): void {
  try {
    localStorage.setItem(TEMPLATE_KEY, key);
  } catch {
    // The choice still holds for the page it opens.
  }
}
