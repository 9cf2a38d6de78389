// Loading a template without looks, whose elements are the `document` template's
// with some replaced, some left out and some of its own.
import { setBibliographySource } from "../../editor/bibliography";
import { loadTemplate } from "../../editor/registry";
import type { ElementModule, ModuleMap, OutputSection, TemplateRecord } from "../../editor/template";
import { bibtexSource } from "../../bib/citations";
import { documentModules } from "./index";
import { basicCss } from "./looksBasic";
import { documentOutput } from "./output";
import { installTemplateStyles } from "../shared/styles";

export interface OwnModules {
  /** Modules of the `document` template the template does not carry, by module name. */
  omit?: readonly string[];
  /** Modules that replace the `document` template's of the same name, or come after them. */
  modules?: ModuleMap;
}

/**
 * The template's module map: the `document` template's modules in their order,
 * without the omitted ones, each replaced one in its place, then the new ones.
 */
export function ownModules({ omit = [], modules = {} }: OwnModules): ModuleMap {
  const out: Record<string, ElementModule> = {};
  for (const [name, module] of Object.entries(documentModules)) {
    if (omit.includes(name)) continue;
    out[name] = Object.hasOwn(modules, name) ? modules[name] : module;
  }
  for (const [name, module] of Object.entries(modules)) if (!Object.hasOwn(out, name)) out[name] = module;
  return out;
}

/**
 * Registers the template's elements, installs the bibliography reader and adds
 * the editing rules: the base rules of the text view (then `rules`, such as the
 * @font-face rules of the faces it ships), the font styles when the template has
 * fonts, and its settings' rules.
 */
export function loadTemplateWithoutLooks(template: TemplateRecord, modules: ModuleMap, rules = ""): TemplateRecord {
  const loaded = loadTemplate(template, modules);
  setBibliographySource(bibtexSource);
  const base = rules === "" ? basicCss : `${rules}\n${basicCss}`;
  installTemplateStyles({ base, fonts: template.fonts !== undefined, parameters: template.parameters });
  return loaded;
}

/** The output section of a template without looks: its preamble and the font files it ships. */
export function templateOutput(preamble: string, fonts: readonly string[] = []): OutputSection {
  const output = documentOutput(preamble);
  return fonts.length > 0 ? { ...output, fonts: [...fonts] } : output;
}
