// The registry of element classes and the loading of the page's one template.
// Contradictions between classes are refused here, at load time: the repair
// rules only converge on a consistent schema.
import { element, implementsOutput, isElementClass, type ElementClass } from "./element";
import type { FormatEntry, LookRecord, ModuleMap, TemplateRecord } from "./template";

const registry = new Map<string, ElementClass>();
let loaded: TemplateRecord | null = null;

/** The core element: root of clipboard content and of scratch copies. */
export const Fragment = element("w-fragment", {
  label: "Fragment",
  schema: { content: "children", children: ["*"] },
  output: () => "",
});

export const coreModule = { Fragment };

export function classFor(tag: string): ElementClass | undefined {
  return registry.get(tag);
}

export function templateClasses(): ElementClass[] {
  return [...registry.values()];
}

export function isRegistered(tag: string): boolean {
  return registry.has(tag);
}

/** The class of a document element, or null for spans, foreign elements and text. */
export function classOf(node: Node | null | undefined): ElementClass | null {
  if (!node || node.nodeType !== 1) return null;
  return registry.get((node as Element).localName) ?? null;
}

/** The first registered class that is the line-break element. */
export function lineBreakClass(): ElementClass | null {
  for (const cls of registry.values()) if (cls.lineBreak) return cls;
  return null;
}

export function headingTag(level: number): string {
  for (const cls of registry.values()) if (cls.level === level) return cls.tag;
  throw new Error(`no heading of level ${level}`);
}

/** The formats of the loaded template, in canonical order. */
export function templateFormats(): readonly FormatEntry[] {
  return loaded?.formats ?? [];
}

function registerOne(cls: ElementClass): void {
  const tag = cls.tag;
  if (!tag) throw new Error(`${cls.name} has no static tag`);
  if (cls.convertibleTo.length > 0 && !cls.outline) {
    throw new Error(`${tag} converts to other elements but has no node in the Outline, whose rows offer the conversions: give it outline: true or drop its convert list`);
  }
  if (cls.shortcut !== null) {
    if (!/^[0-9]$/.test(cls.shortcut)) {
      throw new Error(`${tag} has the shortcut "${cls.shortcut}", which is not one digit: give it a digit 0–9 or none`);
    }
    for (const other of registry.values()) {
      if (other.tag !== tag && other.shortcut === cls.shortcut) {
        throw new Error(`${tag} and ${other.tag} both have the shortcut ${cls.shortcut}: give one of them another digit`);
      }
    }
  }
  if (cls.insertable && cls.insertShortcut === null) {
    throw new Error(`${tag} is in the Insert menu but has no insert shortcut: give it insert.shortcut, a letter a–z`);
  }
  if (cls.insertShortcut !== null) {
    if (!/^[a-z]$/.test(cls.insertShortcut)) {
      throw new Error(`${tag} has the insert shortcut "${cls.insertShortcut}", which is not one letter a–z: give it a lower-case letter`);
    }
    for (const other of registry.values()) {
      if (other.tag !== tag && other.insertShortcut === cls.insertShortcut) {
        throw new Error(`${tag} and ${other.tag} both have the insert shortcut ${cls.insertShortcut}: give one of them another letter`);
      }
    }
  }
  if (cls.outline && !cls.icon) {
    throw new Error(`${tag} has a node in the Outline but no icon: give it an icon or leave it out of the Outline`);
  }
  // A second load in the same page keeps the platform's first definition.
  if (typeof customElements !== "undefined" && !customElements.get(tag)) customElements.define(tag, cls);
  registry.set(tag, cls);
}

/** Registers every exported element class, in module order then export order. */
export function registerElements(modules: ModuleMap): ElementClass[] {
  const done: ElementClass[] = [];
  for (const module of Object.values(modules)) {
    for (const value of Object.values(module)) {
      if (!isElementClass(value) || done.includes(value)) continue;
      registerOne(value);
      done.push(value);
    }
  }
  return done;
}

