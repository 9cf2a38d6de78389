// The anatomy page: how a template is made, every sentence composed from what
// its elements declare, so that it cannot drift from the template. The page of
// any template other than `document` also compares each element with the
// `document` template's element of the same tag ("Basic").
import { isElementClass, type ElementClass, type WordMapping } from "../editor/element";
import { templateClasses } from "../editor/registry";
import { RULES } from "../editor/repair/engine";
import type { TemplateRecord } from "../editor/template";
import { templateFiles } from "../templates/files";
import { creditText } from "../templates/credits";

export const RULE_DESCRIPTIONS: Readonly<Record<string, string>> = {
  "text-nodes": "Adjacent text nodes are one, and empty ones go.",
  edges: "Every text starts and ends with its edge space, and has no others.",
  whitespace: "Spaces in a row are one; tabs and line ends are spaces.",
  "flatten-spans": "Format spans are never nested, and keep the order of the format table.",
  "allowed-formats": "A text only keeps the formats its element allows.",
  "meaningless-spans": "A span without classes goes, and two alike side by side are one.",
  "required-parts": "The parts an element needs are created when they are missing.",
  "disallowed-children": "What a parent does not accept is wrapped in its container, goes up, or goes; words of the text stay.",
  "join-marks": "Two halves of an element cut by a deletion join again.",
  "empty-elements": "An empty element goes, unless it keeps when empty or has the cursor.",
  "adjacent-merge": "Two lists of one kind side by side are one.",
  "unique-elements": "An element that can be once (the title) is only once.",
  "level-jumps": "A heading is at most one level deeper than the one before it.",
  "unknown-attributes": "An attribute the element does not declare, or a value it does not accept, goes.",
  "first-elements": "Nothing goes before the element declared first (the title).",
  "unique-ids": "Two elements never have the same id.",
  "dangling-references": "A reference to something that is not there goes.",
  "unused-ids": "An id that nothing points to goes.",
  "rectangular-grids": "The rows of a table have the same width, and its cells do not overlap.",
  "dangling-citations": "A citation of an entry that is not in the bibliography goes.",
  "depth-jumps": "An item of a list is at most one depth deeper than the one before it.",
  "item-kinds": "At the first depth, an item belongs to a list of its own kind.",
};

/** How deep the structure's tree goes before it stops expanding. */
const TREE_LEVELS = 6;

export type Comparison = "as in Basic" | "changed" | "new";

export interface AnatomyOptions {
  /** The loaded template's element classes; the registry's by default. */
  classes?: readonly ElementClass[];
  /** Basic's declarations by tag; loaded from the `document` template's modules by default. */
  basic?: () => Promise<ReadonlyMap<string, ElementClass>>;
  /** The template's source files; the list made at build time by default. */
  files?: readonly string[];
}

/** Basic's elements, from every module of the `document` template, none of them registered. */
export async function loadBasicElements(): Promise<Map<string, ElementClass>> {
  const { documentModules } = await import("../templates/document/index");
  const map = new Map<string, ElementClass>();
  for (const module of Object.values(documentModules)) {
    for (const value of Object.values(module)) if (isElementClass(value) && !map.has(value.tag)) map.set(value.tag, value);
  }
  return map;
}

const sortedSet = (tags: readonly string[]): string => JSON.stringify([...new Set(tags)].sort());

/** Whether two declarations agree on the nine properties the comparison looks at. */
export function alike(a: ElementClass, b: ElementClass): boolean {
  return (
    a.label === b.label &&
    a.content === b.content &&
    sortedSet(a.allowedChildren) === sortedSet(b.allowedChildren) &&
    sortedSet(a.allowedInline) === sortedSet(b.allowedInline) &&
    JSON.stringify(a.parts.map((p) => p.tag)) === JSON.stringify(b.parts.map((p) => p.tag)) &&
    a.quorel === b.quorel &&
    a.defaultContainer === b.defaultContainer &&
    a.level === b.level &&
    a.maxDepth === b.maxDepth
  );
}

/** What the page knows of the template's elements. */
class Catalogue {
  readonly byTag = new Map<string, ElementClass>();
  readonly partTags = new Set<string>();
  readonly inlineTags = new Set<string>();

