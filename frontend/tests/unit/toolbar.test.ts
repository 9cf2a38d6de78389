// The toolbar over a document of the `document` template: what it builds, what
// each control runs, the page keys it takes and the menus it opens and closes.
import { afterEach, describe, expect, it } from "vitest";
import { runCommand, type CommandRecord } from "../../src/editor/commands";
import "../../src/editor/formatsCommands";
import { classFor } from "../../src/editor/registry";
import { mediaStore } from "../../src/output/media";
import type { FileService } from "../../src/shell/files";
import { normalizeLinkAddress } from "../../src/ui/linkAddress";
import { Toolbar, matchingEntries, shortcutTexts } from "../../src/ui/Toolbar";
import { parseBibtex } from "../../src/bib/bibtex";
import { doc, type Doc } from "./commandHelpers";

interface Fixture {
  d: Doc;
  toolbar: Toolbar;
  ran: CommandRecord[];
  backs: () => number;
  picked: string[];
}

function noFiles(picked: string[], file?: File): FileService {
  return {
    open: (accept) => {
      picked.push(accept);
      return Promise.resolve(file);
    },
    save: () => Promise.resolve(undefined),
    placeOf: () => undefined,
  };
}

function bar(html: string, options: { mac?: boolean; file?: File } = {}): Fixture {
  const d = doc(html);
  const el = document.createElement("div");
  document.body.append(el);
  const ran: CommandRecord[] = [];
  const picked: string[] = [];
  let backs = 0;
  const toolbar = new Toolbar(
    el,
    d.session,
    (command) => {
      ran.push(command);
      runCommand(d.session, command);
    },
    () => backs++,
    noFiles(picked, options.file),
    options.mac ?? false,
  );
  return { d, toolbar, ran, backs: () => backs, picked };
}

function key(init: KeyboardEventInit, target: EventTarget = document.body): KeyboardEvent {
  const event = new KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...init });
  target.dispatchEvent(event);
  return event;
}

/** The visible items of a menu: label, and shortcut text after a space when there is one. */
const labels = (menu: Element | null): string[] =>
  Array.from(menu?.querySelectorAll(".item:not([hidden])") ?? []).map((item) =>
    [item.querySelector(".label")?.textContent, item.querySelector(".shortcut")?.textContent].filter((x) => x).join(" "),
  );

const byLabel = (menu: Element | null, label: string): HTMLButtonElement => {
  const found = Array.from(menu?.querySelectorAll<HTMLButtonElement>(".item") ?? []).find(
    (item) => item.querySelector(".label")?.textContent === label,
  );
  if (!found) throw new Error(`no item ${label}`);
  return found;
};

/** The chain as it reads: labels with "›" between. */
const chainText = (toolbar: Toolbar): string =>
  Array.from(toolbar.chain.children)
    .map((c) => (c.classList.contains("separator") ? " › " : (c.querySelector(".label")?.textContent ?? c.textContent)))
    .join("");

const P = (text: string): string => `<w-paragraph>¦${text}¦</w-paragraph>`;

afterEach(() => {
  document.body.replaceChildren();
});

describe("link addresses", () => {
  it.each([
    ["  ", ""],
    ["a@b.c", "mailto:a@b.c"],
    [" jo.doe@mail.example.org ", "mailto:jo.doe@mail.example.org"],
    ["example.org", "https://example.org"],
    ["example.org/a@b.c", "https://example.org/a@b.c"],
    ["a@b@c.d", "https://a@b@c.d"],
    ["a b@c.d", "https://a b@c.d"],
    ["a@b", "https://a@b"],
    ["ftp://x", "ftp://x"],
    ["MAILTO:x@y.z", "MAILTO:x@y.z"],
    ["tel:+41", "tel:+41"],
    ["1http://x", "https://1http://x"],
  ])("%j becomes %j", (typed, address) => {
    expect(normalizeLinkAddress(typed)).toBe(address);
  });
});

