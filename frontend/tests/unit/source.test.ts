import { readFileSync } from "node:fs";
import { join } from "node:path";
import { beforeAll, describe, expect, it } from "vitest";
import { escapeQuorel, OutputError, quorelLabel, quorelString } from "../../src/output/quorel";
import { documentBody, documentSource, elementsWithoutOutput } from "../../src/output/source";
import { base64ToBytes, bytesToBase64, mediaName, mediaStore } from "../../src/output/media";
import { sha256Hex } from "../../src/output/sha256";
import { classFor } from "../../src/editor/registry";
import { basicPreamble } from "../../src/templates/document/looksBasic";
import { body, t, useDocumentTemplate, Z } from "./helpers";

beforeAll(() => useDocumentTemplate());

// The index: one link box on the first page for each mark, found by one query, in the marks' order.
const INDEX = [
  "#set page(foreground: context if here().page() == 1 {",
  '  for mark in query(metadata).filter((m) => m.has("label") and str(m.label).starts-with("wb-")) {',
  "    place(top + left, box(width: 1pt, height: 1pt, link(mark.location(), box(width: 1pt, height: 1pt))))",
  "  }",
  "})",
];

describe("escaping", () => {
  it("escapes the sixteen markup characters and nothing else", () => {
    expect(escapeQuorel("\\#*_`$<>@[]~/=+-")).toBe("\\\\\\#\\*\\_\\`\\$\\<\\>\\@\\[\\]\\~\\/\\=\\+\\-");
    expect(escapeQuorel('a "b"\nc;d')).toBe('a "b"\nc;d');
  });

  // The compiler's tests evaluate the same file and check that each markup
  // line gives back its text, so together they cover text in, compiled text out.
  it("writes the escaped lines that the compiler reads back as their text", () => {
    const lines = readFileSync(join(__dirname, "golden", "escaped-text.tsv"), "utf8").split("\n").filter((line) => line !== "");
    const texts = lines.map((line) => line.slice(0, line.indexOf("\t")));
    for (const line of lines) {
      const tab = line.indexOf("\t");
      expect(escapeQuorel(line.slice(0, tab))).toBe(line.slice(tab + 1));
    }
    for (const special of "\\#*_`$<>@[]~/=+-") expect(texts).toContain(special);
  });

  it.each([
    ["\t\r\u001b", '"\\t\\r\\u{1b}"'],
    ['a"b\\c\nd', '"a\\"b\\\\c\\nd"'],
    ["\u0000\u0001\u007f é", '"\\u{0}\\u{1}\\u{7f} é"'],
  ])("quorelString(%j) is %s", (text, literal) => {
    expect(quorelString(text)).toBe(literal);
  });

  it("turns every character outside the label alphabet into one underscore", () => {
    expect(quorelLabel("fig 1.a-b_é")).toBe("fig_1_a-b__");
  });
});

describe("inline output", () => {
  it.each([
    ["bold italic", "#strong[#emph[x];];"],
    ["italic bold", "#emph[#strong[x];];"],
    ["smallcaps code", "#SmallCaps[#Code[x];];"],
    ["font-times", '#text(font: ("Times New Roman", "Times", "Liberation Serif", "TeX Gyre Termes", "Nimbus Roman",))[x];'],
    ["color-green unknown", "#text(fill: green)[x];"],
  ])("a span of class %s writes %s", (classes, written) => {
    const root = body(`<w-paragraph>${Z}<span class="${classes}">x</span>${Z}</w-paragraph>`);
    expect(documentBody(root)).toBe(`#Paragraph[${written}]`);
  });

  it("writes a link's address as a string literal, and an empty one without href", () => {
    const root = body(
      `<w-paragraph>${Z}<span class="link" href="a&quot;b\\c\nd\te">x</span><span class="link">y</span>${Z}</w-paragraph>`,
    );
    expect(documentBody(root)).toBe('#Paragraph[#link("a\\"b\\\\c\\nd\\te")[x];#link("")[y];]');
  });
});

