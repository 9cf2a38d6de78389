// Document settings: attributes of the root that write a line after the preamble.
import type { AttributeDeclaration } from "../editor/element";
import type { Setting } from "../editor/template";

/** The lines of the settings whose attribute on the root holds one of their values. */
export function settingsLines(root: Element, settings: readonly Setting[]): string {
  let out = "";
  for (const setting of settings) {
    const value = root.getAttribute(setting.attribute);
    if (value !== null && setting.values.some((v) => v.value === value)) out += setting.output(value) + "\n";
  }
  return out;
}

/** The editing-view rules of the settings that have CSS. */
export function settingsCss(settings: readonly Setting[]): string {
  const rules: string[] = [];
  for (const setting of settings) {
    if (!setting.css) continue;
    for (const { value } of setting.values) {
      rules.push(`.text > w-body[${setting.attribute}="${value}"] { ${setting.css(value)} }`);
    }
  }
  return rules.join("\n");
}

/** One root attribute per setting name: valid when any setting of that name lists the value. */
export function settingsAttributes(settingsOfLooks: readonly (readonly Setting[])[]): AttributeDeclaration[] {
  const values = new Map<string, Set<string>>();
  for (const settings of settingsOfLooks) {
    for (const setting of settings) {
      let set = values.get(setting.attribute);
      if (!set) values.set(setting.attribute, (set = new Set()));
      for (const { value } of setting.values) set.add(value);
    }
  }
  return [...values].map(([name, set]) => ({ name, valid: (value: string) => set.has(value) }));
}

/** Numeric citation styles show numbers in brackets and keep the entries in order. */
export function numericCitations(root: Element): boolean {
  const style = root.getAttribute("citation-style") ?? "ieee";
  return style === "ieee" || style === "vancouver";
}
