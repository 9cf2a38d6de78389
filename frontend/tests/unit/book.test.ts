// The book template: its own elements, the replaced ones, its five looks with their
// preambles, settings, editing sheets and documents.
import { readFileSync, writeFileSync, existsSync } from "node:fs";
import { join } from "node:path";
import { strToU8, unzipSync, zipSync } from "fflate";
import { exportBundle } from "../../src/files/bundle";
import { mediaStore } from "../../src/output/media";
import { beforeAll, describe, expect, it } from "vitest";
import "../../src/editor/formatsCommands";
import { Session, runCommand } from "../../src/editor/commands";
import { activeTemplate, currentLook, loadedTemplate, setLookRoot } from "../../src/editor/registry";
import { Editor } from "../../src/editor/transaction";
import { loadHtml, readDocumentFile } from "../../src/files/saved";
import { settingsCss, settingsLines } from "../../src/output/settings";
import { storeSamples } from "./templateHelpers";
import { documentSource } from "../../src/output/source";
import { creditText } from "../../src/templates/credits";
import { fontFiles } from "../../src/templates/fonts";
import { loadBookTemplate } from "../../src/templates/book/index";
import { bookLooks } from "../../src/templates/book/looks";
import { chapterEntries } from "../../src/templates/book/Section";
import { referenceText } from "../../src/editor/ids";
import { t } from "./helpers";

beforeAll(() => loadBookTemplate());

const look = (name: string) => bookLooks.find((l) => l.name === name)!;
const text = (el: Element | null | undefined): string => (el?.textContent ?? "").replaceAll("\u200b", "");

/** A book document root with the HTML, connected to the page and bound as the look's root. */
function book(html: string, attributes: Record<string, string> = {}) {
  const root = document.createElement("w-body");
  for (const [name, value] of Object.entries(attributes)) root.setAttribute(name, value);
  document.body.replaceChildren(root);
  setLookRoot(root);
  const editor = new Editor(root);
  loadHtml(editor, html);
  for (const [name, value] of Object.entries(attributes)) editor.transaction(() => editor.setAttribute(root, name, value));
  const session = new Session(editor);
  return { root, editor, session };
}

