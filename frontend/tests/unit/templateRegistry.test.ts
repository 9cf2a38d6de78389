import { describe, expect, it } from "vitest";
import { classFor, templateClasses } from "../../src/editor/registry";
import { PACKAGE_REGISTRY_NAME, creditText, credits } from "../../src/templates/credits";
import { DEFAULT_ENTRY, entryFromAddress, groups, registry } from "../../src/templates/registry";

describe("template registry", () => {
  it("lists its entries with their templates, looks and visibility", () => {
    const rows = Object.entries(registry).map(([key, e]) => [key, e.label, e.template, e.look ?? null, e.hidden === true, e.credit?.license ?? null]);
    expect(rows).toEqual([
      ["basic", "Basic", "document", "basic", false, null],
      ["book", "Book", "book", null, true, null],
      ["document", "Document", "document", null, true, null],
      ["modern", "Modern", "document", "modern", false, null],
      ["fireside", "Fireside", "fireside", null, false, "MIT"],
      ["ieee", "IEEE paper", "ieee", null, false, "MIT-0"],
      ["ilm", "Ilm", "book", "ilm", false, "MIT-0"],
      ["kao", "Kao", "book", "kao", false, "LPPL 1.3c"],
      ["micro", "Humble", "document", "micro", false, "LPPL 1.3c"],
      ["lambda", "Lambda", "book", "lambda", false, "MIT"],
      ["latexy", "LaTeXy", "book", "latexy", false, "MIT-0"],
      ["orange", "Orange", "book", "orange", false, "MIT-0"],
      ["folklore", "Folklore", "folklore", null, false, "MIT"],
      ["fcfm", "FCFM exercises", "fcfm", null, false, "MIT"],
      ["metropole", "Metropole", "document", "metropole", false, "GPL-3.0"],
      ["nutshell", "Nutshell CV", "nutshell", null, false, "MPL-2.0"],
      ["recipe", "Recipe", "recipe", null, false, null],
    ]);
    expect(DEFAULT_ENTRY).toBe("basic");
    expect(registry.ieee.credit?.template).toBe("charged-ieee");
    expect(registry.recipe.description).toBe(
      "Recipes, one or a whole cookbook: the dish, how many it serves and how long it takes, the ingredients in a box and the steps, numbered.",
    );
  });

  it("groups the visible entries for the chooser", () => {
    expect(groups.map((g) => [g.label, g.entries])).toEqual([
      ["Document", ["basic", "modern", "micro", "metropole"]],
      ["Book", ["latexy", "orange", "kao", "ilm", "lambda"]],
      ["Paper", ["ieee"]],
      ["Letter", ["fireside"]],
      ["CV", ["nutshell"]],
      ["Exercises", ["fcfm"]],
      ["Recipes", ["recipe"]],
      ["Novel", ["folklore"]],
    ]);
    const listed = groups.flatMap((g) => g.entries);
    const hidden = Object.keys(registry).filter((k) => !listed.includes(k));
    expect(hidden).toEqual(["book", "document"]);
    expect(groups[0].description).toBe("A text with a title, sections, lists, figures, tables, formulas, footnotes and references.");
  });

  it("writes the credit text in three lines", () => {
    const credit = registry.fireside.credit;
    expect(credit).toBeDefined();
    if (!credit) return;
    expect(creditText(credit).split("\n")).toEqual([
      `This is adapted from the template fireside in ${PACKAGE_REGISTRY_NAME}.`,
      "We thank its author, the authors of fireside, and its MIT License, which allows us to use it.",
      "If you find any problem with the template or have suggestions, write to us.",
    ]);
    // Nothing but what is known of a work: no invented address, author or contact.
    for (const c of Object.values(credits)) {
      expect(c.author).toBe(`the authors of ${c.template.replace("of the manual of ", "")}`);
      expect(creditText(c)).not.toMatch(/@|https?:/);
    }
    expect(creditText({ template: "kaobook", in: "LaTeX", url: "u", author: "a", license: "LPPL 1.3c" })).toMatch(
      /^This is adapted from the template kaobook in LaTeX \(u\)\.\nWe thank its author, a, and its LPPL 1\.3c License/,
    );
  });

  it("reads the entry from the address", () => {
    expect(entryFromAddress("?template=ieee&x=1")).toBe("ieee");
    expect(entryFromAddress("?template=nonsense")).toBeUndefined();
    expect(entryFromAddress("?template=toString")).toBeUndefined();
    expect(entryFromAddress("")).toBeUndefined();
  });

  it("loads a template once whatever entry asks for it", async () => {
    const [a, b] = await Promise.all([registry.basic.load(), registry.metropole.load()]);
    expect(a).toBe(b);
    expect(await registry.document.load()).toBe(a);
    expect(a.name).toBe("document");
    expect(templateClasses()[0].tag).toBe("w-fragment");
    expect(classFor("w-body")).toBeDefined();
    // Another template in the same page is refused.
    await expect(registry.ieee.load()).rejects.toThrow("this page already holds the template \"document\", and a page holds one template");
  });
});
