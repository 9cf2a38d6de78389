import { readFileSync } from "node:fs";
import { join } from "node:path";
import { beforeAll, describe, expect, it } from "vitest";
import { loadRecipeTemplate, recipeTemplate } from "../../src/templates/recipe/index";
import { preamble, scaleFunction } from "../../src/templates/recipe/output";
import { classFor } from "../../src/editor/registry";
import { runCommand, Session } from "../../src/editor/commands";
import { anatomyComparison, golden, output, t, templateDoc } from "./templateHelpers";

beforeAll(() => {
  loadRecipeTemplate();
});

const ingredient = (amount: string, name: string): string =>
  `<w-ingredient><w-amount>${t(amount)}</w-amount><w-ingredient-name>${t(name)}</w-ingredient-name></w-ingredient>`;
const facts = (serves: string, prep: string, cook: string): string =>
  `<w-facts><w-serves>${t(serves)}</w-serves><w-prep-time>${t(prep)}</w-prep-time><w-cook-time>${t(cook)}</w-cook-time></w-facts>`;

describe("the recipe's elements write", () => {
  it("the facts as three strings, empty parts as empty strings, quotes escaped", () => {
    const d = templateDoc(`<w-dish>${t("Soup")}</w-dish>${facts("", "", "")}`);
    expect(output(d.root.querySelector("w-facts"))).toBe('#Facts(serves: "", prep: "", cook: "")');
    const e = templateDoc(`<w-dish>${t("Soup")}</w-dish>${facts('4 "big"', "10 min", "1\\2 h")}`);
    expect(output(e.root.querySelector("w-facts"))).toBe('#Facts(serves: "4 \\"big\\"", prep: "10 min", cook: "1\\\\2 h")');
  });

  it("seven ingredients as seven entries in order, a group among them, the list closed on its own line", () => {
    const items = ["1", "2", "3", "4", "5", "6", "7"].map((n) => ingredient(`${n} g`, `item ${n}`));
    const d = templateDoc(`<w-ingredients><w-ingredient-group>${t("Dough")}</w-ingredient-group>${items.join("")}</w-ingredients>`);
    const entries = ["1", "2", "3", "4", "5", "6", "7"].map((n) => `  Ingredient("${n} g", [item ${n}]),\n`).join("");
    expect(output(d.root.querySelector("w-ingredients"))).toBe(`#Ingredients(\n  Group[Dough],\n${entries})`);
  });

  it("the quantity as a string and the name as markup", () => {
    const d = templateDoc(`<w-ingredients>${ingredient('½ "cup"', "sugar_*")}</w-ingredients>`);
    expect(output(d.root.querySelector("w-ingredient"))).toBe('Ingredient("½ \\"cup\\"", [sugar\\_\\*])');
  });

  it("the steps as content blocks, the tip, an unnumbered section and the title even when empty", () => {
    const d = templateDoc(
      `<w-title>${t("")}</w-title><w-steps><w-step>${t("Mix.")}</w-step><w-step>${t("Bake.")}</w-step></w-steps>` +
        `<w-dish>${t("Soup")}</w-dish><w-subsection w-id="s">${t("For the sauce")}</w-subsection><w-chef-tip>${t("Hot.")}</w-chef-tip>`,
    );
    expect(output(d.root.querySelector("w-steps"))).toBe("#Steps(\n  [Mix.],\n  [Bake.],\n)");
    expect(output(d.root.querySelector("w-subsection"))).toBe("#Subsection[For the sauce]");
    expect(output(d.root.querySelector("w-chef-tip"))).toBe("#ChefTip[Hot.]");
    expect(output(d.root.querySelector("w-title"))).toBe("#Title[]");
  });

  it("figures and tables without labels or caption titles, never numbered", () => {
    const d = templateDoc(
      `<w-figure w-id="f"><w-image src="media/a.jpg" width="50"></w-image><w-caption>${t("Cake")}</w-caption></w-figure>` +
        `<w-table w-id="t"><w-table-caption>${t("Times")}</w-table-caption><w-row><w-cell>${t("a")}</w-cell></w-row></w-table>`,
    );
    expect(output(d.root.querySelector("w-figure"))).toBe('#Figure("media/a.jpg", width: 50%)[Cake]');
    expect(output(d.root.querySelector("w-table"))).toBe("#Table(\n  columns: 1,\n  caption: [Times],\n  [a],\n)");
    expect(classFor("w-figure")?.referenceable).toBeNull();
    expect(classFor("w-figure")?.floatable).toBe(false);
    expect(classFor("w-table")?.referenceable).toBeNull();
  });
});