describe("building", () => {
  it("writes the shortcut texts of the platform into the tooltips", () => {
    expect(shortcutTexts(true)).toEqual({ ctrl: "⌘", ctrlAlt: "⌥⌘", ctrlEnter: "⌘↩" });
    for (const [mac, undo, redo, bold, insert] of [
      [false, "Undo (Ctrl+Z)", "Redo (Ctrl+⇧Z)", "Bold (Ctrl+B)", "Insert (Ctrl+Enter, then the letter of the element)"],
      [true, "Undo (⌘Z)", "Redo (⌘⇧Z)", "Bold (⌘B)", "Insert (⌘↩, then the letter of the element)"],
    ] as const) {
      const { toolbar } = bar(P("a‸"), { mac });
      expect(toolbar.undoButton.title).toBe(undo);
      expect(toolbar.undoButton.getAttribute("aria-label")).toBe(undo);
      expect(toolbar.redoButton.title).toBe(redo);
      expect(toolbar.formatButtons[0].button.title).toBe(bold);
      expect(toolbar.insertButton?.title).toBe(insert);
      expect(toolbar.insertButton?.getAttribute("aria-label")).toBe("Insert");
    }
  });

  it("lists the insertable elements with their letters, sorted by label, with … where more is asked", () => {
    const { toolbar } = bar(P("a‸"));
    const rows = toolbar.insertItems.map(({ button }) => `${button.querySelector(".shortcut")?.textContent} ${button.querySelector(".label")?.textContent}`);
    expect(rows).toEqual([
      "A Attribution",
      "U Author",
      "B Bibliography…",
      "C Citation…",
      "D Date",
      "L Description",
      "G Diagram",
      "E Empty line",
      "F Footnote",
      "H Horizontal line",
      "I Image…",
      "Q Inline quote",
      "N Margin note",
      "M Math",
      "X Math block",
      "P Page break",
      "Y Quorel",
      "J Quorel block",
      "R Reference…",
      "S Subtitle",
      "T Table…",
      "O Table of contents",
      "V Table of figures",
      "W White space",
    ]);
    expect(toolbar.insertItems.every(({ button }) => button.querySelector(".icon svg") !== null)).toBe(true);
  });

  it("builds the format group from the template and the More menu in its order", () => {
    const { toolbar } = bar(P("a‸"));
    expect(toolbar.formatButtons.map((f) => f.button.dataset.format)).toEqual(["bold", "italic", "underline"]);
    expect(labels(toolbar.moreMenu)).toEqual([
      "Link… Ctrl+K",
      "Strikethrough",
      "Subscript",
      "Superscript",
      "Code Ctrl+E",
      "Highlight",
      "Small capitals",
      "Larger",
      "Smaller",
    ]);
    expect(Array.from(toolbar.moreMenu?.querySelectorAll("span.mark") ?? []).map((m) => m.textContent)).toEqual(
      ["", "S", "x₂", "x²", "</>", "H", "Sc", "A", "A"],
    );
    const swatches = Array.from(toolbar.colorPalette?.children ?? []) as HTMLElement[];
    expect(swatches.map((b) => b.title)).toEqual(["color-red", "color-blue", "color-green", "color-orange", "color-gray", "No color"]);
    const fonts = Array.from(toolbar.fontPalette?.children ?? []) as HTMLElement[];
    expect(fonts[0].textContent).toBe("Georgia");
    expect(fonts[0].style.fontFamily).toContain("Georgia");
    expect(fonts.at(-1)?.textContent).toBe("No font");
  });
});

