import { beforeAll, describe, expect, it } from "vitest";
import { checkSchema, classFor, templateClasses } from "../../src/editor/registry";
import type { ElementClass, WordMapping } from "../../src/editor/element";
import { newTextContent } from "../../src/editor/text";
import { DEFAULT_DIAGRAM } from "../../src/templates/document/diagramCode";
import { body, output, t, useDocumentTemplate, Z } from "./helpers";

beforeAll(() => useDocumentTemplate());

const cls = (tag: string): ElementClass => {
  const c = classFor(tag);
  if (!c) throw new Error(`${tag} is not registered`);
  return c;
};

describe("the document template's catalogue", () => {
  it("registers its 52 classes after w-fragment and passes the schema check", () => {
    const tags = templateClasses().map((c) => c.tag);
    expect(tags).toHaveLength(53);
    expect(tags.slice(0, 5)).toEqual(["w-fragment", "w-attribution", "w-author", "w-bibliography", "w-body"]);
    expect(tags.slice(-5)).toEqual(["w-quorel", "w-quorel-block", "w-quorel-icon", "w-verbatim", "w-math"]);
    expect(checkSchema(templateClasses())).toBeNull();
  });

  it("declares the schema of the blocks", () => {
    expect([cls("w-title").unique, cls("w-title").first, cls("w-date").first, cls("w-bibliography").unique]).toEqual([true, 0, 3, true]);
    expect(cls("w-body").allowedChildren).toHaveLength(25);
    expect(cls("w-body").defaultChild).toBe("w-paragraph");
    expect(cls("w-item").maxDepth).toBe(6);
    expect([cls("w-item").defaultContainer, cls("w-item").becomes]).toEqual(["w-item-list", ["w-enumeration-item"]]);
    expect(cls("w-figure").parts).toEqual([
      { tag: "w-image", creatable: false },
      { tag: "w-caption-title", creatable: true },
      { tag: "w-caption", creatable: true },
    ]);
    expect(cls("w-verbatim").allowedFormats).toEqual(["bold", "italic", "underline", "strike", "highlight", "color"]);
    expect([cls("w-math-block").allowedFormats, cls("w-math-block").collapsible, cls("w-math-block").draws]).toEqual([[], true, true]);
    expect([cls("w-diagram").keepWhenEmpty, cls("w-diagram-source").code, cls("w-row").joins, cls("w-cell").joins]).toEqual([false, true, false, false]);
    expect(cls("w-inline-quote").unwrapsWhereDisallowed && cls("w-attribution").unwrapsWhereDisallowed).toBe(true);
    expect(cls("w-line-break").lineBreak).toBe(true);
    expect([cls("w-footnote").outline, cls("w-footnote").outlineShown, cls("w-footnote").collapsible, cls("w-marginnote").collapsible]).toEqual([
      true,
      true,
      true,
      false,
    ]);
  });

  it("declares the editing behaviour", () => {
    const enter = (tag: string) => {
      const c = cls(tag);
      return [c.enterInMiddle, c.enterAtStart, c.enterWhenEmpty, c.followedBy()];
    };
    expect(enter("w-title")).toEqual(["split", "insert-before", "split", "w-paragraph"]);
    expect(enter("w-author")).toEqual(["line-break", "line-break", "line-break", null]);
    expect(enter("w-item")).toEqual(["split", "split-keep-cursor", "lift", "w-item"]);
    expect(enter("w-description")).toEqual(["nothing", "nothing", "nothing", "w-description-item"]);
    expect(enter("w-quote")).toEqual(["split", "split-keep-cursor", "split", "w-paragraph"]);
    expect(enter("w-verbatim")).toEqual(["newline", "newline", "newline", null]);
    expect(enter("w-paragraph")).toEqual(["split", "split-keep-cursor", "split", "w-paragraph"]);
    const digits = templateClasses()
      .filter((c) => c.shortcut !== null)
      .map((c) => `${c.shortcut}${c.tag}`)
      .sort();
    expect(digits).toEqual([
      "0w-paragraph",
      "1w-section",
      "2w-subsection",
      "3w-subsubsection",
      "4w-verbatim",
      "5w-item",
      "6w-enumeration-item",
      "7w-description-item",
      "8w-math-block",
    ]);
    const letters = Object.fromEntries(templateClasses().filter((c) => c.insertable).map((c) => [c.insertShortcut, c.tag]));
    expect(letters).toEqual({
      s: "w-subtitle", u: "w-author", d: "w-date", x: "w-math-block", l: "w-description-item", i: "w-figure",
      t: "w-table", g: "w-diagram", p: "w-page-break", h: "w-rule", b: "w-bibliography", j: "w-quorel-block",
      e: "w-empty-line", o: "w-table-of-contents", v: "w-table-of-figures", f: "w-footnote", n: "w-marginnote",
      r: "w-ref", c: "w-cite", y: "w-quorel", w: "w-space", m: "w-math", q: "w-inline-quote", a: "w-attribution",
    });
    expect([cls("w-figure").insertLabel, cls("w-figure").insertFrom, cls("w-bibliography").insertFrom, cls("w-bibliography").insertAccept]).toEqual([
      "Image",
      "image",
      "file",
      ".bib",
    ]);
    expect([cls("w-diagram").insertCursor, cls("w-inline-quote").insertWraps, cls("w-ref").insertFrom, cls("w-cite").insertFrom]).toEqual([
      "first",
      true,
      "target",
      "entry",
    ]);
    expect(cls("w-section").convertibleTo).toEqual(["w-title", "w-subsection", "w-subsubsection", "w-subsubsubsection", "w-paragraph"]);
    expect(cls("w-subsubsection").convertibleTo).toEqual(["w-section", "w-subsection", "w-subsubsubsection", "w-paragraph"]);
  });

  it("declares the referenceable blocks", () => {
    const target = (tag: string) => {
      const c = cls(tag);
      return [c.referenceable, c.targetCounter, c.targetNumbering, c.numberedWhenReferenced];
    };
    expect(target("w-subsubsubsection")).toEqual(["Section", null, "1", false]);
    expect(target("w-figure")).toEqual(["Figure", "figure", "1", false]);
    expect(target("w-diagram")).toEqual(["Figure", "figure", "1", false]);
    expect(target("w-table")).toEqual(["Table", "table", "1", false]);
    expect(target("w-math-block")).toEqual(["Equation", "equation", "1", true]);
    expect(cls("w-paragraph").referenceable).toBeNull();
  });

  it("starts a diagram source with the default diagram", () => {
    expect(DEFAULT_DIAGRAM.split("\n")).toHaveLength(9);
    expect(DEFAULT_DIAGRAM.split("\n")[6]).toBe('  edge("-|>", stroke: rgb("#4a4a4a")),');
    expect(newTextContent("w-diagram-source")).toBe(Z + DEFAULT_DIAGRAM + Z);
  });

  it("validates the attributes of the root, images and bibliographies", () => {
    const root = cls("w-body");
    const cases: [ElementClass, string, string, boolean][] = [
      [root, "text-font", "georgia", true],
      [root, "text-font", "comic", false],
      [root, "look", "metropole", true],
      [root, "look", "ilm", false],
      [root, "paper", "a5", true],
      [root, "paper", "a3", false],
      [root, "text-size", "10.5", true],
      [root, "accent", "emerald", true],
      [cls("w-image"), "width", "5", true],
      [cls("w-image"), "width", "101", false],
      [cls("w-image"), "width", "050", true],
      [cls("w-bibliography"), "src", "refs.BIB", true],
      [cls("w-bibliography"), "src", "refs.txt", false],
      [cls("w-ref"), "form", "page", true],
      [cls("w-ref"), "form", "short", false],
    ];
    for (const [c, name, value, valid] of cases) expect(c.validAttribute(name, value), `${c.tag} ${name}=${value}`).toBe(valid);
    expect(root.attributes.slice(0, 2)).toEqual(["title-font", "text-font"]);
    expect(root.attributes[root.attributes.length - 1]).toBe("look");
  });
});