describe("the recipe's schema", () => {
  it("merges two ingredient lists and two step lists typed one after the other", () => {
    const d = templateDoc(
      `<w-ingredients>${ingredient("1", "a")}</w-ingredients><w-ingredients>${ingredient("2", "b")}</w-ingredients>` +
        `<w-steps><w-step>${t("x")}</w-step></w-steps><w-steps><w-step>${t("y")}</w-step></w-steps>`,
    );
    expect(d.root.querySelectorAll("w-ingredients")).toHaveLength(1);
    expect(d.root.querySelectorAll("w-ingredient")).toHaveLength(2);
    expect(d.root.querySelectorAll("w-steps")).toHaveLength(1);
  });

  it("keeps formats and inline elements out of the quantity and the facts", () => {
    const d = templateDoc(
      `<w-ingredients><w-ingredient><w-amount>\u200b<span class="bold">2</span> g<w-footnote><w-footnote-icon></w-footnote-icon>${t("n")}</w-footnote>\u200b</w-amount>` +
        `<w-ingredient-name>${t("salt")}</w-ingredient-name></w-ingredient></w-ingredients>`,
    );
    const amount = d.root.querySelector("w-amount")!;
    expect(amount.querySelector("span, w-footnote")).toBeNull();
    expect(output(d.root.querySelector("w-ingredient"))).toMatch(/^Ingredient\("2 g/);
  });

  it("offers no code format and no numbered list", () => {
    expect(recipeTemplate.formats.map((f) => f.class)).not.toContain("code");
    expect(classFor("w-enumeration-list")).toBeUndefined();
    expect(classFor("w-item")?.becomes).toEqual([]);
  });
});

describe("the recipe's preamble", () => {
  it("holds the scaling function that the native test evaluates", () => {
    expect(preamble).toContain(scaleFunction.join("\n"));
    expect(readFileSync(join(__dirname, "golden", "templates", "recipe-scaling.qrl"), "utf8").startsWith(scaleFunction.join("\n") + "\n")).toBe(true);
  });

  it("writes the quantities setting as an update of the scale", () => {
    const scale = recipeTemplate.parameters!.find((s) => s.attribute === "scale")!;
    expect(scale.label).toBe("Quantities");
    expect(scale.byDefault).toBe("As written");
    expect(scale.output("0.5")).toBe("#RecipeScale.update(0.5)");
  });
});

describe("the recipe's documents", () => {
  it.each([
    ["sample", async () => recipeTemplate.sampleDocument],
    ["example", async () => recipeTemplate.example!()],
  ])("the %s has the source of its golden file", async (kind, html) => {
    const d = templateDoc(await html());
    expect(d.violations()).toEqual([]);
    const source = d.source();
    expect(source).toBe(golden(`recipe-${kind}.qrl`, source));
  });
});

describe("Enter in the recipe", () => {
  it("at the end of the cooking time starts an ingredient, which joins the ingredients' list", () => {
    const d = templateDoc(`<w-dish>${t("S")}</w-dish>${facts("4", "5 min", "30 min")}<w-ingredients>${ingredient("1", "egg")}</w-ingredients>`);
    const cook = d.root.querySelector("w-cook-time")!.firstChild as Text;
    d.editor.selection = { anchor: { node: cook, offset: 7 }, focus: { node: cook, offset: 7 } };
    runCommand(new Session(d.editor), { name: "enter" });
    expect(Array.from(d.root.children, (c) => c.localName)).toEqual(["w-dish", "w-facts", "w-ingredients"]);
    const items = d.root.querySelectorAll("w-ingredients > w-ingredient");
    expect(items).toHaveLength(2);
    // The caret is in the new ingredient's quantity.
    expect(d.editor.selection?.anchor.node.parentElement).toBe(items[0].querySelector("w-amount"));
  });
});

describe("the anatomy page", () => {
  it("lists the template's own elements as new", async () => {
    const { news } = await anatomyComparison();
    expect(news.sort()).toEqual(["w-amount", "w-chef-tip", "w-cook-time", "w-dish", "w-facts", "w-ingredient", "w-ingredient-group", "w-ingredient-name", "w-ingredients", "w-prep-time", "w-serves", "w-step", "w-steps"]);
  });
});
