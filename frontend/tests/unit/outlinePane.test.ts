// The outline pane over a document: its rows, their texts and numbers, which
// nodes are open, the caret's way being opened, navigation, the convert menu
// and the deferred rendering.
import { afterEach, describe, expect, it, vi } from "vitest";
import "../../src/editor/formatsCommands";
import { runCommand, type CommandRecord } from "../../src/editor/commands";
import { canConvert } from "../../src/editor/convert";
import { elementPath, firstStopIn, positionPath } from "../../src/editor/position";
import { classOf } from "../../src/editor/registry";
import { OutlinePane, RENDER_DELAY } from "../../src/ui/OutlinePane";
import { ELEMENT_ICON_NAMES, elementIcons } from "../../src/ui/elementIcons";
import { doc, type Doc } from "./commandHelpers";
import { t } from "./helpers";

interface Fixture extends Doc {
  pane: OutlinePane;
  commands: CommandRecord[];
  focused: number;
}

function paneOver(html: string): Fixture {
  const d = doc(html);
  const nav = document.createElement("nav");
  document.body.append(nav);
  const fixture = { ...d, commands: [] as CommandRecord[], focused: 0 } as Fixture;
  fixture.pane = new OutlinePane(
    nav,
    d.session,
    (command) => {
      fixture.commands.push(command);
      runCommand(d.session, command);
    },
    () => fixture.focused++,
  );
  return fixture;
}

const rowOf = (f: Fixture, el: Element): HTMLElement => {
  for (const [row, node] of f.pane.rows) if (node.element === el) return row;
  throw new Error(`no row for ${el.localName}`);
};

/** The tree as text: one line per row, indented by its depth, with [empty], [open] or [closed]. */
function shape(pane: OutlinePane): string[] {
  const lines: string[] = [];
  const walk = (list: Element, depth: number): void => {
    for (const li of Array.from(list.children)) {
      const child = (selector: string): Element | undefined => Array.from(li.children).find((c) => c.matches(selector));
      const row = child(".row") as HTMLElement;
      const text = row.querySelector(".node-text") as HTMLElement;
      const expanded = li.getAttribute("aria-expanded");
      const marks = [
        text.classList.contains("empty") ? " [empty]" : "",
        expanded === null ? "" : expanded === "true" ? " [open]" : " [closed]",
      ].join("");
      expect(row.style.getPropertyValue("--depth")).toBe(String(depth));
      lines.push(`${"  ".repeat(depth)}${text.textContent}${marks}`);
      const group = child("ul[role=group]");
      if (group) walk(group, depth + 1);
    }
  };
  walk(pane.tree, 0);
  return lines;
}

const caretAt = (f: Fixture, el: Element): void => {
  const stop = firstStopIn(el);
  if (!stop) throw new Error("no text position");
  const at = positionPath(f.root, stop.pos);
  runCommand(f.session, { name: "select", arg: { anchor: at, focus: at } });
  f.pane.render();
};

afterEach(() => {
  vi.useRealTimers();
});

