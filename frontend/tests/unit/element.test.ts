import { beforeEach, describe, expect, it } from "vitest";
import { BaseElement, element } from "../../src/editor/element";
import { classOf, headingTag, loadTemplate, resetRegistryForTests } from "../../src/editor/registry";
import type { TemplateRecord } from "../../src/editor/template";
import {
  accepts,
  allowedAt,
  contentNodes,
  inlineNodes,
  isEmptyText,
  plainText,
  sameAncestry,
  spanSignature,
  textElementOf,
} from "../../src/editor/text";

const Z = "\u200b";

describe("element()", () => {
  it("gives the defaults of every static", () => {
    const cls = element("w-plain", {});
    expect(cls.name).toBe("w-plain");
    expect(cls.tag).toBe("w-plain");
    expect(cls.prototype).toBeInstanceOf(BaseElement);
    expect({
      content: cls.content,
      enter: [cls.enterInMiddle, cls.enterAtStart, cls.enterWhenEmpty],
      next: cls.followedBy(),
      formats: cls.allowedFormats,
      blocks: cls.acceptsBlocks,
      joins: cls.joins,
      numbering: cls.targetNumbering,
      cursor: cls.insertCursor,
      referenceable: cls.referenceable,
      insertable: cls.insertable,
      parts: cls.parts,
      attributes: cls.attributes,
    }).toEqual({
      content: "none",
      enter: ["split", "split-keep-cursor", "split"],
      next: "w-plain",
      formats: "all",
      blocks: true,
      joins: true,
      numbering: "1",
      cursor: "last",
      referenceable: null,
      insertable: false,
      parts: [],
      attributes: [],
    });
    expect(cls.validAttribute("anything", "x")).toBe(true);
  });

  it("sets the Enter actions from all, the single actions and next", () => {
    const nothing = element("w-a", { enter: { all: "nothing", next: null } });
    expect([nothing.enterInMiddle, nothing.enterAtStart, nothing.enterWhenEmpty]).toEqual(["nothing", "nothing", "nothing"]);
    expect(nothing.followedBy()).toBeNull();
    const start = element("w-b", { enter: { start: "insert-before" } });
    expect([start.enterInMiddle, start.enterAtStart, start.enterWhenEmpty]).toEqual(["split", "insert-before", "split"]);
    expect(start.followedBy()).toBe("w-b");
    const mixed = element("w-c", { enter: { all: "line-break", empty: "lift", next: "w-p" } });
    expect([mixed.enterInMiddle, mixed.enterAtStart, mixed.enterWhenEmpty]).toEqual(["line-break", "line-break", "lift"]);
    expect(mixed.followedBy()).toBe("w-p");
  });

  it("declares attributes in order, with the align, float and depth flags after them", () => {
    const cls = element("w-d", {
      schema: { attributes: ["src", { name: "width", valid: (v) => v === "50" }], align: true, float: true, depth: 6 },
    });
    expect(cls.attributes).toEqual(["src", "width", "align", "float", "depth"]);
    expect(cls.alignable && cls.floatable).toBe(true);
    expect(cls.maxDepth).toBe(6);
    const cases: [string, string, boolean][] = [
      ["src", "whatever", true],
      ["width", "50", true],
      ["width", "51", false],
      ["align", "center", true],
      ["align", "left", false],
      ["float", "auto", true],
      ["float", "middle", false],
      ["depth", "2", true],
      ["depth", "6", true],
      ["depth", "1", false],
      ["depth", "01", false],
      ["depth", "7", false],
      ["depth", "", false],
    ];
    for (const [name, value, valid] of cases) expect(cls.validAttribute(name, value), `${name}=${value}`).toBe(valid);
  });

  it("maps the remaining spec keys to their statics", () => {
    const cls = element("w-e", {
      label: "E",
      schema: { content: "text", parts: [], formats: ["bold"], blocks: false, unwraps: true, first: 2, heading: 1 },
      insert: { shortcut: "k", from: "file", accept: ".bib", cursor: "first", wraps: true, label: "Ins" },
      target: { supplement: "Figure", counter: "figure", whenReferenced: true },
      outline: { shown: true },
      convert: { to: ["w-p"] },
      reference: { attribute: "to" },
      citation: { attribute: "key" },
    });
    expect(cls.parts).toEqual([]);
    expect([cls.allowedFormats, cls.acceptsBlocks, cls.unwrapsWhereDisallowed, cls.first, cls.level]).toEqual([
      ["bold"],
      false,
      true,
      2,
      1,
    ]);
    expect([cls.insertable, cls.insertShortcut, cls.insertFrom, cls.insertAccept, cls.insertCursor, cls.insertWraps, cls.insertLabel]).toEqual([
      true,
      "k",
      "file",
      ".bib",
      "first",
      true,
      "Ins",
    ]);
    expect([cls.referenceable, cls.targetCounter, cls.numberedWhenReferenced]).toEqual(["Figure", "figure", true]);
    expect([cls.outline, cls.outlineShown, cls.convertibleTo, cls.pointsTo, cls.cites]).toEqual([true, true, ["w-p"], "to", "key"]);
    expect(element("w-f", { target: {} }).referenceable).toBeNull();
    expect(element("w-g", { schema: { parts: ["w-x", { tag: "w-y", creatable: false }] } }).parts).toEqual([
      { tag: "w-x", creatable: true },
      { tag: "w-y", creatable: false },
    ]);
  });

  it("writes its output through the spec, and fails without one", () => {
    const withOut = element("w-out-a", { output: (el) => `#A(${el.getAttribute("x")})` });
    const without = element("w-out-b", {});
    customElements.define("w-out-a", withOut);
    customElements.define("w-out-b", without);
    const a = document.createElement("w-out-a") as BaseElement;
    a.setAttribute("x", "1");
    expect(a.toOutput()).toBe("#A(1)");
    expect(() => (document.createElement("w-out-b") as BaseElement).toOutput()).toThrow("w-out-b does not implement toOutput()");
  });
});

