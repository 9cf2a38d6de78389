import { describe, expect, it } from "vitest";
import { Editor, commandTransaction } from "../../src/editor/transaction";
import { currentLook } from "../../src/editor/registry";
import { doc, shownWithMarks } from "./commandHelpers";
import { body } from "./helpers";

const Z = "\u200b";

/** A root with two paragraphs and an editor whose caret is in the first text node. */
function setup(caretOffset = 3): { root: HTMLElement; editor: Editor; a: Text; b: Text; p1: Element; p2: Element } {
  const root = body(`<w-paragraph>${Z}hello${Z}</w-paragraph><w-paragraph>${Z}world${Z}</w-paragraph>`);
  const editor = new Editor(root);
  const [p1, p2] = Array.from(root.children);
  const a = p1.firstChild as Text;
  const b = p2.firstChild as Text;
  editor.selection = { anchor: { node: a, offset: caretOffset }, focus: { node: a, offset: caretOffset } };
  return { root, editor, a, b, p1, p2 };
}

type Setup = ReturnType<typeof setup>;
const shown = (s: Setup): string => shownWithMarks(s.root, s.editor);

describe("operations", () => {
  const cases: [string, (s: Setup) => void, string][] = [
    [
      "insertNode",
      (s) => s.editor.insertNode(document.createElement("w-rule"), s.root, s.p2),
      "<w-paragraph>¦he‸llo¦</w-paragraph><w-rule></w-rule><w-paragraph>¦world¦</w-paragraph>",
    ],
    ["removeNode", (s) => s.editor.removeNode(s.p2), "<w-paragraph>¦he‸llo¦</w-paragraph>"],
    [
      "moveNode",
      (s) => s.editor.moveNode(s.p1, s.root, null),
      "<w-paragraph>¦world¦</w-paragraph><w-paragraph>¦he‸llo¦</w-paragraph>",
    ],
    ["insertText after", (s) => s.editor.insertText(s.a, 3, "XY"), "<w-paragraph>¦heXY‸llo¦</w-paragraph><w-paragraph>¦world¦</w-paragraph>"],
    ["insertText before", (s) => s.editor.insertText(s.a, 3, "XY", "before"), "<w-paragraph>¦he‸XYllo¦</w-paragraph><w-paragraph>¦world¦</w-paragraph>"],
    ["insertText earlier", (s) => s.editor.insertText(s.a, 1, "XY"), "<w-paragraph>¦XYhe‸llo¦</w-paragraph><w-paragraph>¦world¦</w-paragraph>"],
    ["deleteText across the caret", (s) => s.editor.deleteText(s.a, 2, 3), "<w-paragraph>¦h‸o¦</w-paragraph><w-paragraph>¦world¦</w-paragraph>"],
    ["deleteText before the caret", (s) => s.editor.deleteText(s.a, 1, 2), "<w-paragraph>¦‸llo¦</w-paragraph><w-paragraph>¦world¦</w-paragraph>"],
    ["replaceText", (s) => s.editor.replaceText(s.a, 1, 4, "J"), "<w-paragraph>¦J‸o¦</w-paragraph><w-paragraph>¦world¦</w-paragraph>"],
    ["splitText at the caret", (s) => s.editor.splitText(s.a, 3), "<w-paragraph>¦he‸llo¦</w-paragraph><w-paragraph>¦world¦</w-paragraph>"],
    ["mergeText", (s) => s.editor.mergeText(s.b, s.a), "<w-paragraph></w-paragraph><w-paragraph>¦world¦¦he‸llo¦</w-paragraph>"],
    ["setAttribute", (s) => s.editor.setAttribute(s.p1, "align", "center"), '<w-paragraph align="center">¦he‸llo¦</w-paragraph><w-paragraph>¦world¦</w-paragraph>'],
  ];

  it.each(cases)("%s applies, undoes and redoes exactly", (_name, op, after) => {
    const s = setup();
    const before = shown(s);
    s.editor.transaction(() => op(s));
    expect(shown(s)).toBe(after);
    s.editor.undo();
    expect(shown(s)).toBe(before);
    s.editor.redo();
    expect(shown(s)).toBe(after);
  });

  it("splitText keeps the caret at the end of the first half and moves later ends to the new node", () => {
    const s = setup(5);
    let second: Text | null = null;
    s.editor.transaction(() => (second = s.editor.splitText(s.a, 3)));
    expect(s.editor.selection?.focus).toEqual({ node: second, offset: 2 });
    const t = setup(3);
    t.editor.transaction(() => t.editor.splitText(t.a, 3));
    expect(t.editor.selection?.focus).toEqual({ node: t.a, offset: 3 });
    expect(t.a.data).toBe(`${Z}he`);
  });

  it("fails outside a transaction and changes nothing", () => {
    const s = setup();
    expect(() => s.editor.insertText(s.a, 1, "x")).toThrow("the document was changed with no transaction open: make the change inside transaction(() => …)");
    expect(() => s.editor.removeNode(s.p2)).toThrow("the document was changed with no transaction open: make the change inside transaction(() => …)");
    expect(s.a.data).toBe(`${Z}hello${Z}`);
    expect(s.root.children.length).toBe(2);
  });

  it("removing the element that holds the caret moves it to the nearest text before, else after", () => {
    const s = setup();
    s.editor.selection = { anchor: { node: s.b, offset: 2 }, focus: { node: s.b, offset: 2 } };
    s.editor.transaction(() => {
      s.editor.removeNode(s.p2);
      expect(s.editor.selection?.focus).toEqual({ node: s.a, offset: s.a.length });
    });
    const t = setup();
    t.editor.transaction(() => {
      t.editor.removeNode(t.p1);
      expect(t.editor.selection?.focus).toEqual({ node: t.b, offset: 0 });
    });
  });

  it("replaces the selection object only when an end moved", () => {
    const s = setup(3);
    const before = s.editor.selection;
    s.editor.transaction(() => s.editor.insertText(s.b, 1, "x"));
    expect(s.editor.selection).toBe(before);
    s.editor.transaction(() => s.editor.insertText(s.a, 1, "x"));
    expect(s.editor.selection).not.toBe(before);
  });
});