describe("Quorel output of the blocks", () => {
  const cases: [string, string, string][] = [
    ["paragraph escapes markup", `<w-paragraph>${t('a_b+c=d "q"\nx')}</w-paragraph>`, '#Paragraph[a\\_b\\+c\\=d "q"\nx]'],
    ["title", `<w-title>${t("My *doc*")}</w-title>`, '#set document(title: "My *doc*")\n#Title[My \\*doc\\*]'],
    ["empty title", `<w-title>${Z}${Z}</w-title>`, ""],
    ["title of spaces and breaks", `<w-title>${Z}  <w-line-break></w-line-break> ${Z}</w-title>`, ""],
    ["subtitle", `<w-subtitle>${t("Sub")}</w-subtitle>`, "#Subtitle[Sub]"],
    ["author", `<w-author>${Z}A<w-line-break></w-line-break>B${Z}</w-author>`, "#Author[A#linebreak();B]"],
    ["date", `<w-date>${t("2024")}</w-date>`, "#Date[2024]"],
    ["section with label", `<w-section w-id="a b.c">${t("Intro")}</w-section>`, "#Section[Intro] <a_b_c>"],
    ["subsubsubsection", `<w-subsubsubsection>${t("Deep")}</w-subsubsubsection>`, "#Subsubsubsection[Deep]"],
    ["verbatim", `<w-verbatim>${t('a\tb "c"')}</w-verbatim>`, '#Verbatim("a\\tb \\"c\\"")'],
    [
      "verbatim with a span",
      `<w-verbatim>${Z}x <span class="bold">y</span>${Z}</w-verbatim>`,
      '#Verbatim([#raw("x ")#strong[#raw("y")];])',
    ],
    ["math block", `<w-math-block><w-math-icon></w-math-icon>${t(" x^2 \n + 1")}</w-math-block>`, "$ x^2 + 1 $"],
    [
      "numbered math block",
      `<w-math-block w-id="r1"><w-math-icon></w-math-icon>${t("x")}</w-math-block>`,
      '#show <r1>: set math.equation(numbering: "(1)")\n$ x $ <r1>',
    ],
    ["empty math block with an id", `<w-math-block w-id="r1"><w-math-icon></w-math-icon>${Z}${Z}</w-math-block>`, ""],
    [
      "nested lists",
      `<w-item-list><w-item>${t("a")}</w-item><w-enumeration-item depth="2">${t("b")}</w-enumeration-item>` +
        `<w-item depth="3">${t("c")}</w-item><w-item depth="2">${t("d")}</w-item><w-item>${t("e")}</w-item></w-item-list>`,
      "#ItemList(\n  [a #EnumerationList(\n  [b #ItemList(\n  [c],\n)],\n) #ItemList(\n  [d],\n)],\n  [e],\n)",
    ],
    ["enumeration list", `<w-enumeration-list><w-enumeration-item>${t("1")}</w-enumeration-item></w-enumeration-list>`, "#EnumerationList(\n  [1],\n)"],
    [
      "description list",
      `<w-description-list><w-description-item><w-term>${t("T")}</w-term><w-description>${t("D")}</w-description></w-description-item></w-description-list>`,
      "#DescriptionList(\n  terms.item([T], [D]),\n)",
    ],
    [
      "figure",
      `<w-figure w-id="r1"><w-image src="media/a.png" width="50"></w-image><w-caption-title>${t("Cat")}</w-caption-title><w-caption>${t("A cat")}</w-caption></w-figure>`,
      '#Figure("media/a.png", width: 50%, caption-title: [Cat])[A cat] <r1>',
    ],
    [
      "figure with an invalid width and a blank title",
      `<w-figure><w-image src="media/a.png" width="500"></w-image><w-caption-title>${t(" ")}</w-caption-title><w-caption>${Z}${Z}</w-caption></w-figure>`,
      '#Figure("media/a.png")[]',
    ],
    [
      "diagram",
      `<w-diagram><w-diagram-source><w-diagram-icon></w-diagram-icon>${t("#diagram(\n  node((0,0), [A]),\n)")}</w-diagram-source><w-caption-title>${t("T")}</w-caption-title><w-caption>${t("C")}</w-caption></w-diagram>`,
      '#Diagram("#diagram(\\n  node((0,0), [A]),\\n)", caption-title: [T])[C]',
    ],
    [
      "quote with attributions",
      `<w-quote>${Z}Words<w-attribution>${t("Me")}</w-attribution><w-attribution>${t("You")}</w-attribution>${Z}</w-quote>`,
      "#Quote(attribution: [Me, You])[Words]",
    ],
    ["quote", `<w-quote>${t("Words")}</w-quote>`, "#Quote[Words]"],
    ["page break", "<w-page-break></w-page-break>", "#PageBreak()"],
    ["rule", "<w-rule></w-rule>", "#Rule()"],
    ["empty line", "<w-empty-line></w-empty-line>", "#EmptyLine()"],
    ["contents", "<w-table-of-contents></w-table-of-contents>", "#TableOfContents()"],
    ["figures", "<w-table-of-figures></w-table-of-figures>", "#TableOfFigures()"],
    ["bibliography", '<w-bibliography src="refs.bib"></w-bibliography>', '#Bibliography("refs.bib")'],
    ["bibliography without file", "<w-bibliography></w-bibliography>", '#Bibliography("")'],
    ["quorel block", `<w-quorel-block><w-quorel-icon></w-quorel-icon>${t("#let x = 1\n#x")}</w-quorel-block>`, '#QuorelBlock("#let x = 1\\n#x")'],
  ];
  it.each(cases)("%s", (_, html, expected) => {
    const root = body(html);
    expect(output(root.firstElementChild)).toBe(expected);
  });

  it("writes media names as the language's string literals, control characters as \\u{…}", () => {
    const root = body(
      `<w-bibliography></w-bibliography><w-figure><w-image></w-image><w-caption-title>${t("")}</w-caption-title><w-caption>${t("")}</w-caption></w-figure>`,
    );
    root.querySelector("w-bibliography")?.setAttribute("src", 'a\u0001\\"b\u007f.bib');
    root.querySelector("w-image")?.setAttribute("src", "x\u0008y\ty.png");
    expect(output(root.children[0])).toBe('#Bibliography("a\\u{1}\\\\\\"b\\u{7f}.bib")');
    expect(output(root.children[1])).toBe('#Figure("x\\u{8}y\\ty.png")[]');
  });

  it("writes the title font and the body with its text font, alignment and float", () => {
    const root = body(
      `<w-title>${t("T")}</w-title><w-paragraph align="center">${t("x")}</w-paragraph><w-rule></w-rule>` +
        `<w-math-block><w-math-icon></w-math-icon>${Z}${Z}</w-math-block>` +
        `<w-figure float="top"><w-image src="a.png"></w-image><w-caption-title>${Z}${Z}</w-caption-title><w-caption>${t("c")}</w-caption></w-figure>`,
      { "title-font": "times", "text-font": "helvetica" },
    );
    expect(output(root)).toBe(
      '#set text(font: ("Helvetica Neue", "Helvetica", "Arial", "Liberation Sans", "TeX Gyre Heros", "Nimbus Sans",))\n\n' +
        '#set document(title: "T")\n#Title(font: ("Times New Roman", "Times", "Liberation Serif", "TeX Gyre Termes", "Nimbus Roman",))[T]\n\n' +
        "#align(center)[#Paragraph[x]]\n\n#Rule()\n\n" +
        '#place(top, float: true)[#Figure("a.png")[c]]',
    );
  });
});

