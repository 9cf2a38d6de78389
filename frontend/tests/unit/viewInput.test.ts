// The key map, the input types and the outline boxes of the text view, as pure functions.
import { describe, expect, test } from "vitest";
import { inputResult, isApplePlatform, keyResult, openableLink, type KeyPress } from "../../src/view/input";
import { outlineBoxes } from "../../src/view/emptyOutlines";
import { failureLine } from "../../src/view/textPanel";

const press = (key: string, mods: Partial<KeyPress> = {}): KeyPress => ({
  key,
  code: /^[0-9]$/.test(key) ? `Digit${key}` : /^[a-z]$/i.test(key) ? `Key${key.toUpperCase()}` : key,
  ctrlKey: false,
  metaKey: false,
  altKey: false,
  shiftKey: false,
  altGraph: false,
  ...mods,
});

const digits = (d: string): string | null => (d === "2" ? "w-subsection" : null);
const PLAIN = { inCell: false, inListItem: false };

describe("key map", () => {
  const cases: [string, KeyPress, boolean, unknown][] = [
    ["Ctrl+B formats on Windows", press("b", { ctrlKey: true }), false, { name: "applyFormat", arg: { class: "bold" } }],
    ["⌘B formats on an Apple platform", press("b", { metaKey: true }), true, { name: "applyFormat", arg: { class: "bold" } }],
    ["Ctrl+B on an Apple platform is the browser's", press("b", { ctrlKey: true }), true, "none"],
    ["Ctrl+E is code", press("e", { ctrlKey: true }), false, { name: "applyFormat", arg: { class: "code" } }],
    ["Ctrl+Shift+B is not a format", press("B", { ctrlKey: true, shiftKey: true }), false, "none"],
    ["Ctrl+Y redoes on Windows", press("y", { ctrlKey: true }), false, { name: "redo" }],
    ["⌘Y is the browser's on an Apple platform", press("y", { metaKey: true }), true, "none"],
    ["Ctrl+Shift+Z redoes (the key arrives upper-case)", press("Z", { ctrlKey: true, shiftKey: true }), false, { name: "redo" }],
    ["Ctrl+Z undoes", press("z", { ctrlKey: true }), false, { name: "undo" }],
    ["Ctrl+A selects all", press("a", { ctrlKey: true }), false, { name: "selectAll" }],
    ["Ctrl+Alt+A is not select all", press("a", { ctrlKey: true, altKey: true }), false, "none"],
    ["Ctrl+Alt+2 converts", press("2", { ctrlKey: true, altKey: true }), false, { name: "convert", arg: "w-subsection" }],
    ["⌘⌥2 converts on an Apple platform", press("2", { metaKey: true, altKey: true }), true, { name: "convert", arg: "w-subsection" }],
    ["AltGr+2 converts nothing", press("2", { ctrlKey: true, altKey: true, altGraph: true }), false, "none"],
    ["a digit without a class converts nothing", press("9", { ctrlKey: true, altKey: true }), false, "none"],
    ["Shift+Enter breaks the line", press("Enter", { shiftKey: true }), false, { name: "lineBreak" }],
    ["Ctrl+Shift+Enter does not", press("Enter", { shiftKey: true, ctrlKey: true }), false, "none"],
    ["plain Enter arrives as an input type", press("Enter"), false, "none"],
    ["Ctrl+→ moves by word on Windows", press("ArrowRight", { ctrlKey: true }), false, { name: "move", arg: "wordForward" }],
    ["⌥→ moves by word on an Apple platform", press("ArrowRight", { altKey: true }), true, { name: "move", arg: "wordForward" }],
    ["⌘→ is the browser's line end", press("ArrowRight", { metaKey: true }), true, "native"],
    ["Shift+← extends", press("ArrowLeft", { shiftKey: true }), false, { name: "extend", arg: "backward" }],
    ["⌘↓ goes to the document's end", press("ArrowDown", { metaKey: true }), true, { name: "move", arg: "documentEnd" }],
    ["Ctrl+Shift+Home extends to the start", press("Home", { ctrlKey: true, shiftKey: true }), false, { name: "extend", arg: "documentStart" }],
    ["Home alone is the browser's", press("Home"), false, "native"],
    ["Ctrl+End on an Apple platform is the browser's", press("End", { ctrlKey: true }), true, "native"],
    ["Tab outside tables and lists is left alone", press("Tab"), false, "none"],
  ];
  test.each(cases)("%s", (_name, key, mac, expected) => {
    const result = keyResult(key, { mac, ...PLAIN }, digits);
    if (typeof expected === "string") expect(result.kind).toBe(expected);
    else expect(result).toEqual({ kind: "command", command: expected });
  });

  test("vertical moves and Tab follow the caret's place", () => {
    expect(keyResult(press("ArrowUp", { shiftKey: true }), { mac: false, ...PLAIN }, digits)).toEqual({
      kind: "vertical",
      down: false,
      extend: true,
    });
    const tab = (shiftKey: boolean, inCell: boolean, inListItem: boolean): unknown =>
      keyResult(press("Tab", { shiftKey }), { mac: false, inCell, inListItem }, digits);
    expect(tab(false, true, true)).toEqual({ kind: "command", command: { name: "nextCell" } });
    expect(tab(true, true, false)).toEqual({ kind: "command", command: { name: "previousCell" } });
    expect(tab(false, false, true)).toEqual({ kind: "command", command: { name: "indent" } });
    expect(tab(true, false, true)).toEqual({ kind: "command", command: { name: "outdent" } });
    expect(keyResult(press("Tab", { ctrlKey: true }), { mac: false, inCell: true, inListItem: false }, digits).kind).toBe("none");
  });

  test("Apple platforms by their platform string", () => {
    expect(["MacIntel", "iPhone", "iPad", "Win32", "Linux x86_64"].map(isApplePlatform)).toEqual([true, true, true, false, false]);
  });
});