describe("the whole document", () => {
  const html =
    `<w-title></w-title>` +
    `<w-section w-id="intro part">${t("Intro")}</w-section>` +
    `<w-paragraph>${Z}See <w-ref to="intro part"></w-ref>: a_b "c"${Z}</w-paragraph>` +
    `<w-paragraph align="center">${t("1+1=2")}</w-paragraph>`;

  it("writes settings, then one block per call joined by blank lines, dropping empty blocks", () => {
    expect(documentBody(body(html, { paper: "a5" }))).toBe(
      [
        '#set page(paper: "a5")',
        "#Section[Intro] <intro_part>",
        "",
        '#Paragraph[See #ref(<intro_part>);: a\\_b "c"]',
        "",
        "#align(center)[#Paragraph[1\\+1\\=2]]",
      ].join("\n"),
    );
  });

  it("adds a mark before every block, empty ones too, and the end, and an index of link boxes to the marks", () => {
    const root = body(html, { paper: "a5" });
    const source = documentSource(root, { sync: true });
    expect(source.startsWith(basicPreamble)).toBe(true);
    expect(source.slice(basicPreamble.length)).toBe(
      [
        "",
        '#set page(paper: "a5")',
        ...INDEX,
        "#metadata(none) <wb-0>",
        "",
        "",
        "#metadata(none) <wb-1>",
        "#Section[Intro] <intro_part>",
        "",
        "#metadata(none) <wb-2>",
        '#Paragraph[See #ref(<intro_part>);: a\\_b "c"]',
        "",
        "#metadata(none) <wb-3>",
        "#align(center)[#Paragraph[1\\+1\\=2]]",
        "",
        "#metadata(none) <wb-end>",
        "",
      ].join("\n"),
    );
    // The sync context ends with the assembly: the next output carries no marks.
    expect(documentBody(root)).not.toContain("#metadata");
  });

  it("writes an empty document as the index and the end mark", () => {
    const root = body("");
    expect(documentBody(root, { sync: true })).toBe(`${INDEX.join("\n")}\n\n\n#metadata(none) <wb-end>`);
    expect(documentBody(root)).toBe("");
  });

  it("writes the text font before the blocks", () => {
    expect(documentBody(body(`<w-paragraph>${t("a")}</w-paragraph>`, { "text-font": "courier" }))).toBe(
      '#set text(font: ("Courier New", "Courier", "Liberation Mono", "TeX Gyre Cursor", "Nimbus Mono PS",))\n\n#Paragraph[a]',
    );
  });

  it("refuses a document holding elements without output, naming each tag once", () => {
    const root = body(`<w-item-list><w-item>${t("a")}</w-item><w-item>${t("b")}</w-item></w-item-list><w-paragraph>${t("c")}</w-paragraph>`);
    const prototypes = ["w-item", "w-paragraph"].map((tag) => classFor(tag)?.prototype as { toOutput?: () => string });
    const rules = prototypes.map((p) => p.toOutput);
    try {
      for (const p of prototypes) delete p.toOutput;
      expect(() => documentBody(root)).toThrow(new OutputError("Cannot export: these elements have no output: w-item, w-paragraph."));
    } finally {
      prototypes.forEach((p, i) => (p.toOutput = rules[i]));
    }
    expect(elementsWithoutOutput(root)).toEqual([]);
  });

  it("lets a rule's error through and clears the sync context", () => {
    const root = body(`<w-paragraph>${t("a")}</w-paragraph>`);
    const paragraph = root.firstElementChild as Element & { toOutput(): string };
    paragraph.toOutput = () => {
      throw new OutputError("broken rule");
    };
    expect(() => documentBody(root, { sync: true })).toThrow("broken rule");
    delete (paragraph as Partial<typeof paragraph>).toOutput;
    expect(documentBody(root)).toBe("#Paragraph[a]");
  });
});

describe("media", () => {
  it("computes SHA-256 like the platform for lengths around the block boundaries", async () => {
    expect(sha256Hex(new TextEncoder().encode("abc"))).toBe("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    for (const length of [0, 1, 55, 56, 63, 64, 65, 119, 120, 1000]) {
      const bytes = Uint8Array.from({ length }, (_, i) => (i * 131 + 7) & 0xff);
      const digest = new Uint8Array(await crypto.subtle.digest("SHA-256", bytes));
      const expected = Array.from(digest, (b) => b.toString(16).padStart(2, "0")).join("");
      expect(sha256Hex(bytes), `length ${length}`).toBe(expected);
    }
  });

  it("names bytes by their digest, stores them once and refuses other types", () => {
    const bytes = new TextEncoder().encode("abc");
    const name = "media/ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad.png";
    expect(mediaStore.add(bytes, "image/png")).toBe(name);
    expect(mediaStore.add(new TextEncoder().encode("abc"), "image/png")).toBe(name);
    expect(mediaStore.get(name)).toBe(bytes);
    expect(() => mediaStore.add(bytes, "text/plain")).toThrow("not a file Tarvel accepts: text/plain");
    expect(() => mediaName(bytes, "constructor")).toThrow("not a file Tarvel accepts: constructor");
  });

  it("round-trips Base64 beyond one conversion slice, and data URLs of accepted types only", () => {
    const bytes = Uint8Array.from({ length: 70000 }, (_, i) => (i * 7) & 0xff);
    const encoded = bytesToBase64(bytes);
    expect(encoded).toBe(Buffer.from(bytes).toString("base64"));
    expect(base64ToBytes(encoded)).toEqual(bytes);
    expect(["", "f", "fo", "foo", "foob"].map((s) => bytesToBase64(new TextEncoder().encode(s)))).toEqual(["", "Zg==", "Zm8=", "Zm9v", "Zm9vYg=="]);
    expect(Array.from(base64ToBytes("Zm9vYg"))).toEqual([102, 111, 111, 98]);
    for (const bad of ["Zm9vY", "Zm9v*g==", "Z===", "Zg=="+"Zg=="]) expect(() => base64ToBytes(bad), bad).toThrow();
    const name = mediaStore.addDataUrl("data:application/x-bibtex;base64,QE1J\nU0N7\n");
    expect(name).toMatch(/^media\/[0-9a-f]{64}\.bib$/);
    expect(mediaStore.dataUrl(name as string)).toBe("data:application/x-bibtex;base64,QE1JU0N7");
    expect(mediaStore.addDataUrl("data:text/plain;base64,QQ==")).toBeUndefined();
    expect(mediaStore.addDataUrl("data:image/png;base64,***")).toBeUndefined();
    expect(mediaStore.addDataUrl("data:image/png,abc")).toBeUndefined();
  });

  it("lists the media a document uses in document order, skipping names without bytes", () => {
    const a = mediaStore.add(new Uint8Array([1]), "image/png");
    const b = mediaStore.add(new Uint8Array([2]), "application/x-bibtex");
    const root = body(
      `<w-figure><w-image src="${a}"></w-image></w-figure>` +
        `<w-figure><w-image src="media/${"0".repeat(64)}.png"></w-image></w-figure>` +
        `<w-bibliography src="${b}"></w-bibliography><w-figure><w-image src="${a}"></w-image></w-figure>`,
    );
    expect([...mediaStore.usedBy(root).keys()]).toEqual([a, b]);
  });
});
