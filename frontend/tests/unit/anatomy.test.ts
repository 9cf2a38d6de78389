// The anatomy page: its sections composed from the declarations, the
// comparison with Basic, the tree and the rules.
import { describe, expect, it } from "vitest";
import { element, type ElementClass } from "../../src/editor/element";
import { activeTemplate, setLookRoot, templateClasses } from "../../src/editor/registry";
import type { TemplateRecord } from "../../src/editor/template";
import { alike, loadBasicElements, renderAnatomy, wordMapping } from "../../src/ui/anatomy";
import { useDocumentTemplate } from "./helpers";

const texts = (selector: string): string[] => Array.from(document.querySelectorAll(selector), (n) => n.textContent ?? "");

/** The row of the elements table for that tag. */
function elementRow(tag: string): Element {
  const section = Array.from(document.querySelectorAll("main > section")).find((s) => s.firstElementChild?.textContent === "The elements");
  const code = Array.from(section?.querySelectorAll("td code.tag") ?? []).find((c) => c.textContent === tag);
  const tr = code?.closest("tr");
  if (!tr) throw new Error(`no row for ${tag}`);
  return tr;
}

/** That row's five cells' texts. */
const row = (tag: string): string[] => Array.from(elementRow(tag).children, (td) => td.textContent ?? "");

const behaviour = (tag: string): string[] => Array.from(elementRow(tag).querySelectorAll("ul.behavior > li"), (li) => li.textContent ?? "");

/** The entries of a tree entry's nested list. */
const entries = (li: Element | null | undefined): Element[] =>
  Array.from(Array.from(li?.children ?? []).find((c) => c.localName === "ul")?.children ?? []);

const childOfClass = (el: Element | null | undefined, className: string): Element | undefined =>
  Array.from(el?.children ?? []).find((c) => c.classList.contains(className));

const tagOf = (li: Element): string | null | undefined => childOfClass(li, "named")?.querySelector("code.tag")?.textContent;

describe("the anatomy page of Basic", () => {
  it("has its title and sections in order, no comparison, and composes each element's lines", async () => {
    useDocumentTemplate();
    const root = document.createElement("w-body");
    root.setAttribute("look", "basic");
    setLookRoot(root);
    const template = activeTemplate();
    await renderAnatomy(template, "Basic", "A plain document.");

    expect(document.title).toBe("How Basic is made");
    expect(document.body.classList.contains("anatomy")).toBe(true);
    expect(texts("main > header > *")).toEqual(["How it is made", "Basic", "A plain document."]);
    expect(texts("main > section > h2")).toEqual([
      "The structure",
      "Inside the text",
      "The elements",
      "The formats of the text",
      "The settings of the document",
      "Fonts",
      "The rules of repair()",
      "The Quorel it writes",
      "Make your own from it",
    ]);
    const elements = templateClasses().filter((c) => c.tag !== "w-fragment").length;
    expect(texts("main .glance > li")).toEqual([
      `${elements} elements`,
      `${template.formats.length} formats of the text`,
      `${template.parameters?.length} settings of the document`,
      `${template.fonts?.fontList.length} fonts`,
    ]);
    expect(document.querySelector(".badge.new, .badge.changed")).toBeNull();

    const rules = texts("main ol.rules > li");
    expect(rules).toHaveLength(22);
    expect(rules[0]).toBe("text-nodes Adjacent text nodes are one, and empty ones go.");
    expect(rules[21]).toBe("item-kinds At the first depth, an item belongs to a list of its own kind.");

    expect(row("w-paragraph")).toEqual([
      "Paragraph w-paragraph",
      "text block",
      expect.stringContaining("Ctrl/Cmd+Alt+0 turns a paragraph into it"),
      "Paragraph",
      "paragraph style Normal",
    ]);
    expect(behaviour("w-figure")).toEqual([
      "in the Insert menu (Ctrl/Cmd+Enter, I)",
      'can be referred to as "Figure 1"',
      "stays when empty",
      "can float to the top or the bottom of its page",
    ]);
    expect(behaviour("w-item")).toContain("Enter when empty leaves its container");
    expect(behaviour("w-item")).toContain("nests, down to depth 6 (Tab, Shift+Tab)");
    expect(behaviour("w-quote")).toContain("Enter at its end makes Paragraph");
    expect(row("w-item-list")[1]).toBe("container");
    expect(row("w-item-list").slice(3)).toEqual(["ItemList", "bullet list"]);
    expect(behaviour("w-item-list")).toContain("joins the one of its kind next to it");
    expect(row("w-image")[1]).toBe("part");
    expect(row("w-footnote")[1]).toBe("inside text");
    // The elements are ordered by label.
    const table = elementRow("w-paragraph").closest("tbody") as Element;
    const labels = Array.from(table.querySelectorAll("td:first-child > .named"), (n) => n.firstChild?.textContent?.trim() ?? "");
    expect(labels).toEqual([...labels].sort((a, b) => new Intl.Collator().compare(a, b)));

    const summary = document.querySelector("main details > summary")?.textContent;
    const lines = (template.output?.preamble ?? "").replace(/\n$/, "").split("\n").length;
    expect(summary).toBe(`Show the preamble (${lines} lines)`);
    expect(document.querySelector("main details > pre")?.textContent).toBe(template.output?.preamble);

    const files = texts("main ul.files > li");
    expect(files).toContain("src/templates/document/index.ts");
    expect(files).toContain("src/templates/document/looks/micro.ts");
    expect(texts("main section:last-of-type > p")).toContain(`Its ${files.length} files:`);
  });

  it("draws the tree from the root with its parts and default children", async () => {
    useDocumentTemplate();
    await renderAnatomy(activeTemplate(), "Basic", "");
    const tree = document.querySelector("main ul.tree") as HTMLElement;
    const top = tree.firstElementChild as Element;
    expect(childOfClass(top, "named")?.textContent).toBe("Document w-body");
    // The root names no default child of its own, its entries do.
    expect(childOfClass(top, "note")).toBeUndefined();
    const figure = entries(top).find((li) => tagOf(li) === "w-figure");
    expect(entries(figure).map((li) => li.textContent)).toEqual([
      "part Image w-image",
      "part Caption title w-caption-title",
      "part Figure caption w-caption",
    ]);
    const list = entries(top).find((li) => tagOf(li) === "w-item-list");
    expect(childOfClass(list, "note")?.textContent).toBe(" · new children are Item");
    expect(entries(list).map(tagOf)).toEqual(["w-item", "w-enumeration-item"]);
    // Inline tags stay out of the tree.
    expect(Array.from(tree.querySelectorAll("code.tag"), (c) => c.textContent)).not.toContain("w-footnote");
  });
});