  constructor(
    readonly classes: readonly ElementClass[],
    readonly basic: ReadonlyMap<string, ElementClass> | null,
  ) {
    for (const cls of classes) {
      this.byTag.set(cls.tag, cls);
      for (const part of cls.parts) this.partTags.add(part.tag);
      for (const tag of cls.allowedInline) this.inlineTags.add(tag);
    }
  }

  /** The template's label of a tag, else the tag. */
  label(tag: string): string {
    return this.byTag.get(tag)?.label || tag;
  }

  /** For comparisons: Basic's label first, then the template's, else the tag. */
  basicLabel(tag: string): string {
    return this.basic?.get(tag)?.label || this.byTag.get(tag)?.label || tag;
  }

  comparison(cls: ElementClass): Comparison | null {
    if (!this.basic) return null;
    const other = this.basic.get(cls.tag);
    if (!other) return "new";
    return alike(cls, other) ? "as in Basic" : "changed";
  }

  kind(cls: ElementClass): string {
    if (this.partTags.has(cls.tag)) return "part";
    if (this.inlineTags.has(cls.tag)) return "inside text";
    if (cls.content === "children") return "container";
    if (cls.content === "text") return "text block";
    return "block";
  }

  behaviour(cls: ElementClass): string[] {
    const lines: string[] = [];
    if (cls.shortcut !== null && /^[0-9]$/.test(cls.shortcut)) lines.push(`Ctrl/Cmd+Alt+${cls.shortcut} turns a paragraph into it`);
    if (cls.insertable) {
      let line = "in the Insert menu";
      if (cls.insertShortcut !== null) line += ` (Ctrl/Cmd+Enter, ${cls.insertShortcut.toUpperCase()})`;
      if (cls.insertWraps) line += ", takes the selected text";
      lines.push(line);
    }
    if (cls.convertibleTo.length > 0) lines.push(`converts into ${cls.convertibleTo.map((t) => this.label(t)).join(", ")}`);
    if (cls.level !== null) lines.push(`heading of level ${cls.level}${cls.numbered ? ", numbered" : ""}`);
    if (cls.maxDepth > 0) lines.push(`nests, down to depth ${cls.maxDepth} (Tab, Shift+Tab)`);
    if (cls.referenceable !== null) {
      lines.push(cls.referenceable !== "" ? `can be referred to as "${cls.referenceable} 1"` : "can be referred to");
    }
    if (cls.unique) lines.push("only once in the document");
    if (cls.first) lines.push("always first");
    if (cls.keepWhenEmpty) lines.push("stays when empty");
    if (cls.alignable) lines.push("can be centered or aligned right");
    if (cls.floatable) lines.push("can float to the top or the bottom of its page");
    if (cls.collapsible) lines.push("collapses to its icon");
    if (cls.mergeWhenAdjacent) lines.push("joins the one of its kind next to it");
    if (cls.grid !== null) lines.push("a grid of rows and cells");
    if (cls.content === "text") {
      if (cls.enterWhenEmpty === "lift") lines.push("Enter when empty leaves its container");
      const next = cls.followedBy();
      if (next !== null && next !== cls.tag) lines.push(`Enter at its end makes ${this.label(next)}`);
    }
    return lines;
  }