describe("the outline pane's tree", () => {
  it("nests headings by level, numbers them, shows captions of tables and labels of empty texts", () => {
    const f = paneOver(
      `<w-section>${t("Intro")}</w-section>` +
        `<w-paragraph>${t("Hello‸")}</w-paragraph>` +
        `<w-subsection>${t("Detail")}</w-subsection>` +
        `<w-section>${t("Next")}</w-section>` +
        `<w-table><w-caption-title>${t("Prices")}</w-caption-title><w-table-caption>${t("in euros")}</w-table-caption>` +
        `<w-row><w-cell>${t("cell text")}</w-cell></w-row></w-table>` +
        `<w-section>${t("")}</w-section>` +
        `<w-paragraph>${t("")}</w-paragraph>`,
    );
    f.pane.expanded.set(f.root.children[3], true);
    f.pane.expanded.set(f.root.children[5], true);
    f.pane.render();
    expect(shape(f.pane)).toEqual([
      "1 Intro [open]",
      "  Hello",
      "  1.1 Detail",
      "2 Next [open]",
      "  Prices in euros",
      "3 [empty] [open]",
      "  Paragraph [empty]",
    ]);
    // Every row has its element's icon, named with its label.
    const icon = rowOf(f, f.root.children[4]).querySelector("img.node-icon") as HTMLImageElement;
    expect(icon.alt).toBe("Table");
    expect(decodeURIComponent(icon.src.replace(/^data:image\/svg\+xml;charset=utf-8,/, ""))).toBe(elementIcons.table);
  });

  it("opens a text holding a note by default, shows the note under it, and flips the node with its toggle", () => {
    const f = paneOver(
      `<w-paragraph>${t("Text‸")}<w-footnote collapsed=""><w-footnote-icon></w-footnote-icon>${t("A note")}</w-footnote>${t("")}</w-paragraph>`,
    );
    expect(shape(f.pane)).toEqual(["Text [open]", "  A note"]);
    const paragraph = f.root.children[0];
    const toggle = rowOf(f, paragraph).querySelector("button.toggle") as HTMLButtonElement;
    expect([toggle.getAttribute("aria-label"), toggle.disabled, toggle.tabIndex]).toEqual(["Collapse", false, -1]);
    toggle.click();
    expect(shape(f.pane)).toEqual(["Text [closed]"]);
    expect(rowOf(f, paragraph).querySelector("button.toggle")?.getAttribute("aria-label")).toBe("Expand");
    // The toggle's click does not reach the row: nothing was navigated to.
    expect(f.commands).toEqual([]);
    // A node without children has a disabled toggle; only convert buttons are in the tab order.
    const note = paneOver(`<w-paragraph>${t("Alone")}</w-paragraph>`);
    const row = rowOf(note, note.root.children[0]);
    expect((row.querySelector("button.toggle") as HTMLButtonElement).disabled).toBe(true);
    const tabbable = Array.from(note.pane.element.querySelectorAll<HTMLElement>("button, [tabindex]")).filter((e) => e.tabIndex >= 0);
    expect(tabbable.map((e) => e.className)).toEqual(["convert"]);
    expect(row.tabIndex).toBe(-1);
    expect(row.draggable).toBe(true);
  });

  it("opens the way to the caret's node when the caret moves there, and lets the user close it again", () => {
    const f = paneOver(
      `<w-section>${t("One‸")}</w-section><w-paragraph>${t("p1")}</w-paragraph>` +
        `<w-section>${t("Two")}</w-section><w-subsection>${t("Sub")}</w-subsection><w-paragraph>${t("p2")}</w-paragraph><w-paragraph>${t("p3")}</w-paragraph>`,
    );
    const [, , two, sub, p2, p3] = Array.from(f.root.children);
    // Without an entry a heading is closed.
    expect(shape(f.pane)).toEqual(["1 One [closed]", "2 Two [closed]"]);
    expect(rowOf(f, f.root.children[0]).classList.contains("current")).toBe(true);
    caretAt(f, p2);
    expect(shape(f.pane)).toEqual(["1 One [closed]", "2 Two [open]", "  2.1 Sub [open]", "    p2", "    p3"]);
    expect(rowOf(f, p2).classList.contains("current")).toBe(true);
    expect(rowOf(f, p2).parentElement?.getAttribute("aria-current")).toBe("true");
    // Closed again by the user, it stays closed while the caret stays in its node.
    (rowOf(f, two).querySelector("button.toggle") as HTMLButtonElement).click();
    runCommand(f.session, { name: "insertText", arg: "x" });
    f.pane.render();
    expect(shape(f.pane)).toEqual(["1 One [closed]", "2 Two [closed]"]);
    // The caret moving to another node opens the way again, and leaves that node's own entry alone.
    f.pane.expanded.set(sub, false);
    caretAt(f, sub);
    expect(shape(f.pane)).toEqual(["1 One [closed]", "2 Two [open]", "  2.1 Sub [closed]"]);
    caretAt(f, p3);
    expect(shape(f.pane).slice(-2)).toEqual(["    xp2", "    p3"]);
  });
});

