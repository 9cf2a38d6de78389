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
  test("shows the new document in the text view, focused, with the drawn caret, and takes typing", async () => {
    const page = await app.open();
    await page.waitForSelector("#app.tarvel section.editor .text > .caret:not([hidden])");
    const state = await page.evaluate(() => {
      const text = document.querySelector("#app .text") as HTMLElement;
      return {
        focused: document.activeElement === text,
        root: text.querySelector(":scope > w-body") !== null,
        panel: document.querySelector("body > .text-panel") !== null,
      };
    });
    expect(state).toEqual({ focused: true, root: true, panel: true });

    const before = await page.evaluate(() => document.querySelector("#app w-body")?.textContent ?? "");
    await page.keyboard.type("Zq");
    const after = await page.evaluate(() => document.querySelector("#app w-body")?.textContent ?? "");
    expect(after.replaceAll("\u200b", "").length).toBe(before.replaceAll("\u200b", "").length + 2);
    expect(after).toContain("Zq");
    await page.close();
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