/** Loads the page's template: registers its classes and checks the schema. */
export function loadTemplate(template: TemplateRecord, modules: ModuleMap): TemplateRecord {
  if (loaded && loaded.name !== template.name) {
    throw new Error(`the template "${template.name}" cannot load: this page already holds the template "${loaded.name}", and a page holds one template; open it in a page of its own`);
  }
  registerElements({ core: coreModule });
  const own = registerElements(modules);
  const problem = checkSchema(templateClasses());
  if (problem !== null) throw new Error(`the template "${template.name}" cannot load: ${problem}`);
  const outputs = [template.output, ...(template.styles ?? []).map((look) => look.output)];
  for (const output of outputs) {
    if (!output) continue;
    for (const cls of own) {
      if (!implementsOutput(cls)) {
        throw new Error(`${cls.tag} does not implement toOutput(), and the template "${template.name}" has an output`);
      }
    }
    for (const format of template.formats) {
      if (!(format.class in output.formats)) {
        throw new Error(`the template "${template.name}" cannot load: its output has no writer for the format ${format.class}; add one to the output's formats`);
      }
    }
  }
  loaded = template;
  view = null;
  return template;
}

/** The loaded template, without its look laid over it. */
export function loadedTemplate(): TemplateRecord {
  if (!loaded) throw new Error("no template loaded");
  return loaded;
}

// The current look follows the root's `look` attribute.
let lookRoot: Element | null = null;
let view: { look: string | undefined; template: TemplateRecord } | null = null;
const lookListeners = new Set<(look: LookRecord | undefined) => void>();

/** Binds the document root whose `look` attribute names the current look. */
export function setLookRoot(root: Element | null): void {
  lookRoot = root;
  lookChanged();
}

export function isLookName(name: string): boolean {
  return (loaded?.styles ?? []).some((look) => look.name === name);
}

/** The root's look when the template has it, else the first look; none without looks. */
export function currentLook(): LookRecord | undefined {
  const looks = loadedTemplate().styles ?? [];
  const name = lookRoot?.getAttribute("look");
  return looks.find((look) => look.name === name) ?? looks[0];
}

/** The loaded template with the current look's overrides laid over it. */
export function activeTemplate(): TemplateRecord {
  const template = loadedTemplate();
  const look = currentLook();
  if (view && view.look === look?.name) return view.template;
  let merged = template;
  if (look) {
    merged = { ...template };
    if (look.output !== undefined) merged.output = look.output;
    if (look.parameters !== undefined) merged.parameters = look.parameters;
    // The credit is the look's own: a look without one shows none.
    merged.credit = look.credit;
    if (look.example !== undefined) merged.example = look.example;
    if (look.newDocument !== undefined) merged.newDocument = look.newDocument;
    if (look.sampleDocument !== undefined) merged.sampleDocument = look.sampleDocument;
  }
  view = { look: look?.name, template: merged };
  return merged;
}

export function onLookChange(listener: (look: LookRecord | undefined) => void): () => void {
  lookListeners.add(listener);
  return () => lookListeners.delete(listener);
}

/** Called by the editor after the root's `look` attribute changed. */
export function lookChanged(): void {
  if (!loaded) return;
  const before = view?.look;
  const look = currentLook();
  if (view && before === look?.name) return;
  view = null;
  activeTemplate();
  for (const listener of lookListeners) listener(look);
}

/** Forgets every class and the loaded template: for tests, which load many templates in one page. */
export function resetRegistryForTests(): void {
  registry.clear();
  loaded = null;
  view = null;
  lookRoot = null;
  lookListeners.clear();
}