describe("updating", () => {
  it("hides the whole format group where the text allows no formats", () => {
    const { toolbar } = bar(`${P("a")}<w-math-block><w-math-icon></w-math-icon>¦x‸¦</w-math-block>`);
    expect(toolbar.formatGroup?.hidden).toBe(true);
    const { toolbar: other } = bar(P("a‸"));
    expect(other.formatGroup?.hidden).toBe(false);
  });

  it("presses the format buttons and ticks the More items that are on", () => {
    const { toolbar } = bar(`<w-paragraph>¦<span class="bold">[ab]</span>¦</w-paragraph>`);
    expect(toolbar.formatButtons.map((f) => f.button.getAttribute("aria-pressed"))).toEqual(["true", "false", "false"]);
    expect(toolbar.moreButton?.getAttribute("aria-pressed")).toBe("false");
    byLabel(toolbar.moreMenu, "Strikethrough").click();
    expect(byLabel(toolbar.moreMenu, "Strikethrough").getAttribute("aria-checked")).toBe("true");
    expect(toolbar.moreButton?.getAttribute("aria-pressed")).toBe("true");
  });

  it("shows the Table group in a table only, and hides Header row when the kind has no header", () => {
    const table = `<w-table><w-row><w-cell>¦a‸¦</w-cell><w-cell>¦b¦</w-cell></w-row></w-table>`;
    const { toolbar } = bar(table);
    expect(toolbar.tableGroup?.hidden).toBe(false);
    expect(labels(toolbar.tableMenu)[0]).toBe("Header row");
    expect(byLabel(toolbar.tableMenu, "Merge cells").disabled).toBe(false);
    expect(byLabel(toolbar.tableMenu, "Split cell").disabled).toBe(true);

    const cls = classFor("w-table");
    const grid = cls?.grid;
    if (!cls || !grid) throw new Error("no table");
    cls.grid = { ...grid, header: "" };
    try {
      const { toolbar: plain } = bar(table);
      expect(byLabel(plain.tableMenu, "Header row").hidden).toBe(true);
      expect(labels(plain.tableMenu)[0]).toBe("Line above");
    } finally {
      cls.grid = grid;
    }
    const { toolbar: outside } = bar(P("a‸"));
    expect(outside.tableGroup?.hidden).toBe(true);
  });

  it("disables Reference… and Citation… without targets or entries", () => {
    const { toolbar } = bar(P("a‸"));
    const enabled = (tag: string): boolean => !toolbar.insertItems.find((i) => i.cls.tag === tag)?.button.disabled;
    expect([enabled("w-ref"), enabled("w-cite"), enabled("w-footnote")]).toEqual([false, false, true]);
    mediaStore.put("media/t.bib", new TextEncoder().encode("@book{smith20, author={Smith, Ann}, title={Tunnels}, year={2020}}"));
    const { toolbar: full } = bar(`<w-section>¦Start¦</w-section>${P("a‸")}<w-bibliography src="media/t.bib"></w-bibliography>`);
    const on = (tag: string): boolean => !full.insertItems.find((i) => i.cls.tag === tag)?.button.disabled;
    expect([on("w-ref"), on("w-cite")]).toEqual([true, true]);
  });
});

