import { beforeAll, describe, expect, it } from "vitest";
import { activeTemplate } from "../../src/editor/registry";
import { fontOf, fontStyles, quorelFonts } from "../../src/output/fonts";
import { numericCitations, settingsCss, settingsLines } from "../../src/output/settings";
import { documentBody } from "../../src/output/source";
import { parameters } from "../../src/templates/document/parameters";
import { body, useDocumentTemplate } from "./helpers";

beforeAll(() => useDocumentTemplate());

const lines = (attributes: Record<string, string>): string => documentBody(body("", attributes));

describe("document settings", () => {
  it.each([
    [{ paper: "a5" }, '#set page(paper: "a5")\n'],
    [{ "page-numbers": "hidden", orientation: "landscape" }, "#set page(numbering: none)\n#set page(flipped: true)\n"],
    [{ "line-spacing": "double", justify: "justified" }, "#set par(leading: 1.5em)\n#set par(justify: true)\n"],
    [{ "list-numbering": "a)", "citation-style": "apa" }, '#set enum(numbering: "a)")\n#set bibliography(style: "apa")\n'],
    [{ header: "title" }, "#set page(header: context align(right, text(size: 0.8em, document.title)))\n"],
    [{ paper: "b5", "text-size": "10.5" }, ""],
  ])("basic writes %j as %j", (attributes, written) => {
    expect(lines(attributes)).toBe(written);
  });

  it("writes the lines in the look's order, whatever the order on the root", () => {
    const root = body("", { "citation-style": "mla", language: "de", margins: "3", paper: "us-letter" });
    expect(settingsLines(root, parameters)).toBe(
      '#set page(paper: "us-letter")\n#set page(margin: 3cm)\n#set text(lang: "de")\n#set bibliography(style: "mla")\n',
    );
  });

  it("writes only the settings the current look declares, and keeps the others on the root", () => {
    const attributes = { margins: "2", "text-size": "10.5", accent: "emerald", "line-spacing": "normal" };
    expect(lines({ ...attributes, look: "modern" })).toBe("#set par(leading: 0.65em)\n");
    expect(lines({ ...attributes, look: "micro" })).toBe("#set text(size: 10.5pt)\n#set par(leading: 0.65em)\n");
    expect(lines({ ...attributes, look: "metropole" })).toBe('#accent.update(rgb("#1f7a4f"))\n#set par(leading: 0.65em)\n');
    expect(lines(attributes)).toBe("#set page(margin: 2cm)\n#set par(leading: 0.65em)\n");
  });

  it("writes the section header as one context block", () => {
    expect(lines({ header: "section" })).toBe(
      [
        "#set page(header: context {",
        "  let before = query(heading.where(level: 1, outlined: true).before(here()))",
        "  let on = query(heading.where(level: 1, outlined: true)).filter((h) => h.location().page() == here().page())",
        "  let last = if before != () { before.last() } else if on != () { on.first() }",
        "  if last != none { align(right, text(size: 0.8em, last.body)) }",
        "})",
        "",
      ].join("\n"),
    );
  });

  it("styles the editing view for every value with CSS", () => {
    const css = settingsCss(activeTemplate().parameters ?? []).split("\n");
    expect(css).toContain('.text > w-body[text-size="10"] { font-size: 0.909em; }');
    expect(css).toContain('.text > w-body[text-size="12"] { font-size: 1.091em; }');
    expect(css).toContain('.text > w-body[justify="justified"] { text-align: justify; hyphens: auto; }');
    expect(css).toContain('.text > w-body[line-spacing="wide"] { line-height: 1.85; }');
    expect(css).toHaveLength(3 + 3 + 2);
  });

  it("treats citations as numeric for ieee, vancouver and no style", () => {
    expect(["ieee", "vancouver", "apa", null].map((style) => numericCitations(body("", style ? { "citation-style": style } : {})))).toEqual([
      true,
      true,
      false,
      true,
    ]);
  });
});

describe("fonts", () => {
  it("writes a font's families as a tuple and refuses names outside the list", () => {
    expect(quorelFonts("times")).toBe('("Times New Roman", "Times", "Liberation Serif", "TeX Gyre Termes", "Nimbus Roman",)');
    expect(quorelFonts("trebuchet")).toBe('("Trebuchet MS",)');
    expect(fontOf(body("", { "title-font": "comic" }), "title-font")).toBeUndefined();
    expect(fontStyles().split("\n")).toContain(
      'span.font-verdana { font-family: "Verdana", "DejaVu Sans", sans-serif; }',
    );
  });

  it("gives the title its font and the text its own", () => {
    const root = body(`<w-title>\u200bA\u200b</w-title>`, { "title-font": "didot", "text-font": "helvetica" });
    expect(documentBody(root)).toBe(
      '#set text(font: ("Helvetica Neue", "Helvetica", "Arial", "Liberation Sans", "TeX Gyre Heros", "Nimbus Sans",))\n\n#set document(title: "A")\n#Title(font: ("Didot", "Bodoni 72", "Bodoni MT",))[A]',
    );
  });
});
