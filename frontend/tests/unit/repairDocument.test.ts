import { describe, expect, it } from "vitest";
import { repair } from "../../src/editor/repair";
import { mediaStore } from "../../src/output/media";
import { fragmentEdit, repaired, shown, type Case } from "./repairHelpers";

const p = (text: string): string => `<w-paragraph>¦${text}¦</w-paragraph>`;
const tag = (name: string, text: string, attributes = ""): string => `<w-${name}${attributes}>¦${text}¦</w-${name}>`;
const figure = (id = ""): string =>
  `<w-figure${id}><w-image src="a.png"></w-image><w-caption-title>¦¦</w-caption-title><w-caption>¦c¦</w-caption></w-figure>`;
const ref = (to: string): string => p(`<w-ref to="${to}"></w-ref>`);
const cite = (key: string): string => p(`<w-cite key="${key}"></w-cite>`);
const table = (...rows: string[]): string =>
  `<w-table><w-caption-title>¦¦</w-caption-title><w-table-caption>¦¦</w-table-caption>${rows.map((r) => `<w-row>${r}</w-row>`).join("")}</w-table>`;
const cell = (text: string, attributes = ""): string => `<w-cell${attributes}>¦${text}¦</w-cell>`;

function cases(table: readonly Case[]): void {
  it.each(table)("%s", (_, before, after) => expect(repaired(before)).toBe(after));
}

describe("unique-elements, level-jumps and first-elements", () => {
  const bib = `<w-bibliography src="media/a.bib"></w-bibliography>`;
  cases([
    ["a second bibliography is removed", bib + bib, bib],
    ["a second title becomes a paragraph", tag("title", "A") + tag("title", "B"), tag("title", "A") + p("B")],
    ["a first subsubsection becomes a section", tag("subsubsection", "a"), tag("section", "a")],
    ["a subsubsection after a section", tag("section", "a") + tag("subsubsection", "b"), tag("section", "a") + tag("subsection", "b")],
    ["a date before a title", tag("date", "d") + tag("title", "T"), tag("title", "T") + tag("date", "d")],
    [
      "head elements in rank order before the rest",
      p("x") + tag("author", "A") + tag("subtitle", "S") + tag("title", "T"),
      tag("title", "T") + tag("subtitle", "S") + tag("author", "A") + p("x"),
    ],
    [
      "an empty paragraph with the caret among them moves below them",
      tag("title", "T") + "<w-paragraph>¦‸¦</w-paragraph>" + tag("author", "A"),
      tag("title", "T") + tag("author", "A") + "<w-paragraph>¦¦</w-paragraph>",
    ],
    ["an empty paragraph with the caret before them all", "<w-paragraph>¦‸¦</w-paragraph>" + tag("title", "T"), tag("title", "T")],
  ]);
});

describe("unknown-attributes", () => {
  cases([
    ["a figure loses its class", figure(` class="wide"`), figure()],
    ["a span keeps only known formats", p(`<span class="foo bold">x</span>`), p(`<span class="bold">x</span>`)],
    [
      "undeclared and invalid attributes go, valid ones stay",
      `<w-paragraph data-x="1" align="left" w-id="p">¦a¦</w-paragraph><w-paragraph align="center" collapsed="">¦b¦</w-paragraph>`,
      `<w-paragraph>¦a¦</w-paragraph><w-paragraph align="center">¦b¦</w-paragraph>`,
    ],
    [
      "a bold link with a blank address keeps bold and loses the address",
      p(`<span class="link bold" href="">x</span>`),
      p(`<span class="bold">x</span>`),
    ],
    [
      "a foreign element's attributes are left to rule 8",
      p(`a<b class="x" title="t">b</b>`),
      p("ab"),
    ],
    [
      "a depth above the deepest is removed",
      `<w-item-list><w-item>¦a¦</w-item><w-item depth="9">¦b¦</w-item><w-item depth="02">¦c¦</w-item></w-item-list>`,
      `<w-item-list><w-item>¦a¦</w-item><w-item>¦b¦</w-item><w-item>¦c¦</w-item></w-item-list>`,
    ],
  ]);
});

describe("identifiers and references", () => {
  cases([
    [
      "a pasted copy of a figure gets a new id, which then goes unused",
      figure(` w-id="f"`) + figure(` w-id="f"`) + ref("f"),
      figure(` w-id="f"`) + figure() + ref("f"),
    ],
    ["references to missing or empty targets", ref("gone") + ref("") + p("x"), p("x")],
    ["a reference to a paragraph with a stray id", `<w-paragraph w-id="s">¦a¦</w-paragraph>` + ref("s"), p("a")],
    ["an id nothing refers to", tag("section", "a", ` w-id="r1"`), tag("section", "a")],
    [
      "a renumbered heading keeps its id and the references to it",
      tag("section", "a") + tag("subsubsection", "b", ` w-id="x"`) + ref("x"),
      tag("section", "a") + tag("subsection", "b", ` w-id="x"`) + ref("x"),
    ],
  ]);
});