describe("the book template", () => {
  it("is the record the registry loads: five looks, latexy first, former templates mapped to them", () => {
    const template = loadedTemplate();
    expect(template.name).toBe("book");
    expect(template.version).toBe(1);
    expect(template.styles?.map((l) => l.name)).toEqual(["latexy", "orange", "kao", "ilm", "lambda"]);
    expect(template.newDocument).toBe(look("latexy").newDocument);
    expect(template.formerly).toEqual({ latexy: "latexy", orange: "orange", kao: "kao", ilm: "ilm", lambda: "lambda" });
    expect(Object.keys(template.migrations ?? {})).toEqual(["latexy", "orange", "ilm"]);
    for (const l of bookLooks) expect(creditText(l.credit!)).toContain(`template ${l.credit!.template}`);
  });

  it("moves an abstract typed before the title after the title, subtitle, author and date", () => {
    const { root } = book(
      `<w-abstract>${t("Abs")}</w-abstract><w-title>${t("T")}</w-title><w-subtitle>${t("S")}</w-subtitle>` +
        `<w-author>${t("A")}</w-author><w-date>${t("D")}</w-date><w-paragraph>${t("P")}</w-paragraph>`,
    );
    expect(Array.from(root.children, (c) => c.localName)).toEqual(["w-title", "w-subtitle", "w-author", "w-date", "w-abstract", "w-paragraph"]);
    expect(documentSource(root)).toContain("#Date[D]\n\n#Abstract[Abs]\n\n#Paragraph[P]");
  });

  it("converts a paragraph to a Tip and back, keeping its text and inline elements", () => {
    const html = `<w-paragraph>${t("")}</w-paragraph>`;
    const { root, editor, session } = book(html);
    const paragraph = `\u200bA <span class="bold">tip</span> with a note<w-footnote collapsed=""><w-footnote-icon></w-footnote-icon>${t("n")}</w-footnote> and <w-math><w-math-icon></w-math-icon>${t("x")}</w-math>.\u200b`;
    loadHtml(editor, `<w-paragraph>${paragraph}</w-paragraph>`);
    const first = root.firstElementChild!.firstChild as Text;
    editor.selection = { anchor: { node: first, offset: 1 }, focus: { node: first, offset: 1 } };
    runCommand(session, { name: "convert", arg: "w-tip" });
    expect(root.firstElementChild?.localName).toBe("w-tip");
    expect(documentSource(root)).toContain("#Tip[A #strong[tip]; with a note#Footnote[n]; and $x$.]");
    runCommand(session, { name: "convert", arg: "w-paragraph" });
    expect(root.innerHTML).toBe(`<w-paragraph>${paragraph}</w-paragraph>`);
  });

  it("writes each box with its own function, and converts boxes and quotes among themselves", () => {
    const { root } = book(
      ["theorem", "definition", "example", "exercise", "tip", "note"].map((k) => `<w-${k}>${t(k)}</w-${k}>`).join(""),
    );
    expect(documentSource(root)).toContain("#Theorem[theorem]\n\n#Definition[definition]\n\n#Example[example]\n\n#Exercise[exercise]\n\n#Tip[tip]\n\n#Note[note]");
    const tip = customElements.get("w-tip") as unknown as { convertibleTo: readonly string[] };
    expect(tip.convertibleTo).toEqual(["w-paragraph", "w-quote", "w-theorem", "w-definition", "w-example", "w-exercise", "w-note"]);
    const quote = customElements.get("w-quote") as unknown as { convertibleTo: readonly string[] };
    expect(quote.convertibleTo).toEqual(["w-paragraph", "w-theorem", "w-definition", "w-example", "w-exercise", "w-tip", "w-note"]);
  });

  it("opens a document of the former template orange with its cover as title, author and date", () => {
    const bytes = zipSync({
      "manifest.json": strToU8(JSON.stringify({ format: "tarvel", template: "orange", templateVersion: 1 })),
      "document.html": strToU8(
        `<w-body><w-cover><w-cover-title>${t("T")}</w-cover-title><w-cover-authors>${t("A")}</w-cover-authors>` +
          `<w-cover-date>${t("D")}</w-cover-date></w-cover><w-paragraph>${t("P")}</w-paragraph></w-body>`,
      ),
    });
    expect(readDocumentFile(bytes, loadedTemplate()).html).toBe(
      `<w-body look="orange"><w-title>${t("T")}</w-title><w-author>${t("A")}</w-author><w-date>${t("D")}</w-date><w-paragraph>${t("P")}</w-paragraph></w-body>`,
    );
  });

  it("refers to a chapter as Chapter", () => {
    const { root } = book(`<w-section w-id="one">${t("One")}</w-section><w-paragraph>\u200bSee <w-ref to="one" form="full"></w-ref>.\u200b</w-paragraph>`);
    expect(referenceText(root.querySelector("w-ref")!)).toBe("Chapter 1");
  });
});

describe("the contents of a chapter", () => {
  it("lists the numbered sections one level deeper up to the next chapter, with their numbers", () => {
    const { root } = book(
      `<w-section>${t("A")}</w-section><w-subsection>${t("A1")}</w-subsection><w-subsubsection>${t("deep")}</w-subsubsection>` +
        `<w-paragraph>${t("p")}</w-paragraph><w-subsection>${t("A2")}</w-subsection><w-section>${t("B")}</w-section><w-subsection>${t("B1")}</w-subsection>`,
    );
    const [a, b] = Array.from(root.querySelectorAll("w-section"));
    expect(chapterEntries(a).map((e) => [e.number, e.text])).toEqual([["1.1", "A1"], ["1.2", "A2"]]);
    expect(chapterEntries(b).map((e) => [e.number, e.text])).toEqual([["2.1", "B1"]]);
    const sub = root.querySelector("w-subsection")!;
    expect(chapterEntries(sub).map((e) => e.text)).toEqual(["deep"]);
  });

  it("draws them in the chapter's shadow tree and redraws them only when their text changed", async () => {
    const { root, editor } = book(`<w-section>${t("A")}</w-section><w-subsection>${t("A1")}</w-subsection><w-paragraph>${t("p")}</w-paragraph>`);
    const section = root.querySelector("w-section")!;
    await Promise.resolve();
    const shown = (): string[] => Array.from(section.shadowRoot!.querySelectorAll(".contents > span"), (s) => s.textContent ?? "");
    expect(shown()).toEqual(["1.1", "A1"]);
    const before = section.shadowRoot!.querySelector(".contents > span");
    editor.transaction(() => editor.setAttribute(root.querySelector("w-paragraph")!, "align", "center"));
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(section.shadowRoot!.querySelector(".contents > span")).toBe(before);
    const heading = root.querySelector("w-subsection")!.firstChild as Text;
    editor.transaction(() => editor.insertText(heading, 3, "z"));
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(shown()).toEqual(["1.1", "A1z"]);
  });
});