describe("transactions and history", () => {
  it("a transaction is one undo entry; a setAttribute to the same value records nothing", () => {
    const s = setup();
    s.editor.transaction(() => {
      s.editor.insertText(s.a, 1, "x");
      s.editor.setAttribute(s.p1, "align", "center");
    });
    expect(s.editor.undoStack.length).toBe(1);
    s.editor.transaction(() => s.editor.setAttribute(s.p1, "align", "center"), "typing");
    s.editor.transaction(() => s.editor.setAttribute(s.p2, "align", null));
    expect(s.editor.undoStack.length).toBe(1);
    expect(s.editor.openGroup).toBe(null);
    s.editor.undo();
    expect(s.editor.canUndo).toBe(false);
    expect(s.editor.canRedo).toBe(true);
    expect(s.p1.hasAttribute("align")).toBe(false);
  });

  it("a failure inside a nested transaction rolls back the outer one too and restores the selection", () => {
    const s = setup();
    const before = shown(s);
    expect(() =>
      s.editor.transaction(() => {
        s.editor.insertText(s.a, 1, "outer");
        s.editor.removeNode(s.p1);
        s.editor.transaction(() => {
          s.editor.setAttribute(s.p2, "align", "right");
          throw new Error("boom");
        });
      }),
    ).toThrow("boom");
    expect(shown(s)).toBe(before);
    expect(s.editor.undoStack.length).toBe(0);
    expect(s.editor.depth).toBe(0);
    // The editor is usable afterwards.
    s.editor.transaction(() => s.editor.insertText(s.a, 1, "ok"));
    expect(s.a.data).toBe(`${Z}okhello${Z}`);
  });

  it("merges typing transactions until something closes the group", () => {
    const s = setup();
    const type = (text: string): void =>
      s.editor.transaction(() => {
        const f = s.editor.selection!.focus;
        s.editor.insertText(f.node, f.offset, text);
      }, "typing");
    type("a");
    type("b");
    expect(s.editor.undoStack.length).toBe(1);
    // A selection write inside a transaction keeps the group; outside it closes it.
    s.editor.transaction(() => (s.editor.selection = { anchor: { node: s.a, offset: 1 }, focus: { node: s.a, offset: 1 } }));
    type("c");
    expect(s.editor.undoStack.length).toBe(1);
    s.editor.selection = { anchor: { node: s.a, offset: 1 }, focus: { node: s.a, offset: 1 } };
    type("d");
    expect(s.editor.undoStack.length).toBe(2);
    s.editor.undo();
    type("e");
    expect(s.editor.undoStack.length).toBe(2);
    expect(s.editor.canRedo).toBe(false);
  });

  it("undo and redo of a look change switch the active look", () => {
    const s = setup();
    const first = currentLook()?.name;
    s.editor.transaction(() => s.editor.setAttribute(s.root, "look", "modern"));
    expect(currentLook()?.name).toBe("modern");
    s.editor.undo();
    expect(currentLook()?.name).toBe(first);
    s.editor.redo();
    expect(currentLook()?.name).toBe("modern");
  });

  it("undo leaves collapsed view state alone but expands the ancestors of the restored selection", () => {
    const d = doc(`<w-paragraph>¦a<w-footnote><w-footnote-icon></w-footnote-icon>¦no‸te¦</w-footnote>¦</w-paragraph>`);
    const note = d.root.querySelector("w-footnote")!;
    d.run("insertText", "x");
    d.editor.setViewState(note, "collapsed", "");
    d.editor.undo();
    expect(note.hasAttribute("collapsed")).toBe(false);
    d.editor.setViewState(note, "collapsed", "");
    d.editor.redo();
    expect(note.hasAttribute("collapsed")).toBe(false);
    const outside = doc(`<w-paragraph>¦a‸<w-footnote><w-footnote-icon></w-footnote-icon>¦note¦</w-footnote>¦</w-paragraph>`);
    const other = outside.root.querySelector("w-footnote")!;
    outside.run("insertText", "x");
    outside.editor.setViewState(other, "collapsed", "");
    outside.editor.undo();
    expect(other.hasAttribute("collapsed")).toBe(true);
    expect(outside.shown()).toContain("¦a‸<w-footnote");
  });

  it("a command transaction repairs inside the same undo step", () => {
    const d = doc(`<w-paragraph>¦ab‸¦</w-paragraph>`);
    commandTransaction(d.editor, () => {
      const p = d.root.firstElementChild!;
      d.editor.insertNode(document.createTextNode("loose"), p, null);
    });
    expect(d.shown()).toBe("<w-paragraph>¦ab‸loose¦</w-paragraph>");
    expect(d.editor.undoStack.length).toBe(1);
    d.editor.undo();
    expect(d.shown()).toBe("<w-paragraph>¦ab‸¦</w-paragraph>");
  });
});