describe("input types", () => {
  const cases: [string, string | null, unknown][] = [
    ["insertText", "x", { kind: "command", command: { name: "insertText", arg: "x" } }],
    ["insertText", "", { kind: "command", command: null }],
    ["insertReplacementText", "word", { kind: "command", command: { name: "insertText", arg: "word" } }],
    ["insertParagraph", null, { kind: "command", command: { name: "enter" } }],
    ["insertLineBreak", null, { kind: "command", command: { name: "lineBreak" } }],
    ["deleteContentBackward", null, { kind: "command", command: { name: "deleteBackward" } }],
    ["deleteWordForward", null, { kind: "command", command: { name: "deleteWordForward" } }],
    ["historyRedo", null, { kind: "command", command: { name: "redo" } }],
    ["formatItalic", null, { kind: "command", command: { name: "applyFormat", arg: { class: "italic" } } }],
    ["insertOrderedList", null, { kind: "command", command: null }],
    ["insertCompositionText", "か", { kind: "compose" }],
    ["deleteCompositionText", null, { kind: "compose" }],
    ["insertFromComposition", "漢字", { kind: "commit", data: "漢字" }],
  ];
  test.each(cases)("%s %j", (type, data, expected) => {
    expect(inputResult(type, data)).toEqual(expected);
  });
});

test("only web and mail links open, whatever blanks hide the scheme", () => {
  const hrefs = ["https://example.org", "HTTP://x", "mailto:a@b.c", " https://x", "javascript:alert(1)", "java\tscript:x", "file:///etc/passwd", "data:text/html,x", "ht\ntps://x"];
  expect(hrefs.map(openableLink)).toEqual([true, true, true, true, false, false, false, false, true]);
});

test("narrow outlines widen and keep 6 px apart on one line", () => {
  const boxes = outlineBoxes([
    { left: 10, top: 20.2, width: 4, height: 18 },
    { left: 14, top: 19.8, width: 4, height: 18 },
    { left: 0, top: 60, width: 300, height: 20 },
    { left: 5, top: 90, width: 10, height: 0 },
    { left: 30, top: 100, width: 2, height: 18 },
  ]);
  expect(boxes).toEqual([
    { left: 10, top: 20.2, width: 36, height: 18 },
    { left: 52, top: 19.8, width: 36, height: 18 },
    { left: 0, top: 60, width: 300, height: 20 },
    { left: 30, top: 100, width: 36, height: 18 },
  ]);
});

test("a drawing's failure shows its first line without the compiler's prefix", () => {
  expect(failureLine(new Error("error: unknown variable: y\n  at document.qrl:1:2"))).toBe("unknown variable: y");
  expect(failureLine("plain failure")).toBe("plain failure");
});