describe("the settings of the looks", () => {
  it("offers each look its own settings, in its order", () => {
    const attributes = (name: string): string[] => look(name).parameters!.map((s) => s.attribute);
    expect(attributes("latexy")).toEqual(["paper", "margins", "text-size", "line-spacing", "language", "citation-style"]);
    expect(attributes("orange")).toEqual(["paper", "margins", "text-size", "line-spacing", "language", "citation-style"]);
    expect(attributes("kao")).toEqual(["paper", "text-size", "line-spacing", "language", "citation-style"]);
    expect(attributes("ilm")).toEqual(["paper", "chapter-pages", "footer", "language", "citation-style"]);
    expect(attributes("lambda")).toEqual(["paper", "margins", "page-numbers", "text-size", "line-spacing", "language", "citation-style"]);
    const defaults = (attribute: string): (string | undefined)[] =>
      bookLooks.map((l) => l.parameters!.find((s) => s.attribute === attribute)?.byDefault);
    expect(defaults("margins")).toEqual(["30 and 25 mm", "3 cm", undefined, undefined, "2.5 cm"]);
    expect(defaults("text-size")).toEqual(["12 pt", "10 pt", "10 pt", undefined, "11 pt"]);
    expect(defaults("citation-style")).toEqual(["Chicago", "IEEE", "IEEE", "IEEE", "IEEE"]);
    const sizes = look("kao").parameters!.find((s) => s.attribute === "text-size")!.values.map((v) => v.value);
    expect(sizes).toEqual(["9", "10", "11"]);
  });

  it.each([
    ["ilm", { footer: "none" }, "#footer-style.update(none)"],
    ["ilm", { footer: "page-number-center" }, '#footer-style.update("page-number-center")'],
    ["ilm", { "chapter-pages": "running" }, "#chapter-pagebreak.update(false)"],
    ["ilm", { "chapter-pages": "new" }, "#chapter-pagebreak.update(true)"],
    ["lambda", { "page-numbers": "hidden" }, "#set page(numbering: none)"],
    ["latexy", { margins: "2" }, "#set page(margin: 2cm)"],
    ["kao", { "text-size": "9" }, "#set text(size: 9pt)"],
  ])("%s with %o writes %s", (name, attributes, line) => {
    const { root } = book(`<w-paragraph>${t("x")}</w-paragraph>`, { look: name, ...attributes });
    expect(settingsLines(root, currentLook()!.parameters!)).toBe(line + "\n");
    expect(documentSource(root)).toContain(`\n${line}\n`);
  });

  it.each([
    ["latexy", "10", "0.833"],
    ["orange", "12", "1.200"],
    ["kao", "9", "0.900"],
    ["lambda", "10", "0.909"],
  ])("%s shows text-size %s at %sem while editing", (name, size, em) => {
    const css = settingsCss(look(name).parameters!);
    expect(css).toContain(`.text > w-body[text-size="${size}"] { font-size: ${em}em; }`);
  });

  it("from ilm to kao keeps chapter-pages on the root and writes only what kao declares", () => {
    const { root, editor } = book(`<w-paragraph>${t("x")}</w-paragraph>`, {
      look: "ilm",
      paper: "a5",
      "chapter-pages": "running",
      footer: "none",
      language: "de",
    });
    expect(documentSource(root)).toContain("#chapter-pagebreak.update(false)");
    editor.transaction(() => editor.setAttribute(root, "look", "kao"));
    editor.transaction(() => editor.setAttribute(root, "text-size", "11"));
    expect(root.getAttribute("chapter-pages")).toBe("running");
    expect(root.getAttribute("footer")).toBe("none");
    expect(currentLook()?.name).toBe("kao");
    expect(settingsLines(root, currentLook()!.parameters!)).toBe('#set page(paper: "a5")\n#set text(size: 11pt)\n#set text(lang: "de")\n');
    expect(documentSource(root)).not.toContain("chapter-pagebreak.update");
    expect(activeTemplate().output?.preamble).toBe(look("kao").output!.preamble);
  });
});

