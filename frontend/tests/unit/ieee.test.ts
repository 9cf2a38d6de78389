import { beforeAll, describe, expect, it } from "vitest";
import { activeTemplate, classFor } from "../../src/editor/registry";
import { referenceText } from "../../src/editor/ids";
import { settingsLines } from "../../src/output/settings";
import { bibliographyLines } from "../../src/editor/bibliography";
import { mediaStore } from "../../src/output/media";
import { loadIeeeTemplate } from "../../src/templates/ieee/index";
import { ieeePreamble } from "../../src/templates/ieee/output";
import { Z, documentSources, golden, output, t, templateDoc } from "./templateHelpers";
import { anatomyComparison } from "./templateHelpers";

beforeAll(() => loadIeeeTemplate());

const BR = "<w-line-break></w-line-break>";
const head = (authors: string, abstract = "", terms = ""): string =>
  `<w-paper-head><w-paper-title>${t("On Tea")}</w-paper-title><w-authors>${authors}</w-authors>` +
  `<w-abstract>${t(abstract)}</w-abstract><w-index-terms>${t(terms)}</w-index-terms></w-paper-head>`;

describe("the paper's head", () => {
  it("cuts an author at its first line break: the name, then the details with the later breaks", () => {
    const d = templateDoc(head(`<w-author>${t("Ada")}${BR}${t("Dept")}${BR}${t("ada@x.org")}</w-author>`));
    expect(output(d.root.querySelector("w-author"))).toBe("(name: [Ada], details: [Dept#linebreak();ada\\@x.org])");
  });

  it("writes the whole head, one argument a line, and the authors one a line", () => {
    const d = templateDoc(head(`<w-author>${t("Ada")}</w-author><w-author>${t("Bram")}</w-author>`, "Short.", "tea, cups"));
    expect(output(d.root.querySelector("w-paper-head"))).toBe(
      [
        "#show: Paper.with(",
        "  title: [On Tea],",
        "  authors: (",
        "    (name: [Ada], details: []),",
        "    (name: [Bram], details: []),",
        "  ),",
        "  abstract: [Short.],",
        "  index-terms: [tea, cups],",
        ")",
      ].join("\n"),
    );
  });

  it("writes none for an empty or blank abstract and index terms, and () without authors", () => {
    const d = templateDoc(head("", "", "   "));
    const out = output(d.root.querySelector("w-paper-head"));
    expect(out).toContain("\n  authors: (),\n");
    expect(out).toContain("\n  abstract: none,\n");
    expect(out).toContain("\n  index-terms: none,\n");
    expect(d.violations()).toEqual([]);
  });

  it("keeps its parts when empty, stays first, and a lone author still writes an array", () => {
    const d = templateDoc(`<w-paragraph>${t("Before")}</w-paragraph>` + head(`<w-author>${t("Ada")}</w-author>`));
    expect(d.root.firstElementChild?.localName).toBe("w-paper-head");
    expect(output(d.root.querySelector("w-authors"))).toBe("\n    (name: [Ada], details: []),\n  ");
  });
});

describe("the paper's elements", () => {
  it("numbers sections I, tables I, figures and equations in its own way", () => {
    const d = templateDoc(
      head("") +
        `<w-section>${t("One")}</w-section><w-section w-id="s">${t("Two")}</w-section>` +
        `<w-math-block w-id="e"><w-math-icon></w-math-icon>${t("x")}</w-math-block>` +
        `<w-table w-id="tb"><w-table-caption>${t("T")}</w-table-caption><w-row><w-cell>${t("a")}</w-cell></w-row></w-table>` +
        `<w-figure w-id="f"><w-image src="media/a.png"></w-image><w-caption>${t("F")}</w-caption></w-figure>` +
        `<w-paragraph>${Z}<w-ref to="s"></w-ref><w-ref to="e"></w-ref><w-ref to="tb"></w-ref><w-ref to="f"></w-ref>${Z}</w-paragraph>`,
    );
    const refs = Array.from(d.root.querySelectorAll("w-ref")).map(referenceText);
    expect(refs).toEqual(["Section II", "(1)", "Table I", "Fig. 1"]);
    expect(output(d.root.querySelector("w-math-block"))).toBe("$ x $ <e>");
    expect(output(d.root.querySelector("w-figure"))).toBe('#Figure("media/a.png")[F] <f>');
  });

  it("has no caption titles, no floating figures, three heading levels and no title page", () => {
    expect(classFor("w-figure")?.parts.map((p) => p.tag)).toEqual(["w-image", "w-caption"]);
    expect(classFor("w-diagram")?.parts.map((p) => p.tag)).toEqual(["w-diagram-source", "w-caption"]);
    expect(classFor("w-table")?.parts.map((p) => p.tag)).toEqual(["w-table-caption"]);
    expect(classFor("w-figure")?.floatable).toBe(false);
    for (const tag of ["w-title", "w-subtitle", "w-date", "w-subsubsubsection", "w-caption-title"]) expect(classFor(tag)).toBeUndefined();
    expect(classFor("w-section")?.convertibleTo).toEqual(["w-subsection", "w-subsubsection", "w-paragraph"]);
    expect(classFor("w-body")?.label).toBe("Paper");
    expect(classFor("w-body")?.attributes).toEqual(["title-font", "text-font", "paper", "language", "citation-style"]);
  });

  it("drops an element the paper does not have, keeping its words", () => {
    const d = templateDoc(head("") + `<w-subsubsubsection>${t("Deep")}</w-subsubsubsection>`);
    expect(d.violations()).toEqual([]);
    expect(d.root.textContent).toContain("Deep");
  });
});

