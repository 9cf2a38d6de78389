import { describe, expect, it } from "vitest";
import { doc } from "./commandHelpers";
import { editingState, insertableKinds, linkAtSelection } from "../../src/editor/state";

describe("editing state", () => {
  it("formats at a caret follow the span and the pending formats", () => {
    const d = doc('<w-paragraph>¦<span class="bold">a‸b</span>¦</w-paragraph>');
    expect(editingState(d.session).formats.bold).toEqual({ shown: true, on: true });
    d.session.togglePending("bold");
    expect(editingState(d.session).formats.bold.on).toBe(false);
    expect(editingState(d.session).formats.italic.on).toBe(false);
  });

  it("a range is on only when every character carries the class", () => {
    const partly = doc('<w-paragraph>¦[a<span class="bold">b]</span>¦</w-paragraph>');
    expect(editingState(partly.session).formats.bold.on).toBe(false);
    const whole = doc('<w-paragraph>¦a<span class="bold">[b]</span>¦</w-paragraph>');
    expect(editingState(whole.session).formats.bold.on).toBe(true);
  });

  it("formats a text element does not allow are not shown", () => {
    const d = doc("<w-math-block><w-math-icon></w-math-icon>¦x‸¦</w-math-block>");
    const state = editingState(d.session);
    expect(state.formats.bold.shown).toBe(false);
    expect(state.color).toBe(false);
    expect(state.link.shown).toBe(false);
  });

  it("links: the href at a caret or over a wholly linked range", () => {
    const d = doc('<w-paragraph>¦<span class="link" href="https://a.example">l‸ink</span> x¦</w-paragraph>');
    expect(linkAtSelection(d.session)).toBe("https://a.example");
    expect(editingState(d.session).link).toEqual({ shown: true, enabled: true, on: true });
    const range = doc('<w-paragraph>¦<span class="link" href="https://a.example">l[in]k</span> x¦</w-paragraph>');
    expect(linkAtSelection(range.session)).toBe("https://a.example");
    const mixed = doc('<w-paragraph>¦<span class="link" href="https://a.example">li[nk</span> ]x¦</w-paragraph>');
    expect(linkAtSelection(mixed.session)).toBeNull();
    expect(editingState(mixed.session).link).toEqual({ shown: true, enabled: true, on: false });
  });

  it("the Insert map says what may go in at the caret", () => {
    const d = doc("<w-paragraph>¦a‸¦</w-paragraph>");
    const insert = editingState(d.session).insert;
    expect(Object.keys(insert)).toEqual(insertableKinds().map((c) => c.tag));
    expect(insert["w-table"]).toBe(true);
    expect(insert["w-ref"]).toBe(false);
    expect(insert["w-cite"]).toBe(false);
    const cell = doc(
      "<w-table><w-caption-title>¦¦</w-caption-title><w-table-caption>¦¦</w-table-caption><w-row><w-cell>¦a‸¦</w-cell></w-row></w-table>",
    );
    const state = editingState(cell.session);
    expect(state.insert["w-table"]).toBe(false);
    expect(state.insert["w-footnote"]).toBe(true);
    expect(state.table.shown).toBe(true);
  });

  it("undo, redo, look and drawings", () => {
    const d = doc("<w-paragraph>¦a‸¦</w-paragraph><w-math-block collapsed=\"\"><w-math-icon></w-math-icon>¦x¦</w-math-block>");
    d.run("insertText", "b");
    const state = editingState(d.session);
    expect([state.undo, state.redo]).toEqual([true, false]);
    expect(state.draw).toEqual({ enabled: true, on: true });
    expect(state.look).toBe("basic");
    expect(state.named?.localName).toBe("w-paragraph");
  });
});
