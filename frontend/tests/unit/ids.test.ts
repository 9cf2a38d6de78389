import { describe, expect, it } from "vitest";
import {
  documentRootOf,
  elementsWithIds,
  findTarget,
  formatNumber,
  headingNumbers,
  newIdentifier,
  referenceForm,
  referenceTargets,
  referenceText,
  referencedIds,
  targetNumbers,
  targetOf,
} from "../../src/editor/ids";
import { body, t, Z } from "./helpers";

const fig = (id = "") =>
  `<w-figure${id ? ` w-id="${id}"` : ""}><w-image src="a.png"></w-image><w-caption-title>${t("F" + id)}</w-caption-title><w-caption>${Z}${Z}</w-caption></w-figure>`;
const diagram = `<w-diagram><w-diagram-source><w-diagram-icon></w-diagram-icon>${t("d")}</w-diagram-source><w-caption-title>${Z}${Z}</w-caption-title><w-caption>${Z}${Z}</w-caption></w-diagram>`;
const tableHtml = `<w-table><w-caption-title>${Z}${Z}</w-caption-title><w-table-caption>${Z}${Z}</w-table-caption><w-row><w-cell>${Z}${Z}</w-cell></w-row></w-table>`;
const math = (id = "") => `<w-math-block${id ? ` w-id="${id}"` : ""}><w-math-icon></w-math-icon>${t("x")}</w-math-block>`;
const numbers = (root: Element) => Array.from(root.children).map((c) => targetNumbers(root).get(c) ?? "-");

describe("identifiers", () => {
  it("makes the smallest free identifier", () => {
    const root = body(`<w-section w-id="r2">${t("A")}</w-section><w-section w-id="guide">${t("B")}</w-section>`);
    expect(newIdentifier(root)).toBe("r1");
    root.firstElementChild?.nextElementSibling?.setAttribute("w-id", "r1");
    expect(newIdentifier(root)).toBe("r3");
    expect(elementsWithIds(root)).toHaveLength(2);
  });

  it("finds only referenceable targets, in the reference's document root", () => {
    const root = body(
      `<w-paragraph w-id="p">${t("stray")}</w-paragraph><w-section w-id="s">${t("S")}</w-section>` +
        `<w-paragraph>${Z}<w-ref to="p"></w-ref><w-ref to="s" form="number"></w-ref><w-ref to=""></w-ref>${Z}</w-paragraph>`,
    );
    const [toParagraph, toSection, empty] = Array.from(root.querySelectorAll("w-ref"));
    expect(targetOf(toParagraph)).toBeNull();
    expect(targetOf(toSection)).toBe(root.children[1]);
    expect(findTarget(root, "")).toBeNull();
    expect(referencedIds(root)).toEqual(new Set(["p", "s"]));
    expect(documentRootOf(empty)).toBe(root);
    expect([referenceForm(toParagraph), referenceForm(toSection)]).toEqual(["full", "number"]);
    const copy = document.createElement("w-fragment");
    copy.append(root.children[2].cloneNode(true));
    expect(targetOf(copy.querySelectorAll("w-ref")[1])).toBeNull();
  });
});

describe("numbers", () => {
  it("numbers headings, with deeper counters reset", () => {
    const root = body(
      `<w-subsection>${t("a")}</w-subsection><w-section>${t("1")}</w-section><w-subsection>${t("1.1")}</w-subsection>` +
        `<w-subsubsection>${t("1.1.1")}</w-subsubsection><w-section>${t("2")}</w-section><w-subsubsection>${t("2.0.1")}</w-subsubsection>` +
        `<w-paragraph>${t("p")}</w-paragraph><w-subsection>${t("2.1")}</w-subsection>`,
    );
    expect(Array.from(root.children).map((c) => headingNumbers(root).get(c) ?? "-")).toEqual([
      "0.1", "1", "1.1", "1.1.1", "2", "2.0.1", "-", "2.1",
    ]);
  });

  it("shares the figure counter between figures and diagrams, and numbers equations only with an id", () => {
    const root = body(fig() + tableHtml + diagram + math() + fig() + math("r1") + math("r2"));
    expect(numbers(root)).toEqual(["1", "1", "2", "-", "3", "1", "2"]);
    root.children[3].setAttribute("w-id", "r3");
    expect(numbers(root)).toEqual(["1", "1", "2", "1", "3", "2", "3"]);
  });

  it("writes numbers with patterns", () => {
    const cases: [string, number, string][] = [
      ["1", 12, "12"],
      ["I", 1994, "MCMXCIV"],
      ["(i)", 4, "(iv)"],
      ["I.1", 9, "IX.1"],
      ["i-1", 3, "iii-1"],
      ["1.1", 3, "3.1"],
      ["A", 3, "C"],
      ["a)", 28, "ab)"],
    ];
    for (const [pattern, n, text] of cases) expect(formatNumber(pattern, n), pattern).toBe(text);
  });
});

describe("reference texts", () => {
  it("writes the full, number, title and page forms", () => {
    const root = body(
      `<w-section>${t("One")}</w-section><w-section w-id="s">${t("Two  &lt;b&gt;")}</w-section><w-subsection w-id="u">${t("Sub")}</w-subsection>` +
        fig("f") + math("m") +
        `<w-paragraph>${Z}<w-ref to="s"></w-ref><w-ref to="u" form="number"></w-ref><w-ref to="s" form="title"></w-ref>` +
        `<w-ref to="s" form="page"></w-ref><w-ref to="f"></w-ref><w-ref to="m" form="bogus"></w-ref><w-ref to="zz"></w-ref>${Z}</w-paragraph>`,
    );
    expect(Array.from(root.querySelectorAll("w-ref")).map(referenceText)).toEqual([
      "Section 2",
      "2.1",
      "Two <b>",
      "Page of Section 2",
      "Figure 1",
      "Equation 1",
      "",
    ]);
    expect(referenceTargets(root).map((r) => [r.element.localName, r.number, r.title])).toEqual([
      ["w-section", "1", "One"],
      ["w-section", "2", "Two <b>"],
      ["w-subsection", "2.1", "Sub"],
      ["w-figure", "1", "Ff"],
      ["w-math-block", "1", "x"],
    ]);
  });
});