describe("rectangular-grids", () => {
  cases([
    ["a short row gets a cell", table(cell("a") + cell("b") + cell("c"), cell("d") + cell("e")), table(cell("a") + cell("b") + cell("c"), cell("d") + cell("e") + cell(""))],
    ["a row span past the last row", table(cell("a", ` rowspan="3"`) + cell("b"), cell("c")), table(cell("a", ` rowspan="2"`) + cell("b"), cell("c"))],
    [
      "short rows beside a row span and two row spans past the last row, mended together",
      table(cell("a") + cell("b", ` rowspan="2"`) + cell("c"), cell("d"), cell("e", ` rowspan="4"`) + cell("f", ` rowspan="3"`)),
      table(cell("a") + cell("b", ` rowspan="2"`) + cell("c"), cell("d") + cell(""), cell("e") + cell("f") + cell("")),
    ],
    [
      "a column span over a slot taken from above",
      table(cell("a") + cell("b", ` rowspan="2"`), cell("c", ` colspan="2"`)),
      table(cell("a") + cell("b", ` rowspan="2"`), cell("c")),
    ],
    ["a table without rows", table(), table(cell(""))],
    ["widths of another number of columns", table(cell("a") + cell("b")).replace("<w-table>", `<w-table widths="1 2 3">`), table(cell("a") + cell("b"))],
    ["widths of the right number stay", table(cell("a") + cell("b")).replace("<w-table>", `<w-table widths="1 2">`), table(cell("a") + cell("b")).replace("<w-table>", `<w-table widths="1 2">`)],
  ]);
});

describe("dangling-citations", () => {
  mediaStore.put("media/refs.bib", new TextEncoder().encode("@book{known, title={T}, year=2001}"));
  const bib = `<w-bibliography src="media/refs.bib"></w-bibliography>`;
  cases([
    ["without a bibliography every citation goes", cite("known") + p("x"), p("x")],
    ["a key the file lacks", bib + cite("known") + cite("other"), bib + cite("known")],
    ["a bibliography whose bytes are missing", `<w-bibliography src="media/none.bib"></w-bibliography>` + cite("known"), `<w-bibliography src="media/none.bib"></w-bibliography>`],
  ]);
});

describe("depth-jumps and item-kinds", () => {
  const items = (list: string, ...inner: string[]) => `<w-${list}-list>${inner.join("")}</w-${list}-list>`;
  const item = (text: string, depth = 1, kind = "item") =>
    `<w-${kind}${depth > 1 ? ` depth="${depth}"` : ""}>¦${text}¦</w-${kind}>`;
  const en = (text: string, depth = 1) => item(text, depth, "enumeration-item");
  cases([
    ["depths 1, 3 become 1, 2", items("item", item("a"), item("b", 3)), items("item", item("a"), item("b", 2))],
    ["a list starting at depth 2", items("item", item("a", 2), item("b", 3)), items("item", item("a"), item("b", 2))],
    [
      "a bullet item at depth 1 splits a numbered list in three",
      items("enumeration", en("a"), item("b"), en("c", 2), en("d")),
      items("enumeration", en("a")) + items("item", item("b"), en("c", 2)) + items("enumeration", en("d")),
    ],
    [
      "a bullet item at the end of a numbered list",
      items("enumeration", en("a"), item("b")),
      items("enumeration", en("a")) + items("item", item("b")),
    ],
    ["other kinds stay below the first depth", items("enumeration", en("a"), item("b", 2)), items("enumeration", en("a"), item("b", 2))],
  ]);
});

describe("a fragment root", () => {
  it("keeps what only the whole document decides", () => {
    const inner =
      p("x") + tag("title", "T") + tag("title", "U") + tag("subsubsection", "s", ` w-id="unused"`) + ref("elsewhere") + cite("nokey") +
      figure(` w-id="f"`) + figure(` w-id="f"`);
    const edit = fragmentEdit(inner);
    repair(edit);
    expect(shown(edit.root)).toBe(inner);
    const rough = fragmentEdit(`<w-paragraph>a</w-paragraph><w-paragraph w-join="j">¦¦</w-paragraph>`);
    repair(rough);
    expect(shown(rough.root)).toBe(p("a"));
  });
});