describe("the anatomy page of another template", () => {
  const rule = { id: "tidy-notes", each: () => [], invalid: () => false, fix: () => undefined };

  async function testTemplate(): Promise<{ classes: ElementClass[]; basic: Map<string, ElementClass> }> {
    const basic = await loadBasicElements();
    const Body = basic.get("w-body") as ElementClass;
    // One more accepted child on the root; a list whose items hold lists of their own kind.
    const MoreBody = class extends Body {};
    MoreBody.allowedChildren = [...Body.allowedChildren, "w-nested-list"];
    const NestedList = element("w-nested-list", { label: "Nested list", schema: { content: "children", children: ["w-nested-item"], defaultChild: "w-nested-item" } });
    const NestedItem = element("w-nested-item", {
      label: "Nested item",
      schema: { content: "children", children: ["w-paragraph", "w-nested-list"], defaultChild: "w-paragraph" },
    });
    const classes = [...basic.values()].map((cls) => (cls === Body ? MoreBody : cls));
    classes.push(NestedList, NestedItem);
    return { classes, basic };
  }

  it("lists the new and changed elements, an undescribed rule by its id, and expands a recursive list once", async () => {
    useDocumentTemplate();
    const { classes, basic } = await testTemplate();
    const template: TemplateRecord = { ...activeTemplate(), name: "nested", rules: [rule], parameters: [], fonts: undefined, output: undefined };
    await renderAnatomy(template, "Nested", "Lists in lists.", { classes, basic: async () => basic, files: ["index.ts"] });

    expect(texts("main .glance > li").slice(0, 3)).toEqual([`${classes.length} elements`, "2 only in this template", "1 changed from Basic"]);
    expect(texts("main .glance > li").slice(4)).toEqual(["0 settings of the document", "0 fonts"]);
    const headings = texts("main > section > h2");
    expect(headings[0]).toBe("What makes it different from Basic");
    expect(headings).not.toContain("Fonts");
    expect(headings).not.toContain("The settings of the document");
    expect(headings).not.toContain("The Quorel it writes");
    expect(texts("main ul.differences > li")).toEqual([
      "new Nested list w-nested-list — container",
      "new Nested item w-nested-item — container",
      "changed Document w-body — contains also Nested list",
    ]);
    expect(row("w-body")[0]).toBe("changed Document w-body");
    expect(row("w-paragraph")[0]).toBe("Paragraph w-paragraph");

    const rules = texts("main ol.rules > li");
    expect(rules).toHaveLength(23);
    expect(rules[22]).toBe("tidy-notes");
    expect(texts("main ul.files > li")).toEqual(["src/templates/nested/index.ts"]);

    // Root › Nested list › Nested item › (Paragraph, Nested list not expanded again).
    const top = document.querySelector("main ul.tree")?.firstElementChild;
    const list = entries(top).find((li) => tagOf(li) === "w-nested-list");
    const items = entries(list);
    expect(items.map(tagOf)).toEqual(["w-nested-item"]);
    const inner = entries(items[0]);
    expect(inner.map(tagOf)).toEqual(["w-paragraph", "w-nested-list"]);
    expect(inner[1].querySelector("ul")).toBeNull();
  });

  it("compares on the nine properties and writes each difference", async () => {
    const basic = await loadBasicElements();
    const Section = basic.get("w-section") as ElementClass;
    const same = class extends Section {};
    expect(alike(same, Section)).toBe(true);
    // Properties outside the nine do not count.
    same.icon = "other";
    same.unique = true;
    expect(alike(same, Section)).toBe(true);
    const renamed = class extends Section {};
    renamed.label = "Chapter";
    renamed.quorel = null;
    renamed.level = 2;
    expect(alike(renamed, Section)).toBe(false);
    useDocumentTemplate();
    const classes = [...basic.values()].map((cls) => (cls === Section ? renamed : cls));
    await renderAnatomy({ ...activeTemplate(), name: "renamed" }, "Renamed", "", { classes, basic: async () => basic, files: [] });
    expect(texts("main ul.differences .note")).toEqual([
      ' — called "Chapter", not "Section"; its Quorel function is none, not Section; heading of level 2, not 1',
    ]);
  });

  it("names the Word mapping of each kind of declaration", () => {
    expect(
      [
        { paragraph: "Heading1" },
        { list: "number" as const },
        { footnote: true as const },
        { skip: true as const },
        { table: true as const },
        null,
      ].map((w) => wordMapping(w)),
    ).toEqual(["paragraph style Heading1", "number list", "footnote", "nothing", "table", ""]);
  });
});
