import { describe, expect, it } from "vitest";
import "../../src/editor/formatsCommands";
import { canonical, doc, violations } from "./formatHelpers";
import { canConvert, chain, convertTargets } from "../../src/editor/convert";
import { editingState } from "../../src/editor/state";

const ITEMS = "<w-item-list><w-item>¦a‸¦</w-item><w-item>¦b¦</w-item></w-item-list>";

type Case = [name: string, before: string, arg: unknown, after: string];

describe("convert", () => {
  const cases: Case[] = [
    ["a paragraph becomes a heading with its text", '<w-paragraph>¦ab‸¦</w-paragraph>', "w-section", "<w-section>¦ab‸¦</w-section>"],
    ["an attribute both kinds declare is kept", '<w-paragraph align="center">¦ab‸¦</w-paragraph>', "w-quote", '<w-quote align="center">¦ab‸¦</w-quote>'],
    [
      "a list at its path becomes numbered with all its items",
      ITEMS,
      { to: "w-enumeration-list", path: [0] },
      "<w-enumeration-list><w-enumeration-item>¦a‸¦</w-enumeration-item><w-enumeration-item>¦b¦</w-enumeration-item></w-enumeration-list>",
    ],
    [
      "a range converts every block of the start's kind in it",
      "<w-paragraph>¦[a¦</w-paragraph><w-section>¦s¦</w-section><w-paragraph>¦b]¦</w-paragraph><w-paragraph>¦c¦</w-paragraph>",
      "w-section",
      "<w-section>¦[a¦</w-section><w-section>¦s¦</w-section><w-section>¦b]¦</w-section><w-paragraph>¦c¦</w-paragraph>",
    ],
    [
      "text becomes the first part of a structured kind",
      "<w-paragraph>¦ab‸¦</w-paragraph>",
      "w-description-item",
      "<w-description-list><w-description-item><w-term>¦ab‸¦</w-term><w-description>¦¦</w-description></w-description-item></w-description-list>",
    ],
    [
      "the parts of a structured kind become one text",
      "<w-description-list><w-description-item><w-term>¦t‸¦</w-term><w-description>¦d¦</w-description></w-description-item></w-description-list>",
      "w-paragraph",
      "<w-paragraph>¦t‸ d¦</w-paragraph>",
    ],
    [
      "code becomes a paragraph that keeps its lines as line breaks",
      '<w-verbatim>¦one\ntw‸o\n<span class="bold">th\nree</span>\n¦</w-verbatim>',
      "w-paragraph",
      '<w-paragraph>¦one<w-line-break></w-line-break>tw‸o<w-line-break></w-line-break><span class="bold">th</span><w-line-break></w-line-break><span class="bold">ree</span>¦</w-paragraph>',
    ],
  ];

  it.each(cases)("%s", (_, before, arg, after) => {
    const d = doc(before);
    const start = canonical(d.root);
    d.run("convert", arg);
    expect(d.shown()).toBe(after);
    expect(violations(d)).toEqual([]);
    expect(d.editor.undoStack.length).toBe(1);
    d.editor.undo();
    expect(canonical(d.root)).toBe(start);
  });

  it.each([
    ["the item alone is not convertible to a list", ITEMS, "w-enumeration-list"],
    ["the repair would undo it: a second title", "<w-title>¦T¦</w-title><w-section>¦s‸¦</w-section>", "w-title"],
  ])("fails and changes nothing when %s", (_, before, tag) => {
    const d = doc(before);
    const start = d.shown();
    d.run("convert", tag);
    expect(d.shown()).toBe(start);
    expect(d.editor.undoStack.length).toBe(0);
    expect(canConvert(d.root, d.editor.selection, tag, null)).toBe(false);
    expect(d.shown()).toBe(start);
  });

  it("canConvert answers on a copy and leaves the document alone", () => {
    const d = doc(ITEMS);
    const start = canonical(d.root);
    const list = d.root.firstElementChild!;
    expect(canConvert(d.root, d.editor.selection, "w-enumeration-list", list)).toBe(true);
    expect(canConvert(d.root, d.editor.selection, "w-paragraph", null)).toBe(true);
    expect(canConvert(d.root, null, "w-paragraph", null)).toBe(false);
    expect(canonical(d.root)).toBe(start);
    expect(d.editor.undoStack.length).toBe(0);
    expect(convertTargets(d.editor)).toEqual(["w-paragraph", "w-enumeration-item", "w-description-item"]);
  });

  it("shows the chain of convertible ancestors, innermost first", () => {
    const d = doc(ITEMS);
    const item = d.root.querySelector("w-item")!;
    expect(chain(d.root, d.editor.selection!.focus)).toEqual([item, d.root.firstElementChild]);
    expect(editingState(d.session).chain).toEqual([item, d.root.firstElementChild]);
  });

  it("refuses a path that leads nowhere", () => {
    expect(() => doc(ITEMS).run("convert", { to: "w-paragraph", path: [5] })).toThrow(
      'no element at path {"to":"w-paragraph","path":[5]}',
    );
  });
});
