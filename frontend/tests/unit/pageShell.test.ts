// The page shell: the text view and panel built around the document root, and
// presses on icon parts going through the view to open and close their element.
import { describe, expect, it } from "vitest";
import { positionPath } from "../../src/editor/position";
import { pdfWorkerAddress } from "../../src/output/pdfWorker";
import { applePlatform, buildPage } from "../../src/view/pageShell";
import { t, useDocumentTemplate } from "./helpers";

function rootWith(html: string): HTMLElement {
  useDocumentTemplate();
  const root = document.createElement("w-body");
  root.innerHTML = html;
  return root;
}

function freshApp(): HTMLElement {
  document.body.replaceChildren();
  const app = document.createElement("div");
  app.id = "app";
  app.append(document.createElement("p"));
  document.body.append(app);
  return app;
}

describe("building the page shell", () => {
  it("puts the text view around the root in the editor section, with the panel and a caret at the first text position", () => {
    const app = freshApp();
    const root = rootWith(`<w-paragraph>${t("Hello")}</w-paragraph>`);
    const shell = buildPage(app, root);

    expect(shell.session.editor.root).toBe(root);
    expect(app.classList.contains("tarvel")).toBe(true);
    expect(app.classList.contains("mac-app")).toBe(false);
    expect(Array.from(app.children).map((c) => `${c.localName}.${c.className}`)).toEqual(["aside.menu", "nav.outline", "section.editor", "img.mascot"]);
    expect(shell.outline.element).toBe(app.children[1]);
    expect(shell.outline.tree.querySelector(".node-text")?.textContent).toBe("Hello");
    expect(app.querySelector("section.editor > .panes > .text")).toBe(shell.text.element);
    expect(root.parentElement).toBe(shell.text.element);
    expect(shell.panel.element.isConnected).toBe(true);
    expect(document.activeElement).toBe(shell.text.element);

    const s = shell.session.editor.selection;
    expect(s && [positionPath(root, s.anchor), positionPath(root, s.focus)]).toEqual([
      { path: [0, 0], offset: 1 },
      { path: [0, 0], offset: 1 },
    ]);
  });

  it("keeps a given selection", () => {
    const root = rootWith(`<w-paragraph>${t("Hello")}</w-paragraph>`);
    const text = root.querySelector("w-paragraph")?.firstChild as Text;
    const at = { node: text, offset: 3 };
    const shell = buildPage(freshApp(), root, { anchor: at, focus: at });
    expect(shell.session.editor.selection?.focus).toEqual(at);
  });

  it.each([
    ["MacIntel", true],
    ["iPhone", true],
    ["iPad", true],
    ["Win32", false],
    ["Linux x86_64", false],
  ])("counts %s as Apple: %s", (platform, apple) => {
    expect(applePlatform(platform)).toBe(apple);
  });
});

describe("a press on an icon part in the text view", () => {
  it("closes and opens its element, and leaves other presses to the platform", () => {
    const root = rootWith(
      `<w-paragraph>${t("a")}<w-footnote><w-footnote-icon></w-footnote-icon>${t("note")}</w-footnote>${t("b")}</w-paragraph>`,
    );
    buildPage(freshApp(), root);
    const note = root.querySelector("w-footnote") as Element;
    const icon = note.querySelector("w-footnote-icon") as Element;
    const press = (target: EventTarget): boolean =>
      target.dispatchEvent(new MouseEvent("mousedown", { bubbles: true, composed: true, cancelable: true }));

    // The mark drawn inside the icon's shadow root is what the pointer hits.
    const inside = icon.shadowRoot?.firstChild ?? icon;
    expect(press(inside)).toBe(false);
    expect(note.hasAttribute("collapsed")).toBe(true);
    expect(press(icon)).toBe(false);
    expect(note.hasAttribute("collapsed")).toBe(false);

    expect(press(root.querySelector("w-paragraph") as Element)).toBe(true);
    expect(note.hasAttribute("collapsed")).toBe(false);
  });
});

describe("the PDF worker's address", () => {
  it("lies beside the main script", () => {
    expect(pdfWorkerAddress("app://localhost/assets/index-AbCd1234.js")).toBe(
      "app://localhost/assets/pdf.worker.min-Test_0-9.mjs",
    );
  });
});
