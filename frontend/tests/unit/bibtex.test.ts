import { describe, expect, it } from "vitest";
import { familyNames, latexToText, parseBibtex, referenceLine, shortCitation, type BibEntry } from "../../src/bib/bibtex";

const entry = (fields: Record<string, string>, key = "k"): BibEntry => ({ key, type: "article", fields: new Map(Object.entries(fields)) });

describe("reading BibTeX", () => {
  it("reads entries with macros, concatenation, quotes and bare values", () => {
    const entries = parseBibtex(`
      @String{ jn = "Journal of {Things}" }
      @ARTICLE{smith20,
        Title = {The {DNA} of \\"{o}},
        journal = jn # " 12",
        year = 2020,
        month = jan,
        note = "a \\" quote {with "inner"} braces",
      }
      @book(doe, title = {T})`);
    expect(entries.map((e) => [e.key, e.type])).toEqual([["smith20", "article"], ["doe", "book"]]);
    const fields = entries[0].fields;
    expect(fields.get("title")).toBe('The {DNA} of \\"{o}');
    expect(latexToText(fields.get("title") as string)).toBe("The DNA of ö");
    expect(fields.get("journal")).toBe("Journal of {Things} 12");
    expect(fields.get("year")).toBe("2020");
    expect(fields.get("month")).toBe("");
    expect(fields.get("note")).toBe('a \\" quote {with "inner"} braces');
  });

  it("skips comments and preambles but reads entries inside them", () => {
    const entries = parseBibtex(`@comment{ old: @misc{inside, title={I}} }
@preamble{"\\newcommand"}
@misc{after, title={A}}`);
    expect(entries.map((e) => e.key)).toEqual(["inside", "after"]);
  });

  it("abandons an entry at a field without '=' and resumes at the next line starting with '@'", () => {
    const entries = parseBibtex(`@misc{first, title={One}, broken field, year={1999}
  @misc{not-at-line-start, title={X}}
@misc{second, title={Two}}`);
    expect(entries.map((e) => [e.key, [...e.fields.keys()]])).toEqual([
      ["first", ["title"]],
      ["second", ["title"]],
    ]);
  });

  it.each([
    ["unterminated braces", "@misc{a, title={never closed"],
    ["an '@' without entry", "mail me @ home @ 5"],
    ["an entry type without opening", "@misc a, title={b}"],
    ["an unterminated quote", '@misc{a, title="x'],
    ["a missing value", "@misc{a, title=, year=}"],
    ["an entry without key", "@misc{, title={b}}"],
    ["a string without '='", "@string{x}"],
    ["a lone backslash at the end", "@misc{a, title={\\"],
  ])("never hangs on %s", (_, text) => {
    const entries = parseBibtex(text);
    expect(entries.every((e) => e.key !== "")).toBe(true);
  });

  it("keeps the fields read before the end of an unterminated entry", () => {
    expect(parseBibtex("@misc{a, title={never closed").map((e) => [e.key, e.fields.get("title")])).toEqual([["a", "never closed"]]);
  });

  it("does not let field names reach object prototypes", () => {
    const [e] = parseBibtex("@misc{a, __proto__ = {x}, constructor = {y}}");
    expect(e.fields.get("__proto__")).toBe("x");
    expect(({} as Record<string, unknown>).x).toBeUndefined();
  });
});

describe("LaTeX to text", () => {
  it.each([
    ["letters", "Stra\\ss e, \\o, \\AA ngstr\\\"om, \\l \\L \\i", "Straße, ø, Ångström, łŁı"],
    ["accents with and without braces", "\\'e \\`{a} \\^ o \\~n \\c{c} {\\\"u}", "é à ô ñ ç ü"],
    ["accents on the dotless i and j", "Mart\\'{\\i}nez {\\'\\i} \\^{\\j} \\\"\\i{} \\i", "Martínez í ĵ ï ı"],
    ["unknown commands stay", "\\emph{x} \\LaTeX", "\\emphx \\LaTeX"],
    ["ampersands, ties and white space", "  A \\& B~C\n\t D ", "A & B C D"],
  ])("%s", (_, raw, text) => expect(latexToText(raw)).toBe(text));
});

describe("citation texts", () => {
  it.each([
    [{ author: "Smith, John and Doe, Jane and Roe, R.", year: "2020" }, "Smith et al. 2020"],
    [{ author: "John Smith AND Jane Doe", year: "2020" }, "Smith and Doe 2020"],
    [{ author: "{World Health Organization}", date: "2019-05-01" }, "World Health Organization 2019"],
    [{ author: "{Barnes and Noble} and Smith, J." }, "Barnes and Noble and Smith"],
    [{ editor: "M\\\"uller, K." , year: "{1999}" }, "Müller 1999"],
    [{ title: "A {Title}", year: "2001" }, "A Title 2001"],
    [{ year: "2001" }, "k 2001"],
  ])("%o reads %s", (fields, text) => expect(shortCitation(entry(fields))).toBe(text));

  it("writes reference lines with at most three names and one full stop a piece", () => {
    const five = entry({ author: "A, a and B, b and C, c and D, d and E, e", title: "On things.", year: "2020" });
    expect(referenceLine(five)).toBe("A, B, C et al. On things. 2020.");
    expect(referenceLine(entry({ author: "A, a and B, b", title: "T" }))).toBe("A, B. T.");
    expect(referenceLine(entry({}))).toBe("");
    expect(familyNames(entry({ author: " and Smith, J. and " }))).toEqual(["Smith"]);
  });
});
