import { beforeAll, describe, expect, it } from "vitest";
import { folkloreTemplate, loadFolkloreTemplate } from "../../src/templates/folklore/index";
import { preamble } from "../../src/templates/folklore/output";
import { classFor } from "../../src/editor/registry";
import { anatomyComparison, golden, output, t, templateDoc, Z } from "./templateHelpers";

beforeAll(() => {
  loadFolkloreTemplate();
});

const cover = (title: string, author: string): string =>
  `<w-cover><w-cover-title>${title}</w-cover-title><w-cover-authors>${author}</w-cover-authors></w-cover>`;

describe("the novel's elements write", () => {
  it.each([
    [t(""), "none"],
    [t("   "), "none"],
    [t("Ann Lee"), "[Ann Lee]"],
    [`${Z}Ann<w-line-break></w-line-break>Bo${Z}`, "[Ann#linebreak();Bo]"],
  ])("the title page with the author %j as %s", (author, written) => {
    const d = templateDoc(cover(t("Tale"), author));
    expect(output(d.root.querySelector("w-cover"))).toBe(`#show: Novel.with(\n  title: [Tale],\n  author: ${written},\n)`);
  });

  it("the author's notes by name, a chapter with its label, figures without caption titles", () => {
    const d = templateDoc(
      `<w-section w-id="two">${t("Two")}</w-section><w-author-notes>${t("A note.")}</w-author-notes>` +
        `<w-paragraph>${Z}See <w-ref to="two" form="full"></w-ref>.${Z}</w-paragraph>` +
        `<w-figure><w-image src="media/a.jpg"></w-image><w-caption>${t("Sky")}</w-caption></w-figure>`,
    );
    expect(output(d.root.querySelector("w-author-notes"))).toBe("#AuthorNotes[A note.]");
    expect(output(d.root.querySelector("w-section"))).toBe("#Section[Two] <two>");
    expect(output(d.root.querySelector("w-figure"))).toBe('#Figure("media/a.jpg")[Sky]');
  });
});

describe("the novel's schema", () => {
  it("numbers chapters in roman numerals with the supplement Chapter", () => {
    const section = classFor("w-section")!;
    expect([section.referenceable, section.targetNumbering]).toEqual(["Chapter", "i"]);
    expect(section.convertibleTo).toEqual(["w-subsection", "w-subsubsection", "w-paragraph"]);
    expect(classFor("w-paragraph")!.convertibleTo).toContain("w-author-notes");
    expect(classFor("w-quote")!.convertibleTo).toEqual(["w-paragraph", "w-author-notes"]);
    expect(classFor("w-author-notes")!.convertibleTo).toEqual(["w-paragraph", "w-quote"]);
    expect(classFor("w-figure")!.floatable).toBe(false);
    expect(classFor("w-figure")!.parts.map((p) => p.tag)).toEqual(["w-image", "w-caption"]);
    expect(classFor("w-title")).toBeUndefined();
  });

  it("defaults to half letter, 0.6 in margins and 10 pt", () => {
    const byDefault = Object.fromEntries(folkloreTemplate.parameters!.map((s) => [s.attribute, s.byDefault]));
    expect(byDefault).toEqual({
      paper: "Half letter",
      margins: "0.6 in",
      "text-size": "10 pt",
      "line-spacing": "Normal",
      language: "English",
      "citation-style": "IEEE",
    });
  });
});

describe("the novel's preamble", () => {
  it("imports the running-heading package and calls it once, for the chapter", () => {
    expect(preamble).toContain('#import "@preview/hydra:0.6.2": hydra\n');
    expect(preamble.split("hydra(").length).toBe(2);
    expect(preamble).toContain("hydra(1)");
  });

  it("sets a half-letter page with the novel's margins and a scene break of three asterisks", () => {
    expect(preamble).toContain("width: 5.5in,\n  height: 8.5in,\n  margin: (x: 0.6in, top: 0.9in, bottom: 0.5in),");
    expect(preamble).toContain("[\\* \\* \\*]");
    expect(preamble).toContain('pagebreak(weak: true, to: "odd")');
  });

  it("ships EB Garamond in four faces with its licence", () => {
    expect(folkloreTemplate.output!.fonts).toHaveLength(5);
  });
});

describe("the novel's documents", () => {
  it.each([
    ["sample", async () => folkloreTemplate.sampleDocument],
    ["example", async () => folkloreTemplate.example!()],
  ])("the %s has the source of its golden file", async (kind, html) => {
    const d = templateDoc(await html());
    expect(d.violations()).toEqual([]);
    const source = d.source();
    expect(source).toBe(golden(`folklore-${kind}.qrl`, source));
  });
});

describe("the anatomy page", () => {
  it("lists the template's own elements as new", async () => {
    const { news } = await anatomyComparison();
    expect(news.sort()).toEqual(["w-author-notes", "w-cover", "w-cover-authors", "w-cover-title"]);
  });
});