/** The first problem of a set of classes, or null when the schema is consistent. */
export function checkSchema(classes: readonly ElementClass[]): string | null {
  const byTag = new Map<string, ElementClass>();
  for (const cls of classes) byTag.set(cls.tag, cls);

  const acceptsChild = (cls: ElementClass, tag: string): boolean =>
    cls.content === "children" &&
    (cls.allowedChildren.includes(tag) || (cls.allowedChildren.includes("*") && byTag.has(tag)));

  const takesText = (tag: string, seen = new Set<string>()): boolean => {
    const cls = byTag.get(tag);
    if (!cls || seen.has(tag)) return false;
    seen.add(tag);
    if (cls.content === "text") return true;
    const first = cls.parts[0];
    if (first && byTag.get(first.tag)?.content === "text") return true;
    return cls.defaultChild !== null && takesText(cls.defaultChild, seen);
  };

  for (const cls of byTag.values()) {
    const tag = cls.tag;
    for (const part of cls.parts) {
      const partClass = byTag.get(part.tag);
      if (!partClass) return `${tag}: its part ${part.tag} is not an element of the template`;
      if (!partClass.keepWhenEmpty) {
        return `${tag}: its part ${part.tag} must keep when empty (keepWhenEmpty), or rules 7 and 10 would undo each other`;
      }
      if (partClass.pointsTo !== null) return `${tag}: its part ${part.tag} is a reference, which rule 17 can remove`;
      if (partClass.cites !== null) return `${tag}: its part ${part.tag} is a citation, which rule 20 can remove`;
    }
    if (cls.defaultContainer !== null) {
      const container = byTag.get(cls.defaultContainer);
      if (!container || !acceptsChild(container, tag)) {
        return `${tag}: its default container ${cls.defaultContainer} must accept it as a child`;
      }
    }
    if (cls.defaultChild !== null) {
      const child = cls.defaultChild;
      if (!byTag.has(child) || !acceptsChild(cls, child)) return `${tag}: its default child ${child} must be one of its children`;
      if (!takesText(child)) {
        return `${tag}: its default child ${child} must take text, itself, in its first part or in its default child`;
      }
    }
    if (tag !== "w-fragment") {
      for (const unique of byTag.values()) {
        if (!unique.unique || unique.content === "none" || !acceptsChild(cls, unique.tag)) continue;
        const d = cls.defaultChild !== null ? byTag.get(cls.defaultChild) : undefined;
        const fits =
          d !== undefined &&
          !d.unique &&
          d.level === null &&
          d.content === unique.content &&
          unique.allowedInline.every((inline) => d.allowedInline.includes(inline));
        if (!fits) {
          return `${tag}: an extra ${unique.tag} becomes its default child, which must exist, not be unique nor a heading, and take what ${unique.tag} takes`;
        }
      }
    }
  }

  const headings = [...byTag.values()].filter((cls) => cls.level !== null);
  const levels = headings.map((cls) => cls.level as number).sort((a, b) => a - b);
  if (levels.some((level, i) => level !== i + 1)) {
    return `the levels of the headings must be 1, 2, … with no gap and no repeats (they are ${levels.join(", ")})`;
  }
  const firstHeading = headings[0];
  if (firstHeading) {
    const inline = new Set(firstHeading.allowedInline);
    for (const heading of headings) {
      const same =
        heading.content === firstHeading.content &&
        heading.allowedInline.length === inline.size &&
        heading.allowedInline.every((t) => inline.has(t)) &&
        heading.parts.length === 0;
      if (!same) return `${heading.tag}: every heading must have the same content as ${firstHeading.tag}, and no parts`;
    }
  }

  for (const cls of byTag.values()) {
    if (cls.grid === null) continue;
    const row = cls.defaultChild !== null ? byTag.get(cls.defaultChild) : undefined;
    const cell = row?.defaultChild != null ? byTag.get(row.defaultChild) : undefined;
    if (!row || !cell) return `${cls.tag}: a grid needs a default child (the row) with a default child (the cell)`;
    if (!row.keepWhenEmpty || !cell.keepWhenEmpty) {
      return `${cls.tag}: the rows and the cells of a grid must keep when empty, or rules 10 and 19 would undo each other`;
    }
  }

  for (const list of byTag.values()) {
    const nests = list.allowedChildren.some((t) => (byTag.get(t)?.maxDepth ?? 0) > 0);
    if (!nests) continue;
    for (const parent of byTag.values()) {
      if (!parent.allowedChildren.includes(list.tag)) continue;
      for (const t of list.allowedChildren) {
        const container = byTag.get(t)?.defaultContainer;
        if (container != null && !parent.allowedChildren.includes(container)) {
          return `${parent.tag}: it accepts ${list.tag}, so it must accept ${container} too, or rule 22 has nowhere to put an item`;
        }
      }
    }
  }

  for (const cls of byTag.values()) {
    const seen = new Set<string>();
    const stack = cls.parts.map((p) => p.tag);
    while (stack.length > 0) {
      const tag = stack.pop() as string;
      if (tag === cls.tag) return `${cls.tag}: it is a part of itself, through its parts`;
      if (seen.has(tag)) continue;
      seen.add(tag);
      for (const p of byTag.get(tag)?.parts ?? []) stack.push(p.tag);
    }
  }
  return null;
}