describe("text helpers and schema queries", () => {
  const template: TemplateRecord = {
    name: "tiny",
    version: 1,
    formats: [
      { class: "link", group: "link", value: "href" },
      { class: "bold", group: "bold" },
      { class: "italic", group: "italic" },
    ],
    newDocument: "",
    sampleDocument: "",
  };
  const modules = {
    a: {
      Root: element("t-root", { schema: { content: "children", children: ["t-par", "t-fig"], defaultChild: "t-par" } }),
      Par: element("t-par", { schema: { content: "text", inline: ["t-note"] } }),
      Note: element("t-note", { schema: { content: "text", parts: ["t-icon"] } }),
      Icon: element("t-icon", { schema: { keepWhenEmpty: true } }),
      Fig: element("t-fig", {
        schema: { content: "children", parts: [{ tag: "t-img", creatable: false }, "t-cap"] },
      }),
      Img: element("t-img", { schema: { keepWhenEmpty: true } }),
      Cap: element("t-cap", { schema: { content: "text", keepWhenEmpty: true } }),
      H1: element("t-h1", { schema: { content: "text", heading: 1 } }),
    },
  };
  let root: HTMLElement;
  beforeEach(() => {
    resetRegistryForTests();
    loadTemplate(template, modules);
    root = document.createElement("t-root");
    root.innerHTML =
      `<t-par>${Z}A<span class="bold">B</span><t-note><t-icon></t-icon>${Z}n${Z}</t-note>C${Z}</t-par>` +
      `<t-fig><t-cap>${Z}cap${Z}</t-cap></t-fig>` +
      `<t-fig><t-img></t-img><t-cap>${Z}x${Z}</t-cap></t-fig><u-foreign></u-foreign>`;
  });

  it("reads content, inline nodes and plain text", () => {
    const par = root.children[0];
    expect(inlineNodes(par).map((n) => (n.nodeType === 3 ? (n as Text).data : (n as Element).localName))).toEqual([
      `${Z}A`,
      "B",
      "t-note",
      `C${Z}`,
    ]);
    expect(plainText(par)).toBe("ABC");
    const note = par.querySelector("t-note") as Element;
    expect(contentNodes(note).map((n) => n.textContent)).toEqual([`${Z}n${Z}`]);
    expect(textElementOf(par.querySelector("span")?.firstChild)).toBe(par);
    expect(textElementOf(note.lastChild)).toBe(note);
    expect(isEmptyText(par)).toBe(false);
    const empty = document.createElement("t-par");
    empty.textContent = Z + Z;
    expect(isEmptyText(empty)).toBe(true);
  });

  it("does not take the caption for a missing image part", () => {
    const [, noImage, withImage] = Array.from(root.children);
    expect(contentNodes(noImage)).toHaveLength(1);
    expect(contentNodes(withImage)).toHaveLength(0);
    expect(allowedAt(noImage, noImage.firstChild as Node)).toBe(false);
    expect(allowedAt(withImage, withImage.children[1])).toBe(true);
  });

  it("answers accepts and allowedAt", () => {
    const par = root.children[0];
    const span = par.querySelector("span") as Element;
    expect([accepts(span, "span"), accepts(span, "t-note")]).toEqual([true, false]);
    expect([accepts(par, "span"), accepts(par, "t-note"), accepts(par, "t-fig")]).toEqual([true, true, false]);
    expect([accepts(root, "t-fig"), accepts(root, "t-note")]).toEqual([true, false]);
    expect(accepts(root.querySelector("t-icon") as Element, "span")).toBe(false);
    expect(accepts(root.querySelector("u-foreign") as Element, "anything")).toBe(true);
    expect(allowedAt(root, par)).toBe(true);
    expect(allowedAt(root, document.createTextNode("x"))).toBe(false);
    expect(allowedAt(par, par.firstChild as Node)).toBe(true);
    expect(allowedAt(root.querySelector("u-foreign") as Element, document.createTextNode("x"))).toBe(true);
    expect(classOf(span)).toBeNull();
    expect(classOf(par)?.tag).toBe("t-par");
  });

  it("signs a span by its sorted classes and values", () => {
    const span = document.createElement("span");
    span.setAttribute("class", "  italic link   bold ");
    span.setAttribute("href", "https://x");
    expect(spanSignature(span)).toBe("bold italic link href=https://x");
    span.removeAttribute("href");
    expect(spanSignature(span)).toBe("bold italic link href=");
  });

  it("compares ancestries and finds heading tags", () => {
    const other = document.createElement("t-root");
    other.innerHTML = `<t-par>${Z}x<t-note><t-icon></t-icon>${Z}m${Z}</t-note>${Z}</t-par>`;
    const a = root.querySelector("t-note") as Element;
    const b = other.querySelector("t-note") as Element;
    expect(sameAncestry(a.lastChild?.parentElement as Element, b)).toBe(true);
    expect(sameAncestry(a, root.children[1].firstElementChild as Element)).toBe(false);
    expect(headingTag(1)).toBe("t-h1");
    expect(() => headingTag(2)).toThrow("no heading of level 2");
  });
});