describe("menus and palettes", () => {
  it("keeps one palette open; an action closes it; opening a menu closes the palettes", () => {
    const { toolbar, ran, backs } = bar(`<w-paragraph>¦[ab]¦</w-paragraph>`);
    toolbar.fontButton?.click();
    expect(toolbar.fontPalette?.hidden).toBe(false);
    toolbar.colorButton?.click();
    expect([toolbar.colorPalette?.hidden, toolbar.fontPalette?.hidden]).toEqual([false, true]);
    (toolbar.colorPalette?.children[1] as HTMLButtonElement).click();
    expect(ran.at(-1)).toEqual({ name: "applyFormat", arg: { class: "color-blue" } });
    expect(toolbar.colorPalette?.hidden).toBe(true);
    expect(backs()).toBe(1);
    toolbar.colorButton?.click();
    (toolbar.colorPalette?.lastElementChild as HTMLButtonElement).click();
    expect(ran.at(-1)).toEqual({ name: "applyFormat", arg: { group: "color" } });
    toolbar.colorButton?.click();
    toolbar.moreButton?.click();
    expect([toolbar.moreMenu?.hidden, toolbar.colorPalette?.hidden]).toEqual([false, true]);
  });

  it("closes the More, Alignment, Position, Insert and chain menus at each update, but not the Table menu", () => {
    const { toolbar, d } = bar(`<w-table><w-row><w-cell>¦a‸¦</w-cell><w-cell>¦b¦</w-cell></w-row></w-table>`);
    toolbar.moreButton?.click();
    d.run("move", "forward");
    expect(toolbar.moreMenu?.hidden).toBe(true);
    toolbar.openInsertMenu();
    d.run("move", "backward");
    expect(toolbar.insertMenu?.hidden).toBe(true);
    toolbar.tableButton?.click();
    byLabel(toolbar.tableMenu, "Insert row below").click();
    expect(toolbar.tableMenu?.hidden).toBe(false);
    expect(d.root.querySelectorAll("w-row").length).toBe(2);
  });

  it("closes the menus on a press elsewhere and on Escape", () => {
    const { toolbar, d } = bar(P("a‸"));
    toolbar.moreButton?.click();
    byLabel(toolbar.moreMenu, "Code").dispatchEvent(new MouseEvent("mousedown", { bubbles: true }));
    expect(toolbar.moreMenu?.hidden).toBe(false);
    d.root.dispatchEvent(new MouseEvent("mousedown", { bubbles: true }));
    expect(toolbar.moreMenu?.hidden).toBe(true);
    toolbar.openInsertMenu();
    const escape = key({ key: "Escape" });
    expect(toolbar.insertMenu?.hidden).toBe(true);
    expect(escape.defaultPrevented).toBe(false);
  });

  it("runs the alignment, position, draw and style controls with their arguments", () => {
    const { toolbar, ran } = bar(`<w-figure><w-image src="media/x.png"></w-image><w-caption-title>¦T‸¦</w-caption-title><w-caption>¦¦</w-caption></w-figure>${P("a")}`);
    expect(toolbar.floatGroup?.hidden).toBe(false);
    expect(toolbar.floatButton?.dataset.current).toBe("here");
    byLabel(toolbar.floatMenu, "Top of page").click();
    expect(ran.at(-1)).toEqual({ name: "float", arg: "top" });
    expect(toolbar.floatButton?.dataset.current).toBe("top");
    expect(byLabel(toolbar.floatMenu, "Top of page").getAttribute("aria-checked")).toBe("true");
    if (toolbar.alignGroup && !toolbar.alignGroup.hidden) {
      byLabel(toolbar.alignMenu, "Center").click();
      expect(ran.at(-1)).toEqual({ name: "align", arg: "center" });
    }
    expect(toolbar.drawButton?.disabled).toBe(true);
    if (toolbar.styleButton) {
      const second = toolbar.styleItems[1];
      second.button.click();
      expect(ran.at(-1)).toEqual({ name: "setAttributes", arg: { attributes: { look: second.value } } });
      toolbar.styleItems[0].button.click();
      expect(ran.at(-1)).toEqual({ name: "setAttributes", arg: { attributes: { look: null } } });
    }
  });
});