describe("Quorel output of inline elements and formats", () => {
  const cases: [string, string, string][] = [
    ["line break", "<w-line-break></w-line-break>", "#linebreak();"],
    ["footnote", `<w-footnote><w-footnote-icon></w-footnote-icon>${t("n_1")}</w-footnote>`, "#Footnote[n\\_1];"],
    ["margin note", `<w-marginnote>${t("m")}</w-marginnote>`, "#Marginnote[m];"],
    ["citation with a quote", "<w-cite key='k\\\"q'></w-cite>", '#cite(label("k\\\\\\"q"));'],
    ["quorel code", `<w-quorel><w-quorel-icon></w-quorel-icon>${t('"1" + 1')}</w-quorel>`, '#QuorelCode("\\"1\\" + 1");'],
    ["space", "<w-space></w-space>", "#Space();"],
    ["math", `<w-math><w-math-icon></w-math-icon>${t(" pi  r^2 ")}</w-math>`, "$pi r^2$"],
    ["empty math", `<w-math><w-math-icon></w-math-icon>${t("  ")}</w-math>`, ""],
    ["unsafe math", `<w-math><w-math-icon></w-math-icon>${t('a $ "b // c\\')}</w-math>`, '$a \\$ "b \\// c"$'],
    ["inline quote", `<w-inline-quote>${Z}q<w-space></w-space>${Z}</w-inline-quote>`, "#InlineQuote[q#Space();];"],
    ["bold then italic", `<span class="bold italic">x</span>`, "#strong[#emph[x];];"],
    ["italic then bold", `<span class="italic bold">x</span>`, "#emph[#strong[x];];"],
    ["link with a quote", `<span class="link" href='a"b\\c'>x</span>`, '#link("a\\"b\\\\c")[x];'],
    ["link without href", `<span class="link">x</span>`, '#link("")[x];'],
    ["size, colour and font", `<span class="size-larger color-gray font-courier">x</span>`, '#text(size: 1.2em)[#text(fill: gray)[#text(font: ("Courier New", "Courier", "Liberation Mono", "TeX Gyre Cursor", "Nimbus Mono PS",))[x];];];'],
    ["small caps and code", `<span class="smallcaps">a</span><span class="code">b</span><span class="unknown">c</span>`, "#SmallCaps[a];#Code[b];c"],
  ];
  it.each(cases)("%s", (_, inner, expected) => {
    const root = body(`<w-paragraph>${Z}${inner}${Z}</w-paragraph>`);
    expect(output(root.firstElementChild)).toBe(`#Paragraph[${expected}]`);
  });

  it("writes references by form, and nothing without a target id", () => {
    const root = body(
      `<w-section w-id="s1">${t("Intro *x*")}</w-section><w-figure w-id="f"><w-image src="a.png"></w-image><w-caption-title>${t("Cat")}</w-caption-title><w-caption>${t("c")}</w-caption></w-figure>` +
        `<w-paragraph>${Z}<w-ref to="s1"></w-ref>|<w-ref to="s1" form="number"></w-ref>|<w-ref to="s1" form="title"></w-ref>|` +
        `<w-ref to="s1" form="page"></w-ref>|<w-ref to="s1" form="odd"></w-ref>|<w-ref to="gone"></w-ref>|<w-ref to="f" form="title"></w-ref>${Z}</w-paragraph>`,
    );
    expect(output(root.lastElementChild)).toBe(
      "#Paragraph[#ref(<s1>);|#ref(<s1>, supplement: none);|#link(<s1>)[Intro \\*x\\*];|" +
        '#ref(<s1>, form: "page", supplement: none);|#ref(<s1>);||#link(<f>)[Cat c];]',
    );
  });
});