describe("the outline pane's actions", () => {
  it("a click on a row selects the element's first text position and goes back to the text", () => {
    const f = paneOver(`<w-paragraph>${t("First‸")}</w-paragraph><w-section>${t("Head")}</w-section>`);
    const section = f.root.children[1];
    rowOf(f, section).click();
    const at = positionPath(f.root, firstStopIn(section)!.pos);
    expect(f.commands).toEqual([{ name: "select", arg: { anchor: at, focus: at } }]);
    expect(f.focused).toBe(1);
    expect(f.pane.current()).toBe(section);
  });

  it("the convert menu lists the targets in order, enables those that would succeed, and converts by path", () => {
    const f = paneOver(
      `<w-title>${t("T")}</w-title><w-section>${t("S")}</w-section><w-paragraph>${t("Body‸")}</w-paragraph>`,
    );
    const paragraph = f.root.children[2];
    const button = rowOf(f, paragraph).querySelector("button.convert") as HTMLButtonElement;
    expect([button.title, button.getAttribute("aria-label")]).toEqual(["Convert to…", "Convert to…"]);
    button.click();
    const menu = f.pane.element.querySelector("div.convert-menu[role=menu]") as HTMLElement;
    expect(menu.hidden).toBe(false);
    const items = Array.from(menu.querySelectorAll("button"));
    const targets = classOf(paragraph)!.convertibleTo;
    expect(items.map((i) => i.textContent)).toEqual(targets.map((tag) => classOf(document.createElement(tag))!.label));
    const enabled = targets.map((tag) => canConvert(f.root, f.editor.selection, tag, paragraph));
    expect(items.map((i) => !i.disabled)).toEqual(enabled);
    // A second title is refused; a section is not.
    expect(enabled[targets.indexOf("w-title")]).toBe(false);
    expect(enabled[targets.indexOf("w-section")]).toBe(true);
    // At least 4 px from the pane's left edge.
    expect(parseFloat(menu.style.left)).toBeGreaterThanOrEqual(4);

    const path = elementPath(f.root, paragraph);
    items[targets.indexOf("w-section")].click();
    expect(menu.hidden).toBe(true);
    expect(f.commands).toEqual([{ name: "convert", arg: { to: "w-section", path } }]);
    expect(f.root.children[2].localName).toBe("w-section");
    expect(f.focused).toBe(1);

    // A click anywhere closes the menu.
    f.pane.render();
    (rowOf(f, f.root.children[2]).querySelector("button.convert") as HTMLButtonElement).click();
    expect(menu.hidden).toBe(false);
    document.body.click();
    expect(menu.hidden).toBe(true);
  });
});

describe("the outline pane's rendering", () => {
  it("renders once for any number of commands, at the next frame or after 100 ms, whichever comes first", () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "requestAnimationFrame", "cancelAnimationFrame"] });
    const f = paneOver(`<w-paragraph>${t("a‸")}</w-paragraph>`);
    const render = vi.spyOn(f.pane, "update");
    for (let i = 0; i < 50; i++) runCommand(f.session, { name: "insertText", arg: "b" });
    expect(render).not.toHaveBeenCalled();
    vi.advanceTimersToNextFrame();
    expect(render).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(RENDER_DELAY * 2);
    expect(render).toHaveBeenCalledTimes(1);
    expect(shape(f.pane)).toEqual([`a${"b".repeat(50)}`]);
  });

  it("renders after 100 ms in a window that draws no frames", () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const f = paneOver(`<w-paragraph>${t("a‸")}</w-paragraph>`);
    const view = document.defaultView as Window;
    const frame = vi.spyOn(view, "requestAnimationFrame").mockImplementation(() => 1);
    const render = vi.spyOn(f.pane, "update");
    runCommand(f.session, { name: "insertText", arg: "b" });
    runCommand(f.session, { name: "insertText", arg: "c" });
    vi.advanceTimersByTime(RENDER_DELAY - 1);
    expect(render).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(render).toHaveBeenCalledTimes(1);
    expect(frame).toHaveBeenCalledTimes(1);
    frame.mockRestore();
  });
});

describe("the element icons", () => {
  it("has all 37 names, each a 20 × 20 tile with a page", () => {
    expect(ELEMENT_ICON_NAMES).toHaveLength(37);
    for (const name of ELEMENT_ICON_NAMES) {
      const svg = new DOMParser().parseFromString(elementIcons[name], "image/svg+xml").documentElement;
      expect([name, svg.getAttribute("width"), svg.getAttribute("height")]).toEqual([name, "20", "20"]);
      const [tile, page] = Array.from(svg.children);
      expect([tile.getAttribute("fill"), tile.getAttribute("stroke"), page.getAttribute("fill")]).toEqual(["#86b3e6", "#a9a9a5", "#ffffff"]);
    }
  });
});