describe("the page keys and the Insert menu", () => {
  it("toggles the menu with Ctrl+Enter (Command on Apple) and takes the letters of its items", () => {
    const { toolbar, ran, d } = bar(P("a‸"));
    const open = key({ key: "Enter", ctrlKey: true });
    expect(open.defaultPrevented).toBe(true);
    expect(toolbar.insertMenu?.hidden).toBe(false);
    expect(key({ key: "Shift", shiftKey: true }).defaultPrevented).toBe(false);
    expect(toolbar.insertMenu?.hidden).toBe(false);
    // Reference… is disabled here: its letter is swallowed and nothing happens.
    expect(key({ key: "r" }).defaultPrevented).toBe(true);
    expect(toolbar.insertMenu?.hidden).toBe(false);
    expect(key({ key: "F", shiftKey: true }).defaultPrevented).toBe(true);
    expect(ran.at(-1)).toEqual({ name: "insertElement", arg: "w-footnote" });
    expect(toolbar.insertMenu?.hidden).toBe(true);
    expect(d.root.querySelector("w-footnote")).not.toBeNull();

    key({ key: "Enter", ctrlKey: true });
    expect(key({ key: "Enter", ctrlKey: true }).defaultPrevented).toBe(true);
    expect(toolbar.insertMenu?.hidden).toBe(true);
    // A key that is no item's letter closes the menu and goes on to the editor.
    key({ key: "Enter", ctrlKey: true });
    expect(key({ key: "z" }).defaultPrevented).toBe(false);
    expect(toolbar.insertMenu?.hidden).toBe(true);
    // Over the list, Ctrl with a letter is not the item's letter.
    key({ key: "Enter", ctrlKey: true });
    expect(key({ key: "f", ctrlKey: true }).defaultPrevented).toBe(false);
    expect(toolbar.insertMenu?.hidden).toBe(true);

    const mac = bar(P("a‸"), { mac: true });
    expect(key({ key: "Enter", ctrlKey: true }).defaultPrevented).toBe(false);
    expect(key({ key: "Enter", metaKey: true }).defaultPrevented).toBe(true);
    expect(mac.toolbar.insertMenu?.hidden).toBe(false);
  });

  it("opens the size view for a table, marks the size pointed at and inserts it", () => {
    const { toolbar, ran, d } = bar(P("a‸"));
    key({ key: "Enter", ctrlKey: true });
    key({ key: "t" });
    const menu = toolbar.insertMenu as HTMLElement;
    expect(menu.hidden).toBe(false);
    expect(menu.querySelector(".grid-size-label")?.textContent).toBe("1 × 1");
    const cells = menu.querySelectorAll<HTMLButtonElement>(".grid-size > button");
    expect(cells.length).toBe(64);
    const cell = menu.querySelector<HTMLButtonElement>('.grid-size > button[aria-label="3 × 2"]') as HTMLButtonElement;
    cell.dispatchEvent(new MouseEvent("mouseenter"));
    expect(menu.querySelector(".grid-size-label")?.textContent).toBe("3 × 2");
    expect(menu.querySelectorAll(".grid-size > .marked").length).toBe(6);
    // Over a view the keys are left alone.
    expect(key({ key: "f" }).defaultPrevented).toBe(false);
    cell.click();
    expect(ran.at(-1)).toEqual({ name: "insertElement", arg: { tag: "w-table", rows: 3, columns: 2 } });
    expect(menu.hidden).toBe(true);
    const table = d.root.querySelector("w-table") as Element;
    expect([table.querySelectorAll("w-row").length, table.querySelectorAll("w-cell").length]).toEqual([3, 6]);
    // The menu opens again with its list.
    toolbar.openInsertMenu();
    expect(menu.querySelectorAll(".item").length).toBe(24);
  });

  it("offers the reference forms and the targets; the form chosen lasts", () => {
    const { toolbar, ran } = bar(`<w-section>¦  Start  ¦</w-section>${P("a‸")}`);
    toolbar.openInsertMenu();
    key({ key: "r" });
    const menu = toolbar.insertMenu as HTMLElement;
    const radios = Array.from(menu.querySelectorAll('[role="radio"]'));
    expect(radios.map((r) => `${r.textContent}:${r.getAttribute("aria-checked")}`)).toEqual([
      "Section 1.2:true",
      "1.2:false",
      "Title:false",
      "Page:false",
    ]);
    (radios[2] as HTMLButtonElement).click();
    expect(toolbar.referenceForm).toBe("title");
    expect(menu.querySelector('[role="radio"][aria-checked="true"]')?.textContent).toBe("Title");
    const target = byLabel(menu, "1 Start");
    target.click();
    expect(ran.at(-1)).toEqual({ name: "insertReference", arg: { to: [0], form: "title" } });
    expect(menu.hidden).toBe(true);
    toolbar.openInsertMenu();
    key({ key: "r" });
    expect(menu.querySelector('[role="radio"][aria-checked="true"]')?.textContent).toBe("Title");
  });

  it("searches the bibliography by every word, in any order, and Enter takes the first entry", () => {
    const entries = parseBibtex(
      "@book{smith2020, author={Smith, Ann}, title={Burrows}, year={2020}}\n" +
        "@book{smith2019, author={Smith, Ann}, title={Tunnels}, year={2019}}\n" +
        "@book{jones, author={Jones, Bo}, title={Smith 2020 revisited}, year={2021}}",
    );
    expect(matchingEntries(entries, "smith 2020").map((e) => e.key)).toEqual(["smith2020", "jones"]);
    expect(matchingEntries(entries, "  2020   SMITH ").map((e) => e.key)).toEqual(["smith2020", "jones"]);
    expect(matchingEntries(entries, "").length).toBe(3);

    mediaStore.put("media/s.bib", new TextEncoder().encode(entries.map((e) => `@book{${e.key}, author={${e.fields.get("author")}}, title={${e.fields.get("title")}}, year={${e.fields.get("year")}}}`).join("\n")));
    const { toolbar, ran, backs } = bar(`${P("a‸")}<w-bibliography src="media/s.bib"></w-bibliography>`);
    toolbar.openInsertMenu();
    key({ key: "c" });
    const search = toolbar.insertMenu?.querySelector<HTMLInputElement>("input.entry-search") as HTMLInputElement;
    expect(search.placeholder).toBe("Search the bibliography");
    expect(document.activeElement).toBe(search);
    const list = toolbar.insertMenu?.querySelector(".entries") as Element;
    expect(list.children.length).toBe(3);
    expect((list.children[0] as HTMLElement).title).toBe("smith2020");
    search.value = "2019 smith";
    search.dispatchEvent(new Event("input"));
    expect(Array.from(list.children).map((c) => (c as HTMLElement).title)).toEqual(["smith2019"]);
    key({ key: "Enter" }, search);
    expect(ran.at(-1)).toEqual({ name: "insertCitation", arg: { key: "smith2019" } });
    expect(toolbar.insertMenu?.hidden).toBe(true);

    // Escape in the search field closes the menu and goes back to the text.
    toolbar.openInsertMenu();
    key({ key: "c" });
    const field = toolbar.insertMenu?.querySelector("input.entry-search") as HTMLInputElement;
    const before = backs();
    key({ key: "Escape" }, field);
    expect(toolbar.insertMenu?.hidden).toBe(true);
    expect(backs()).toBe(before + 1);
  });

  it("picks an image of a picture type only, and a file for its element", async () => {
    const png = new File([new Uint8Array([1, 2, 3])], "a.png", { type: "image/png" });
    const f = bar(P("a‸"), { file: png });
    await f.toolbar.pickImage();
    expect(f.picked[0].split(",")).toContain("image/png");
    expect(f.picked[0].split(",")).toContain("application/pdf");
    expect(f.ran.at(-1)).toEqual({ name: "insertImage", arg: { type: "image/png", data: "AQID" } });

    const text = new File([new Uint8Array([1])], "a.txt", { type: "text/plain" });
    const g = bar(P("a‸"), { file: text });
    await g.toolbar.pickImage();
    expect(g.ran).toEqual([]);

    const bib = new File([new TextEncoder().encode("@misc{x}")], "refs.bib", { type: "" });
    const h = bar(P("a‸"), { file: bib });
    await h.toolbar.pickFile("w-bibliography", ".bib");
    expect(h.picked).toEqual([".bib"]);
    expect(h.ran.at(-1)).toEqual({ name: "insertFile", arg: { tag: "w-bibliography", name: "refs.bib", data: "QG1pc2N7eH0=" } });

    const none = bar(P("a‸"));
    await none.toolbar.pickImage();
    expect(none.ran).toEqual([]);
  });
});

