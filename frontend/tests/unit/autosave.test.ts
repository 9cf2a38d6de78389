import "fake-indexeddb/auto";
import { describe, expect, it, vi } from "vitest";
import {
  AUTOSAVE_LIFETIME,
  handOff,
  putAutosave,
  takeAutosave,
  takeHandoff,
  tabId,
  type AutosaveRecord,
} from "../../src/files/autosave";
import { Documents } from "../../src/files/documents";
import type { FileService } from "../../src/shell/files";
import { doc } from "./commandHelpers";

const record = (name: string): Omit<AutosaveRecord, "time"> => ({
  bytes: new Uint8Array([1]),
  name,
  changed: false,
  selection: null,
});

describe("autosave", () => {
  it("keeps one identity per window, and a fresh one for a page that chooses a new document", () => {
    sessionStorage.clear();
    const id = tabId(false);
    expect(id).toMatch(/^[0-9a-f-]{36}$/);
    expect(tabId(false)).toBe(id);
    const fresh = tabId(true);
    expect(fresh).not.toBe(id);
    expect(tabId(false)).toBe(fresh);
  });

  it("purges other windows' records older than seven days at start-up", async () => {
    const now = Date.now();
    const clock = vi.spyOn(Date, "now");
    clock.mockReturnValue(now - AUTOSAVE_LIFETIME - 1);
    await putAutosave("old", record("old"));
    await putAutosave("mine", record("mine"));
    clock.mockReturnValue(now - 6 * 86_400_000);
    await putAutosave("recent", record("recent"));
    clock.mockReturnValue(now);
    expect((await takeAutosave("mine"))?.name).toBe("mine");
    expect(await takeAutosave("old")).toBeUndefined();
    expect((await takeAutosave("recent"))?.name).toBe("recent");
    expect(await takeAutosave("nobody")).toBeUndefined();
    clock.mockRestore();
  });

  it("brings back the document, its name, changed flag and caret after a reload", async () => {
    const untouched = doc(`<w-paragraph>¦‸¦</w-paragraph>`).root.outerHTML;
    const before = doc(`<w-paragraph>¦‸¦</w-paragraph>`);
    const docs = new Documents(before.session, {} as FileService, { hooks: false });
    docs.name = "notes.tarvel";
    docs.autosave("tab-1", takeAutosave("tab-1"));
    before.run("insertText", "word");
    await docs.writeAutosave();
    const html = before.root.outerHTML;

    const after = doc(`<w-paragraph>¦‸¦</w-paragraph>`);
    const reloaded = new Documents(after.session, {} as FileService, { hooks: false });
    const heard: string[] = [];
    after.session.onCommand((c) => heard.push(c.name));
    const found = await takeAutosave("tab-1");
    expect(reloaded.restore(found as AutosaveRecord, untouched)).toBe(true);
    expect([after.root.outerHTML, reloaded.name, reloaded.place, reloaded.changed]).toEqual([html, "notes.tarvel", undefined, true]);
    expect(after.shown()).toBe(`<w-paragraph>¦word‸¦</w-paragraph>`);
    expect(heard).toEqual(["open", "select"]);

    // An untouched new document is not worth restoring.
    const blank = doc(`<w-paragraph>¦‸¦</w-paragraph>`);
    const fresh = new Documents(blank.session, {} as FileService, { hooks: false });
    fresh.autosave("tab-2", Promise.resolve());
    await fresh.writeAutosave();
    expect(fresh.restore((await takeAutosave("tab-2")) as AutosaveRecord, untouched)).toBe(false);
    expect(fresh.restore({ ...record("x"), bytes: new Uint8Array([9]) }, untouched)).toBe(false);
  });

  it("hands a file to the next page of the window once", async () => {
    sessionStorage.clear();
    expect(await takeHandoff()).toBeUndefined();
    await handOff(new File([new Uint8Array([4, 2])], "other.tarvel"));
    expect(sessionStorage.getItem("tarvel.handoff")).toBe("1");
    const file = await takeHandoff();
    expect(file?.name).toBe("other.tarvel");
    expect(new Uint8Array(await (file as File).arrayBuffer())).toEqual(new Uint8Array([4, 2]));
    expect(sessionStorage.getItem("tarvel.handoff")).toBeNull();
    expect(await takeHandoff()).toBeUndefined();
  });
});