  /** The differences of an element from Basic's of the same tag, in their fixed order. */
  differences(cls: ElementClass, old: ElementClass): string[] {
    const out: string[] = [];
    const names = (tags: readonly string[]): string => tags.map((t) => this.basicLabel(t)).join(", ");
    const setChange = (lead: string, now: readonly string[], before: readonly string[]): void => {
      const added = [...new Set(now)].filter((t) => !before.includes(t)).sort();
      const removed = [...new Set(before)].filter((t) => !now.includes(t)).sort();
      if (added.length > 0) out.push(`${lead} also ${names(added)}`);
      if (removed.length > 0) out.push(`${lead} no ${names(removed)}`);
    };
    if (cls.label !== old.label) out.push(`called "${cls.label}", not "${old.label}"`);
    if (cls.content !== old.content) out.push(`its content is ${cls.content}, not ${old.content}`);
    setChange("contains", cls.allowedChildren, old.allowedChildren);
    setChange("accepts in its text", cls.allowedInline, old.allowedInline);
    setChange("has as parts", cls.parts.map((p) => p.tag), old.parts.map((p) => p.tag));
    if (cls.quorel !== old.quorel) out.push(`its Quorel function is ${cls.quorel ?? "none"}, not ${old.quorel ?? "none"}`);
    if (cls.defaultContainer !== old.defaultContainer) {
      out.push(`goes in ${cls.defaultContainer !== null ? this.basicLabel(cls.defaultContainer) : "nothing"}`);
    }
    if (cls.level !== old.level) out.push(`heading of level ${cls.level}, not ${old.level}`);
    if (cls.maxDepth !== old.maxDepth) out.push(cls.maxDepth > 0 ? `nests down to depth ${cls.maxDepth}` : "does not nest");
    return out;
  }
}

/** What an element becomes in a Word copy. */
export function wordMapping(word: WordMapping | null): string {
  if (!word) return "";
  if ("paragraph" in word) return `paragraph style ${word.paragraph}`;
  if ("list" in word) return `${word.list} list`;
  if ("footnote" in word) return "footnote";
  if ("skip" in word) return "nothing";
  return Object.keys(word)[0] ?? "";
}