describe("the link panel", () => {
  it.each([
    ["a@b.c", { name: "applyFormat", arg: { class: "link", value: "mailto:a@b.c" } }],
    ["example.org", { name: "applyFormat", arg: { class: "link", value: "https://example.org" } }],
    ["ftp://x", { name: "applyFormat", arg: { class: "link", value: "ftp://x" } }],
    ["  ", { name: "applyFormat", arg: { group: "link" } }],
  ])("applies %j as %j", (typed, command) => {
    const { toolbar, ran, d } = bar(`<w-paragraph>¦[ab]¦</w-paragraph>`);
    key({ key: "k", ctrlKey: true });
    const panel = toolbar.linkPanel as HTMLFormElement;
    expect(panel.hidden).toBe(false);
    (toolbar.linkInput as HTMLInputElement).value = typed;
    panel.requestSubmit();
    expect(panel.hidden).toBe(true);
    expect(ran.at(-1)).toEqual(command);
    if (typed.trim() !== "") expect(d.root.querySelector("span.link")?.getAttribute("href")).toBe((command.arg as { value: string }).value);
  });

  it("fills the address of the link, removes it, and goes back to the text on Escape", () => {
    const { toolbar, ran, backs } = bar(`<w-paragraph>¦<span class="link" href="https://x.org">a‸b</span>¦</w-paragraph>`);
    byLabel(toolbar.moreMenu, "Link…").click();
    const input = toolbar.linkInput as HTMLInputElement;
    expect(input.value).toBe("https://x.org");
    expect(toolbar.linkRemove?.hidden).toBe(false);
    expect(document.activeElement).toBe(input);
    const before = backs();
    key({ key: "Escape" }, input);
    expect(toolbar.linkPanel?.hidden).toBe(true);
    expect(backs()).toBe(before + 1);
    key({ key: "k", metaKey: true });
    toolbar.linkRemove?.click();
    expect(ran.at(-1)).toEqual({ name: "applyFormat", arg: { group: "link" } });
  });

  it("takes Ctrl+K only while the link item is enabled and no dialog is open", () => {
    const { toolbar } = bar(P("a‸"));
    expect(key({ key: "k", ctrlKey: true }).defaultPrevented).toBe(false);
    expect(toolbar.linkPanel?.hidden).toBe(true);
    const { toolbar: range } = bar(`<w-paragraph>¦[ab]¦</w-paragraph>`);
    expect(key({ key: "K", ctrlKey: true, shiftKey: true }).defaultPrevented).toBe(false);
    const dialog = document.createElement("dialog");
    dialog.setAttribute("open", "");
    document.body.append(dialog);
    expect(key({ key: "k", ctrlKey: true }).defaultPrevented).toBe(false);
    dialog.remove();
    expect(key({ key: "k", ctrlKey: true }).defaultPrevented).toBe(true);
    expect(range.linkPanel?.hidden).toBe(false);
    expect(key({ key: "k", ctrlKey: true }).defaultPrevented).toBe(true);
    expect(range.linkPanel?.hidden).toBe(true);
  });
});