describe("Word mapping", () => {
  it("declares the Word form of every element", () => {
    const plain: Record<string, WordMapping | null> = {
      "w-title": { paragraph: "Title" },
      "w-subtitle": { paragraph: "Subtitle" },
      "w-author": { paragraph: "Author" },
      "w-date": { paragraph: "Date" },
      "w-section": { paragraph: "Heading1", numbered: true },
      "w-subsubsubsection": { paragraph: "Heading4", numbered: true },
      "w-paragraph": { paragraph: "Normal" },
      "w-verbatim": { paragraph: "Code" },
      "w-math-block": { paragraph: "Math" },
      "w-item-list": { list: "bullet" },
      "w-enumeration-list": { list: "number" },
      "w-item": { paragraph: "ListParagraph" },
      "w-enumeration-item": { paragraph: "ListParagraph" },
      "w-description-list": null,
      "w-description-item": null,
      "w-term": { paragraph: "Term" },
      "w-description": { paragraph: "Description" },
      "w-figure": null,
      "w-caption-title": { paragraph: "CaptionTitle", omitEmpty: true },
      "w-caption": { paragraph: "Caption" },
      "w-table-caption": { paragraph: "Caption" },
      "w-table": { table: true },
      "w-diagram": null,
      "w-quote": { paragraph: "Quote" },
      "w-page-break": { pageBreak: true },
      "w-rule": { rule: true },
      "w-quorel-block": { paragraph: "QuorelCode" },
      "w-empty-line": { paragraph: "Normal" },
      "w-table-of-contents": { field: 'TOC \\o "1-3" \\h' },
      "w-table-of-figures": { field: 'TOC \\h \\c "Figure"' },
      "w-line-break": { break: true },
      "w-footnote": { footnote: true },
      "w-marginnote": { footnote: true },
      "w-quorel": { run: { code: true } },
      "w-math": { run: { italic: true, font: "Cambria Math" } },
      "w-inline-quote": { quoted: true },
      "w-attribution": { attribution: true },
      "w-footnote-icon": { skip: true },
      "w-math-icon": { skip: true },
    };
    for (const [tag, word] of Object.entries(plain)) expect(cls(tag).word, tag).toEqual(word);
    const quorel = Object.fromEntries(templateClasses().filter((c) => c.quorel).map((c) => [c.tag, c.quorel]));
    expect(quorel).toMatchObject({
      "w-title": "Title", "w-section": "Section", "w-subsubsubsection": "Subsubsubsection", "w-paragraph": "Paragraph",
      "w-item-list": "ItemList", "w-enumeration-list": "EnumerationList", "w-description-list": "DescriptionList",
      "w-figure": "Figure", "w-table": "Table", "w-diagram": "Diagram", "w-page-break": "PageBreak", "w-rule": "Rule",
      "w-bibliography": "Bibliography", "w-quorel-block": "QuorelBlock", "w-empty-line": "EmptyLine",
      "w-table-of-contents": "TableOfContents", "w-table-of-figures": "TableOfFigures", "w-footnote": "Footnote",
      "w-marginnote": "Marginnote", "w-quorel": "QuorelCode", "w-space": "Space", "w-inline-quote": "InlineQuote",
    });
    expect(quorel["w-math-block"]).toBeUndefined();
  });

  it("derives pictures, texts and paragraphs from the element", async () => {
    const root = body(
      `<w-figure><w-image src="media/x.PDF" width="40"></w-image><w-caption-title>${Z}${Z}</w-caption-title><w-caption>${Z}${Z}</w-caption></w-figure>` +
        `<w-diagram><w-diagram-source><w-diagram-icon></w-diagram-icon>${t("  ")}</w-diagram-source><w-caption-title>${Z}${Z}</w-caption-title><w-caption>${Z}${Z}</w-caption></w-diagram>` +
        `<w-section w-id="s">${t("S")}</w-section><w-paragraph>${Z}<w-ref to="s" form="page"></w-ref><w-space></w-space>${Z}</w-paragraph><w-bibliography src="a.bib"></w-bibliography>`,
    );
    const image = root.querySelector("w-image") as Element;
    const picture = (cls("w-image").word as { picture: (el: Element) => { name: string; type: string; width?: number } }).picture(image);
    expect({ name: picture.name, type: picture.type, width: picture.width }).toEqual({ name: "media/x.PDF", type: "image/png", width: 40 });
    const source = root.querySelector("w-diagram-source") as Element;
    const diagram = cls("w-diagram-source").word as { picture: (el: Element) => unknown };
    expect(diagram.picture(source)).toBeUndefined();
    source.lastChild?.replaceWith(t("#diagram()"));
    expect(diagram.picture(source)).toMatchObject({ name: "diagram.svg", type: "image/svg+xml" });
    const ref = root.querySelector("w-ref") as Element;
    expect((cls("w-ref").word as { text: (el: Element) => string }).text(ref)).toBe("Page of Section 1");
    expect((cls("w-space").word as { text: (el: Element) => string }).text(ref)).toBe(" ");
    const bib = root.querySelector("w-bibliography") as Element;
    expect((cls("w-bibliography").word as { paragraphs: (el: Element) => unknown }).paragraphs(bib)).toEqual([
      { style: "Heading1", text: "Bibliography" },
    ]);
  });
});