/** Renders the anatomy page of a template into the document's body. */
export async function renderAnatomy(
  template: TemplateRecord,
  label: string,
  description: string,
  options: AnatomyOptions = {},
): Promise<HTMLElement> {
  const doc = document;
  doc.body.classList.add("anatomy");
  doc.documentElement.classList.add("anatomy-page");
  doc.title = `How ${label} is made`;
  const compared = template.name !== "document";
  const basic = compared ? await (options.basic ?? loadBasicElements)() : null;
  const classes = (options.classes ?? templateClasses()).filter((cls) => cls.tag !== "w-fragment");
  const cat = new Catalogue(classes, basic);
  const files = options.files ?? templateFiles(template.name);

  const el = <K extends keyof HTMLElementTagNameMap>(tag: K, className?: string, text?: string): HTMLElementTagNameMap[K] => {
    const node = doc.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined) node.textContent = text;
    return node;
  };
  const named = (tag: string): HTMLSpanElement => {
    const span = el("span", "named", `${cat.byTag.get(tag)?.label || tag} `);
    span.append(el("code", "tag", tag));
    return span;
  };
  const badge = (kind: string): HTMLSpanElement => el("span", `badge ${kind}`, kind);
  const section = (heading: string, text?: string): HTMLElement => {
    const s = el("section");
    s.append(el("h2", undefined, heading));
    if (text !== undefined) s.append(el("p", undefined, text));
    return s;
  };
  const table = (heads: readonly string[], rows: readonly (readonly (Node | string)[])[]): HTMLElement => {
    const wrap = el("div", "table");
    const t = el("table");
    const head = el("tr");
    for (const h of heads) head.append(el("th", undefined, h));
    t.append(el("thead"));
    t.tHead?.append(head);
    const bodyRows = el("tbody");
    for (const row of rows) {
      const tr = el("tr");
      for (const cell of row) {
        const td = el("td");
        td.append(cell);
        tr.append(td);
      }
      bodyRows.append(tr);
    }
    t.append(bodyRows);
    wrap.append(t);
    return wrap;
  };
  const fragment = (...nodes: (Node | string)[]): DocumentFragment => {
    const f = doc.createDocumentFragment();
    f.append(...nodes);
    return f;
  };

  const main = el("main");

  // 1. The header.
  const header = el("header");
  header.append(el("p", "kicker", "How it is made"), el("h1", undefined, label), el("p", "lead", description));
  if (template.credit) {
    header.append(el("p", "credit", creditText(template.credit).split("\n")[0]));
  }
  main.append(header);

  // 2. The figures at a glance.
  const news = classes.filter((cls) => cat.comparison(cls) === "new");
  const changed = classes.filter((cls) => cat.comparison(cls) === "changed");
  const glance = el("ul", "glance");
  const figure = (n: number, words: string): void => {
    const li = el("li");
    li.append(el("b", undefined, String(n)), ` ${words}`);
    glance.append(li);
  };
  figure(classes.length, "elements");
  if (compared) {
    figure(news.length, "only in this template");
    figure(changed.length, "changed from Basic");
  }
  figure(template.formats.length, "formats of the text");
  figure(template.parameters?.length ?? 0, "settings of the document");
  figure(template.fonts?.fontList.length ?? 0, "fonts");
  main.append(glance);

  // 3. What differs from Basic.
  if (compared && news.length + changed.length > 0) {
    const s = section(
      "What makes it different from Basic",
      "Basic is the template the others start from. These elements are new in this one, or declared differently: the rest is as in Basic.",
    );
    const list = el("ul", "differences");
    for (const cls of news) {
      const li = el("li");
      li.append(badge("new"), " ", named(cls.tag), ` — ${cat.behaviour(cls)[0] ?? cat.kind(cls)}`);
      list.append(li);
    }
    for (const cls of changed) {
      const li = el("li");
      const old = basic?.get(cls.tag) as ElementClass;
      li.append(badge("changed"), " ", named(cls.tag), el("span", "note", ` — ${cat.differences(cls, old).join("; ")}`));
      list.append(li);
    }
    s.append(list);
    main.append(s);
  }

  // 4. The structure, from the root down.
  const structure = section(
    "The structure",
    "A document is a flat sequence of blocks under the root, as Quorel has it: sections are headings, not boxes, and what belongs to a section is deduced. Some blocks contain others, or have parts that are always there, in order.",
  );
  const entry = (tag: string, path: readonly string[], isPart: boolean): HTMLLIElement => {
    const cls = cat.byTag.get(tag) as ElementClass;
    const li = el("li");
    if (isPart) li.append(badge("part"), " ");
    li.append(named(tag));
    if (cls.defaultChild !== null && path.length > 0) li.append(el("span", "note", ` · new children are ${cat.label(cls.defaultChild)}`));
    const expand = !path.includes(tag) && path.length + 1 < TREE_LEVELS;
    if (!expand) return li;
    const inner = [...path, tag];
    const below = el("ul");
    for (const part of cls.parts) if (cat.byTag.has(part.tag)) below.append(entry(part.tag, inner, true));
    for (const child of cls.allowedChildren) {
      if (cat.inlineTags.has(child) || !cat.byTag.has(child)) continue;
      below.append(entry(child, inner, false));
    }
    if (below.childElementCount > 0) li.append(below);
    return li;
  };
  const tree = el("ul", "tree");
  if (cat.byTag.has("w-body")) tree.append(entry("w-body", [], false));
  structure.append(tree);
  main.append(structure);

  // 5. What lives inside the text.
  const inline = classes.filter((cls) => cat.inlineTags.has(cls.tag));
  if (inline.length > 0) {
    const s = section("Inside the text", "Elements that live inside a text, as a word does, and the texts that accept each of them.");
    s.append(
      table(
        ["Element", "Accepted in"],
        inline.map((cls) => [
          named(cls.tag),
          classes.filter((c) => c.allowedInline.includes(cls.tag)).map((c) => c.label || c.tag).join(", "),
        ]),
      ),
    );
    main.append(s);
  }

  // 6. The elements.
  const elements = section(
    "The elements",
    "Each element is a custom HTML element declared with element() in a file of the folder: what varies between elements is data, and the algorithms of the editor read it. This is what each one declares.",
  );
  const collator = new Intl.Collator();
  const sorted = [...classes].sort((a, b) => collator.compare(a.label || a.tag, b.label || b.tag));
  elements.append(
    table(
      ["Element", "Kind", "Behavior", "Quorel", "Word"],
      sorted.map((cls) => {
        const first = fragment();
        const comparison = cat.comparison(cls);
        if (comparison === "new" || comparison === "changed") first.append(badge(comparison), " ");
        first.append(named(cls.tag));
        const lines = el("ul", "behavior");
        for (const line of cat.behaviour(cls)) lines.append(el("li", undefined, line));
        return [first, cat.kind(cls), lines, cls.quorel ? el("code", undefined, cls.quorel) : "", wordMapping(cls.word)];
      }),
    ),
  );
  main.append(elements);

  // 7. The formats.
  const formats = section(
    "The formats of the text",
    "Classes of the spans of a text. A group holds one at a time: applying another of the group replaces it.",
  );
  formats.append(table(["Class", "Group"], template.formats.map((f) => [el("code", undefined, f.class), f.group])));
  main.append(formats);

  // 8. The document settings.
  const parameters = template.parameters ?? [];
  if (parameters.length > 0) {
    const s = section(
      "The settings of the document",
      "What a document can choose about its look in the Settings. Each choice is an attribute of the root and a rule of Quorel at the start of the body.",
    );
    s.append(
      table(
        ["Setting", "Values", "Quorel of the first value"],
        parameters.map((p) => [
          `${p.label} (${p.tab})`,
          p.values.map((v) => v.label).join(", "),
          el("code", undefined, p.values.length > 0 ? p.output(p.values[0].value) : ""),
        ]),
      ),
    );
    main.append(s);
  }

  // 9. The fonts.
  const fonts = template.fonts;
  if (fonts && fonts.fontList.length > 0) {
    const s = section("Fonts");
    const pairs = fonts.fontPairs.map((p) => p.label);
    s.append(
      el(
        "p",
        undefined,
        fonts.fontList.map((f) => f.label).join(", ") +
          (pairs.length > 0 ? `. Pairs for the title and the text: ${pairs.join(", ")}.` : "."),
      ),
    );
    main.append(s);
  }

  // 10. The rules of repair.
  const rules = section(
    "The rules of repair()",
    "An operation of the editor makes a mechanical change, and then repair() puts the document right with these rules, in this order, until none applies. They are generic: each reads what the elements declare.",
  );
  const ruleList = el("ol", "rules");
  const ids = [...RULES.map((r) => r.id), ...(template.rules ?? []).map((r) => String((r as { id?: unknown }).id ?? ""))];
  for (const id of ids) {
    const li = el("li");
    li.append(el("code", undefined, id));
    const text = Object.hasOwn(RULE_DESCRIPTIONS, id) ? RULE_DESCRIPTIONS[id] : undefined;
    if (text !== undefined) li.append(` ${text}`);
    ruleList.append(li);
  }
  rules.append(ruleList);
  main.append(rules);

  // 11. The source it writes.
  if (template.output) {
    const s = section(
      "The Quorel it writes",
      "Every element is written as a call to a function of the preamble, with its text as a content block: the look is decided in the preamble, not in each element.",
    );
    const preamble = template.output.preamble;
    const count = preamble.replace(/\n$/, "").split("\n").length;
    const details = el("details");
    details.append(el("summary", undefined, `Show the preamble (${count} lines)`), el("pre", undefined, preamble));
    s.append(details);
    main.append(s);
  }

  // 12. How to make one's own.
  const own = section("Make your own from it");
  const steps = el("ol", "steps");
  const step = (...parts: (Node | string)[]): void => {
    const li = el("li");
    li.append(...parts);
    steps.append(li);
  };
  const folder = `src/templates/${template.name}/`;
  step("Copy the template's folder, ", el("code", undefined, folder), ", to a new one, and give the template its name in its index module.");
  step("Register it in the registry module, with a label and a description.");
  step(
    "Change the look in the output module, the preamble of Quorel, and in its ",
    el("code", undefined, "style.css"),
    ", the editing view.",
  );
  step(
    "Add, remove or change elements: one file each, with ",
    el("code", undefined, "element()"),
    ". The template checks its schema when it loads, and repair() does the rest.",
  );
  step("Write its behavior cases, which are its tests, and run them.");
  own.append(steps, el("p", undefined, `Its ${files.length} files:`));
  const fileList = el("ul", "files");
  for (const file of files) fileList.append(el("li", undefined, `${folder}${file}`));
  own.append(fileList);
  main.append(own);

  doc.body.replaceChildren(main);
  return main;
}