describe("the preambles of the looks", () => {
  const CONTRACT: Record<string, string> = {
    Title: "body, font",
    Subtitle: "body",
    Author: "body",
    Date: "body",
    Abstract: "body",
    Section: "body",
    Subsection: "body",
    Subsubsection: "body",
    Subsubsubsection: "body",
    Paragraph: "body",
    Code: "body",
    SmallCaps: "body",
    VerbatimPieces: "body",
    Verbatim: "text",
    ItemList: "..items",
    EnumerationList: "..items",
    DescriptionList: "..items",
    Footnote: "body",
    Marginnote: "body",
    EmptyLine: "",
    Space: "",
    PageBreak: "",
    Rule: "",
    Quote: "body, attribution",
    InlineQuote: "body",
    QuorelCode: "code",
    QuorelBlock: "code",
    Bibliography: "path",
    TableOfContents: "",
    TableOfFigures: "",
    Figure: "path, caption, width, caption-title",
    Diagram: "source, caption, caption-title",
    Table: "columns, width, caption-title, caption, header, ..cells",
    Caption: "title, caption",
    Theorem: "body",
    Definition: "body",
    Example: "body",
    Exercise: "body",
    Tip: "body",
    Note: "body",
  };
  const defined = (preamble: string): Record<string, string> =>
    Object.fromEntries([...preamble.matchAll(/^#let ([A-Z]\w*)\((.*?)\) =/gm)].map((m) => [m[1], m[2].replace(/: [^,]+/g, "")]));

  it.each(bookLooks.map((l) => [l.name, l.output!.preamble]))("%s defines every function once, the plain box and the diagram package first", (_name, preamble) => {
    const names = [...preamble.matchAll(/^#let ([A-Z]\w*)\(/gm)].map((m) => m[1]);
    expect(names.length).toBe(new Set(names).size);
    expect(defined(preamble)).toEqual(CONTRACT);
    expect(preamble).toContain("#let book-box(kind, name, body, numbered: true, fill: luma(245), stroke: none) = {");
    const lines = preamble.split("\n");
    const fletcher = lines.indexOf('#import "@preview/fletcher:0.5.8": diagram, node, edge');
    expect(fletcher).toBeGreaterThan(0);
    expect(fletcher).toBeLessThan(lines.findIndex((line) => line.startsWith("#let Diagram(")));
  });

  it.each(bookLooks.map((l) => [l.name]))("%s begins with its name, its credit and how it adapts its package", (name) => {
    const lines = look(name).output!.preamble.split("\n");
    const credit = creditText(look(name).credit!).split("\n");
    expect(lines.slice(0, 3 + credit.length)).toEqual([`// Generated by Tarvel, ${name} template.`, "//", ...credit.map((l) => `// ${l}`), "//"]);
    expect(lines[3 + credit.length]).toMatch(/^\/\/ The look follows /);
    const head = lines.slice(0, lines.indexOf("")).join("\n");
    if (name === "kao") {
      expect(head).not.toContain("Permission is hereby granted");
      expect(head).toContain("written anew");
    } else {
      expect(head).toContain(name === "lambda" ? "// MIT License" : "// MIT No Attribution");
      expect(head).toContain(`// Copyright (c) the authors of ${look(name).credit!.template}`);
      expect(head).toContain("// Permission is hereby granted, free of charge");
    }
  });

  it("keeps each look's decisions", () => {
    const p = (name: string): string => look(name).output!.preamble;
    expect(p("latexy")).toContain("margin: (top: 25mm, bottom: 25mm, left: 30mm, right: 25mm)");
    expect(p("latexy")).toContain('#set text(font: ("Libertinus Serif", "Linux Libertine"), size: 12pt, lang: "en", region: "us")');
    expect(p("latexy")).toContain("counter(page).update(1)");
    expect(p("latexy")).toContain('#set bibliography(title: [Bibliography], style: "chicago-author-date")');
    expect(p("latexy")).toContain('#set math.equation(numbering: "(1)")');
    expect(p("orange")).toContain('#let main-color = rgb("#F36619")');
    expect(p("orange")).toContain("block(width: 100% + 6cm, height: 7.5cm, fill: main-color.lighten(70%)");
    expect(p("orange")).toContain('#set enum(numbering: "1.a.i.")');
    expect(p("orange")).toContain("[List of Figures]");
    expect(p("kao")).toContain('#import "@preview/marginalia:0.3.1" as marginalia: note\n');
    expect(p("kao")).toContain(
      "#show: marginalia.setup.with(\n  inner: (far: 24mm, width: 0mm, sep: 0mm),\n  outer: (far: 12mm, width: 46mm, sep: 8mm),\n  top: 30mm,\n  bottom: 30mm,\n  book: false,\n)",
    );
    const notes = [...p("kao").matchAll(/\bnote\((\w+): ("?\w+"?), (\w+): (\w+),/g)].map((m) => `${m[1]}=${m[2]} ${m[3]}=${m[4]}`);
    expect(new Set(notes)).toEqual(new Set(['side="outer" numbered=true', 'side="outer" numbered=false']));
    expect(p("kao")).toContain("#set math.equation(numbering: none)");
    expect(p("kao")).toContain('#let Footnote(body) = note(side: "outer", numbered: true, { set text(size: 7.5pt); body })');
    expect(p("ilm")).toContain('#let footer-style = state("footer-style", "page-number-alternate-with-chapter")');
    expect(p("ilm")).toContain('#let chapter-pagebreak = state("chapter-pagebreak", true)');
    expect(p("ilm")).toContain("[Index of Figures]");
    expect(p("lambda")).toContain('callout([Tip], green, body)');
    expect(p("lambda")).toContain('callout([Definition], orange, body)');
    for (const name of ["latexy", "orange", "ilm"]) expect(p(name)).toContain('"Libertinus Serif"');
  });
});

describe("the fonts and editing sheets of the looks", () => {
  it("kao ships TeX Gyre Pagella's four faces and its licence; the others ship nothing", () => {
    const files = look("kao").output!.fonts!;
    expect(files.slice(0, 4)).toEqual(
      ["regular", "italic", "bold", "bolditalic"].map((face) => fontFiles[`texgyrepagella-${face}.otf`]),
    );
    expect(decodeURIComponent(files[4])).toContain("GUST Font License");
    for (const name of ["latexy", "orange", "ilm", "lambda"]) expect(look(name).output!.fonts ?? []).toEqual([]);
    expect(look("kao").css).toContain(`@font-face { font-family: "TeX Gyre Pagella"; src: url("${fontFiles["texgyrepagella-regular.otf"]}");`);
    expect(look("kao").css).toContain("--chapter-contents: grid");
    for (const name of ["latexy", "orange", "ilm"]) expect(look(name).css).toContain('font-family: "Libertinus Serif", "Linux Libertine", Georgia, serif;');
    for (const name of ["latexy", "orange", "ilm", "lambda"]) expect(look(name).css).not.toContain("--chapter-contents");
  });

  it("puts kao's four faces and their licence into the export bundle", async () => {
    const { root } = book(look("kao").newDocument!, { look: "kao" });
    const bytes = await exportBundle(root, "document", mediaStore, {
      compile: async () => new Uint8Array([37, 80, 68, 70]),
      fetch: async (address) => new Response(`bytes of ${address.slice(0, 20)}`),
    });
    const fonts = Object.keys(unzipSync(bytes)).filter((entry) => entry.startsWith("quorel/fonts/"));
    expect(fonts).toEqual(
      ["regular", "italic", "bold", "bolditalic"].map((face) => `quorel/fonts/texgyrepagella-${face}.otf`).concat("quorel/fonts/license-5.txt"),
    );
  });

  it("numbers the boxes in every sheet, as the preamble does", () => {
    for (const l of bookLooks) {
      for (const [tag, name] of [["theorem", "Theorem"], ["example", "Example"], ["exercise", "Exercise"]]) {
        expect(l.css).toContain(`w-${tag}::before { content: "${name} " counter(box-${tag}) "."`);
      }
    }
  });
});

describe("the documents of the looks", () => {
  it("serve as new and sample document: a title page, the contents, chapters and boxes", () => {
    for (const l of bookLooks) {
      expect(l.sampleDocument).toBe(l.newDocument);
      const { root } = book(l.newDocument!, { look: l.name });
      for (const tag of ["w-title", "w-author", "w-table-of-contents", "w-section", "w-theorem", "w-tip"]) {
        expect(root.querySelector(tag), `${l.name} ${tag}`).not.toBeNull();
      }
      expect(text(root.querySelector("w-section + w-paragraph"))).toMatch(/Type a title: it replaces this one\.$/);
    }
  });

  it("derive their examples from one field manual", async () => {
    const examples = await Promise.all(bookLooks.map((l) => l.example!()));
    for (const html of examples) {
      expect(html).toContain("The Burrowing Astronaut");
      expect(html).toContain('src="media/library.bib"');
    }
    expect(new Set(examples).size).toBe(5);
    expect(examples[2]).toContain("<w-marginnote>");
  });

  // The golden sources are also what the native tests parse (tools/quorel-compile --parse).
  const golden = (name: string): string => join(__dirname, "golden", "looks", name);
  const cases = bookLooks.flatMap((l) => [
    [l.name, "sample", async () => l.sampleDocument!] as const,
    [l.name, "example", async () => storeSamples(await l.example!())] as const,
  ]);
  it.each(cases)("%s %s has the source of its golden file", async (name, kind, html) => {
    const { root } = book(await html(), { look: name });
    const source = documentSource(root);
    const file = golden(`book-${name}-${kind}.qrl`);
    if (process.env.TARVEL_UPDATE_GOLDEN && !existsSync(file)) writeFileSync(file, source);
    expect(source).toBe(readFileSync(file, "utf8"));
  });
});
