// The book template in the shipped page: kao's chapter contents beside each chapter,
// switching looks through the settings, and the boxes numbered while editing.
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import type { Page } from "playwright-core";
import { startApp, type TestApp } from "./browser";

let app: TestApp;
beforeAll(async () => {
  app = await startApp();
});
afterAll(async () => {
  await app?.close();
});

async function editorReady(page: Page): Promise<void> {
  await page.waitForSelector("#app.tarvel section.editor .text > w-body > w-title");
  await page.waitForFunction(() => document.activeElement?.classList.contains("text"));
}

/** The texts of the entries beside each chapter, and whether the lists show. */
const sideLists = (page: Page) =>
  page.evaluate(() =>
    Array.from(document.querySelectorAll("#app w-body > w-section"), (section) => {
      const contents = section.shadowRoot?.querySelector(".contents") as HTMLElement | null;
      return {
        entries: Array.from(contents?.querySelectorAll("span") ?? [], (s) => s.textContent ?? ""),
        display: contents ? getComputedStyle(contents).display : "",
      };
    }),
  );

describe("the book template", () => {
  test("under kao each chapter lists its level-2 sections beside it, follows a retitled one and takes the caret there", async () => {
    const page = await app.open(undefined, "?template=kao");
    await editorReady(page);
    expect(await page.evaluate(() => document.querySelector("#app w-body")?.getAttribute("look"))).toBe("kao");
    const lists = await sideLists(page);
    expect(lists).toEqual([
      { entries: ["1.1", "Chapters and sections", "1.2", "Boxes"], display: "grid" },
      { entries: ["2.1", "Examples and exercises", "2.2", "What the look sets"], display: "grid" },
    ]);
    // The list stands in the right margin, beside the text column.
    const place = await page.evaluate(() => {
      const section = document.querySelector("#app w-body > w-section")!;
      const contents = section.shadowRoot!.querySelector(".contents")!.getBoundingClientRect();
      const paragraph = document.querySelector("#app w-body > w-paragraph")!.getBoundingClientRect();
      return { left: contents.left, textRight: paragraph.right, width: contents.width };
    });
    expect(place.left).toBeGreaterThan(place.textRight);
    expect(place.width).toBeGreaterThan(100);

    // Retitle the second section of the first chapter by typing at its end.
    const end = await page.evaluate(() => {
      const heading = Array.from(document.querySelectorAll("#app w-body > w-subsection")).find((h) => h.textContent?.includes("Boxes"))!;
      heading.scrollIntoView({ block: "center" });
      const text = heading.firstChild as Text;
      const range = document.createRange();
      range.setStart(text, text.length - 2);
      range.setEnd(text, text.length - 1);
      const box = range.getBoundingClientRect();
      return { x: box.left + box.width / 2, y: box.top + box.height / 2 };
    });
    await page.mouse.click(end.x, end.y);
    await page.keyboard.press("End");
    await page.keyboard.type(" and more");
    await expect.poll(async () => (await sideLists(page))[0].entries).toEqual(["1.1", "Chapters and sections", "1.2", "Boxes and more"]);

    // A press on an entry of the second chapter puts the caret at the start of its section.
    const entry = await page.evaluate(() => {
      const section = document.querySelectorAll("#app w-body > w-section")[1];
      section.scrollIntoView({ block: "center" });
      const span = section.shadowRoot!.querySelectorAll(".contents > span")[1].getBoundingClientRect();
      return { x: span.left + 5, y: span.top + span.height / 2 };
    });
    await page.mouse.click(entry.x, entry.y);
    // The page's selection follows the press in a task of its own.
    const caret = () =>
      page.evaluate(() => {
        const selection = getSelection()!;
        const node = selection.anchorNode;
        const holder = node?.nodeType === 1 ? (node as Element) : node?.parentElement;
        return { text: (holder?.closest("w-subsection")?.textContent ?? "").replaceAll("\u200b", ""), offset: selection.anchorOffset };
      });
    await expect.poll(caret).toEqual({ text: "Examples and exercises", offset: 1 });
    await page.close();
  });

  test("from latexy, switching to kao changes the preamble, the settings and the editing style at once; Undo brings latexy back", async () => {
    const page = await app.open(undefined, "?template=latexy");
    await editorReady(page);
    const sources: string[] = [];
    await page.route("**/api/quorel", async (route) => {
      sources.push((JSON.parse(route.request().postData() ?? "{}") as { source: string }).source);
      await route.fulfill({ status: 422, contentType: "application/json", body: JSON.stringify({ error: "not here" }) });
    });
    await page.click("aside.menu button.view");
    await page.click('.view-menu [data-view="side"]');
    await expect.poll(() => sources.length).toBeGreaterThan(0);
    expect(sources.at(-1)!.split("\n")[0]).toBe("// Generated by Tarvel, latexy template.");

    const state = () =>
      page.evaluate(() => ({
        look: document.querySelector("#app w-body")?.getAttribute("look"),
        font: getComputedStyle(document.querySelector("#app w-body")!).fontFamily,
        fields: Array.from(document.querySelectorAll("dialog.settings select[id^=settings-field-]"), (s) => s.id.replace("settings-field-", "")),
      }));
    await page.evaluate(() => (document.querySelector("dialog.settings") as HTMLDialogElement).showModal());
    const latexy = await state();
    expect(latexy.look).toBe("latexy");
    expect(latexy.font).toContain("Libertinus Serif");
    expect(latexy.fields).toContain("margins");

    const before = sources.length;
    await page.evaluate(() => {
      const select = document.querySelector("dialog.settings #settings-field-style") as HTMLSelectElement;
      select.value = "kao";
      select.dispatchEvent(new Event("change"));
    });
    const kao = await state();
    expect(kao.look).toBe("kao");
    expect(kao.font).toContain("TeX Gyre Pagella");
    expect(kao.fields).not.toContain("margins");
    expect(kao.fields).toContain("text-size");
    await expect.poll(() => sources.length).toBeGreaterThan(before);
    expect(sources.at(-1)!.split("\n")[0]).toBe("// Generated by Tarvel, kao template.");

    await page.evaluate(() => {
      (document.querySelector("dialog.settings") as HTMLDialogElement).close();
      (document.querySelector("#app .text") as HTMLElement).focus();
    });
    const undone = sources.length;
    await page.keyboard.press("Control+z");
    await expect.poll(() => page.evaluate(() => document.querySelector("#app w-body")?.getAttribute("look"))).toBe("latexy");
    expect(await page.evaluate(() => getComputedStyle(document.querySelector("#app w-body")!).fontFamily)).toContain("Libertinus Serif");
    await expect.poll(() => sources.length).toBeGreaterThan(undone);
    expect(sources.at(-1)!.split("\n")[0]).toBe("// Generated by Tarvel, latexy template.");
    await page.close();
  });

  test("numbers Theorem, Definition, Example and Exercise while editing, and not Tip and Note", async () => {
    const page = await app.open(undefined, "?template=latexy");
    await editorReady(page);
    const shown = await page.evaluate(() =>
      Object.fromEntries(
        ["w-theorem", "w-definition", "w-example", "w-exercise", "w-tip", "w-note"].map((tag) => {
          const el = document.querySelector(`#app w-body > ${tag}`)!;
          const before = getComputedStyle(el, "::before");
          return [tag, { content: before.content, increment: getComputedStyle(el).counterIncrement }];
        }),
      ),
    );
    for (const [tag, name] of [["theorem", "Theorem"], ["definition", "Definition"], ["example", "Example"], ["exercise", "Exercise"]]) {
      expect(shown[`w-${tag}`]).toEqual({ content: `"${name} " counter(box-${tag}) "."`, increment: `box-${tag} 1` });
    }
    for (const tag of ["w-tip", "w-note"]) expect(shown[tag]).toEqual({ content: "none", increment: "none" });
    await page.close();
  });
});