describe("the element chain", () => {
  it("reads List › Item in a bulleted item and converts by tag or by path", () => {
    const { toolbar, ran, d } = bar(`<w-item-list><w-item>¦a‸¦</w-item></w-item-list>`);
    const chain = toolbar.chain;
    expect(chainText(toolbar)).toBe("List › Item");
    const [list, item] = Array.from(chain.querySelectorAll("button"));
    expect(item.classList.contains("current")).toBe(true);
    expect(list.classList.contains("current")).toBe(false);
    expect(list.title).toBe("Convert List…");

    item.click();
    expect(labels(toolbar.chainMenu)).toEqual(["Paragraph Ctrl+Alt+0", "Numbered item Ctrl+Alt+6", "Description Ctrl+Alt+7"]);
    list.click();
    expect(labels(toolbar.chainMenu)).toEqual(["Numbered list"]);
    expect(byLabel(toolbar.chainMenu, "Numbered list").disabled).toBe(false);
    byLabel(toolbar.chainMenu, "Numbered list").click();
    expect(ran.at(-1)).toEqual({ name: "convert", arg: { to: "w-enumeration-list", path: [0] } });
    expect(d.root.firstElementChild?.localName).toBe("w-enumeration-list");
    expect(toolbar.chainMenu.hidden).toBe(true);
    expect(chainText(toolbar)).toBe("Numbered list › Numbered item");

    toolbar.chain.querySelector<HTMLButtonElement>("button.current")?.click();
    byLabel(toolbar.chainMenu, "Paragraph").click();
    expect(ran.at(-1)).toEqual({ name: "convert", arg: "w-paragraph" });
  });

  it("shows the named element, or a disabled dash, when nothing converts", () => {
    const { toolbar } = bar(`<w-figure><w-image src="media/x.png"></w-image><w-caption-title>¦T‸¦</w-caption-title><w-caption>¦¦</w-caption></w-figure>`);
    const named = toolbar.chain.querySelector(".named");
    expect(toolbar.chain.querySelectorAll("button").length).toBe(0);
    expect(named?.getAttribute("aria-disabled")).toBe("true");
    expect(chainText(toolbar)).toBe(classFor("w-caption-title")?.label);

    const { toolbar: para } = bar(P("a‸"));
    expect(chainText(para)).toBe("Paragraph");
  });

  it("enables only the conversions that would succeed", () => {
    const { toolbar } = bar(`<w-title>¦T¦</w-title>${P("a‸")}`);
    toolbar.chain.querySelector<HTMLButtonElement>("button.current")?.click();
    // The document has its title already: a second one would not stay.
    expect(byLabel(toolbar.chainMenu, "Title").disabled).toBe(true);
    expect(byLabel(toolbar.chainMenu, "Section").disabled).toBe(false);
  });
});
