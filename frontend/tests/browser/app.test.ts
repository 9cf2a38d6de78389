// The shipped page: its start shows the editor with a caret, typing goes
// through the view, and the PDF library's worker is served beside the main script.
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { readdir } from "node:fs/promises";
import path from "node:path";
import { startApp, type TestApp } from "./browser";

let app: TestApp;
beforeAll(async () => {
  app = await startApp();
});
afterAll(async () => {
  await app?.close();
});

describe("the start page", () => {
  test("shows the new document in the text view, focused, with its title selected, and takes typing", async () => {
    const page = await app.open();
    await page.waitForSelector("#app.tarvel section.editor .text > w-body > w-title");
    await page.waitForFunction(() => document.activeElement?.classList.contains("text"));
    // A range is selected, so the drawn caret stays hidden.
    expect(await page.evaluate(() => getSelection()?.toString().replaceAll("\u200b", ""))).toBe("My document");
    expect(await page.locator("#app .text > .caret").isHidden()).toBe(true);
    const state = await page.evaluate(() => {
      const text = document.querySelector("#app .text") as HTMLElement;
      return {
        focused: document.activeElement === text,
        root: text.querySelector(":scope > w-body") !== null,
        panel: document.querySelector("body > .text-panel") !== null,
        lang: document.documentElement.lang,
      };
    });
    // The page is in the interface's language, English.
    expect(state).toEqual({ focused: true, root: true, panel: true, lang: "en" });

    // The new document opens with its title selected: the first typing replaces it, as its text promises.
    await page.keyboard.type("Zq");
    const title = await page.evaluate(() => document.querySelector("#app w-body > w-title")?.textContent ?? "");
    expect(title.replaceAll("\u200b", "")).toBe("Zq");
    await page.close();
  });

  test("keeps the start document's other promises: a footnote opens and closes with a click, select all and delete leaves a blank page", async () => {
    const page = await app.open();
    await page.waitForSelector("#app.tarvel section.editor .text w-footnote");
    const note = async () =>
      page.evaluate(() => {
        const el = document.querySelector("#app w-footnote") as HTMLElement;
        return { collapsed: el.hasAttribute("collapsed"), width: el.getBoundingClientRect().width };
      });
    const closed = await note();
    expect(closed.collapsed).toBe(true);
    await page.click("#app w-footnote > w-footnote-icon");
    const open = await note();
    expect(open.collapsed).toBe(false);
    // Open, the note shows its text; closed, only its mark.
    expect(open.width).toBeGreaterThan(closed.width + 50);
    await page.click("#app w-footnote > w-footnote-icon");
    expect(await note()).toEqual(closed);

    await page.keyboard.press("Control+a");
    await page.keyboard.press("Delete");
    const left = await page.evaluate(() => {
      const root = document.querySelector("#app w-body") as Element;
      return { text: (root.textContent ?? "").replaceAll("\u200b", ""), blocks: root.children.length };
    });
    expect(left).toEqual({ text: "", blocks: 1 });
    await page.close();
  });

  test("asks before leaving a page with unsaved changes, and no longer once they are undone", async () => {
    const page = await app.open();
    await page.waitForSelector("#app.tarvel section.editor .text > w-body > w-title");
    await page.waitForFunction(() => document.activeElement?.classList.contains("text"));
    await page.keyboard.type("Zq");
    const asked = new Promise<string>((resolve) =>
      page.once("dialog", (dialog) => {
        resolve(dialog.type());
        void dialog.dismiss();
      }),
    );
    await page.close({ runBeforeUnload: true });
    expect(await asked).toBe("beforeunload");
    // Staying was chosen: the page and its text are still there.
    expect(await page.evaluate(() => document.querySelector("#app w-title")?.textContent?.replaceAll("\u200b", ""))).toBe("Zq");

    await page.keyboard.press("Control+z");
    expect(await page.evaluate(() => document.querySelector("#app w-title")?.textContent?.replaceAll("\u200b", ""))).toBe("My document");
    const dialogs: string[] = [];
    page.on("dialog", (dialog) => {
      dialogs.push(dialog.type());
      void dialog.accept();
    });
    const closed = page.waitForEvent("close");
    await page.close({ runBeforeUnload: true });
    await closed;
    expect(dialogs).toEqual([]);
  });

  test("the main script names the worker it loads, which is served as a script", async () => {
    const assets = await readdir(path.join(app.folder, "assets"));
    const workers = assets.filter((name) => /^pdf\.worker\.min-[A-Za-z0-9_-]{8}\.mjs$/.test(name));
    expect(workers).toHaveLength(1);
    const page = await app.open();
    const main = await page.evaluate(() => (document.querySelector("script[type=module]") as HTMLScriptElement).src);
    const answer = await page.evaluate(async ([script, worker]) => {
      const source = await (await fetch(script)).text();
      const reply = await fetch(new URL(worker, script));
      return { named: source.includes(worker), status: reply.status, type: reply.headers.get("content-type") };
    }, [main, workers[0]] as const);
    expect(answer).toEqual({ named: true, status: 200, type: "text/javascript" });
    await page.close();
  });
});