describe("the paper's bibliography in the editor", () => {
  it("numbers the cited entries in citation order for ieee, vancouver or no style, else sorts them", () => {
    mediaStore.put("media/works.bib", new TextEncoder().encode("@misc{z, author={Zed, A.}, title={Zeta}}\n@misc{a, author={Abel, B.}, title={Alpha}}"));
    const html = head("") + `<w-paragraph>${Z}<w-cite key="z"></w-cite><w-cite key="a"></w-cite>${Z}</w-paragraph><w-bibliography src="media/works.bib"></w-bibliography>`;
    for (const style of [undefined, "ieee", "vancouver"]) {
      const d = templateDoc(html, style ? { "citation-style": style } : {});
      expect(bibliographyLines(d.root.querySelector("w-bibliography")!)).toEqual(["[1] Zed. Zeta.", "[2] Abel. Alpha."]);
    }
    const d = templateDoc(html, { "citation-style": "mla" });
    expect(bibliographyLines(d.root.querySelector("w-bibliography")!)).toEqual(["Abel. Alpha.", "Zed. Zeta."]);
  });
});

describe("the paper's settings and preamble", () => {
  it("writes Letter and A4 with the A4 margins", () => {
    const d = templateDoc("", { paper: "a4", language: "de" });
    expect(settingsLines(d.root, activeTemplate().parameters!)).toBe(
      '#set page(paper: "a4", margin: (x: 41.5pt, top: 80.51pt, bottom: 89.51pt))\n#set text(lang: "de")\n',
    );
    expect(activeTemplate().parameters!.map((s) => [s.attribute, s.byDefault])).toEqual([
      ["paper", "Letter"],
      ["language", "English"],
      ["citation-style", "IEEE"],
    ]);
  });

  it("begins with its name, the credit and the licence, and defines what the elements call", () => {
    expect(ieeePreamble.startsWith("// Generated by Tarvel, ieee template.\n//\n// This is adapted from the template charged-ieee")).toBe(true);
    expect(ieeePreamble).toContain("// MIT No Attribution");
    for (const fn of ["Paper(title: [], authors: (), abstract: none, index-terms: none, body)", "Figure(path, caption, width: auto)", "Diagram(source, caption)", "Marginnote(body)", "Table(columns: 1, width: auto, caption: [], header: none, ..cells)"]) {
      expect(ieeePreamble).toContain(`#let ${fn} =`);
    }
    expect(activeTemplate().output!.fonts).toHaveLength(8);
  });

  it("writes its sample and example as their golden sources, with a valid document each", async () => {
    const { sample, example } = await documentSources(activeTemplate());
    expect(sample).toBe(golden("ieee-sample.qrl", sample));
    expect(example).toBe(golden("ieee-example.qrl", example));
    expect(templateDoc(activeTemplate().sampleDocument).violations()).toEqual([]);
    expect(templateDoc(await activeTemplate().example!()).violations()).toEqual([]);
  });
});

describe("the anatomy page", () => {
  it("lists the template's own elements as new and its copies as changed", async () => {
    const { news, changed } = await anatomyComparison();
    expect(news.sort()).toEqual(["w-abstract", "w-authors", "w-index-terms", "w-paper-head", "w-paper-title"]);
    expect(changed).toEqual(expect.arrayContaining(["w-body", "w-figure", "w-diagram", "w-table"]));
  });
});
