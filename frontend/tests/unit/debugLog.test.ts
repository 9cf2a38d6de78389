import "fake-indexeddb/auto";
import { describe, expect, it } from "vitest";
import { Session, runCommand } from "../../src/editor/commands";
import { firstStopIn } from "../../src/editor/position";
import { Editor } from "../../src/editor/transaction";
import {
  SessionLog,
  cyrb53,
  logFileName,
  logText,
  readStoredLog,
  stateHash,
  writeStoredLog,
} from "../../src/ui/debugLog";
import { body, t } from "./helpers";

function session(html: string, attributes: Record<string, string> = {}): Session {
  const root = body(html, attributes);
  const editor = new Editor(root);
  const stop = firstStopIn(root);
  if (stop) editor.selection = { anchor: stop.pos, focus: stop.pos };
  return new Session(editor);
}

describe("the state hash", () => {
  it("is cyrb53 with seed 0 in 14 lowercase hexadecimal digits; an empty root hashes the empty text", () => {
    const root = document.createElement("w-body");
    expect(stateHash(root)).toBe("0bdcb81aee8d83");
    expect(cyrb53("").toString(16).padStart(14, "0")).toBe("0bdcb81aee8d83");
  });

  it("covers the root's attributes in order, unescaped, then its inner HTML", () => {
    const make = (attributes: [string, string][], html = ""): Element => {
      const root = document.createElement("w-body");
      for (const [name, value] of attributes) root.setAttribute(name, value);
      root.innerHTML = html;
      return root;
    };
    const hex = (text: string): string => cyrb53(text).toString(16).padStart(14, "0");
    expect(stateHash(make([["look", "a\"b"]], "<w-paragraph></w-paragraph>"))).toBe(
      hex(' look="a"b"<w-paragraph></w-paragraph>'),
    );
    const hashes = [
      stateHash(make([["look", "modern"]])),
      stateHash(make([["look", "micro"]])),
      stateHash(make([])),
      stateHash(make([], "x")),
    ];
    expect(new Set(hashes).size).toBe(4);
    for (const h of hashes) expect(h).toMatch(/^[0-9a-f]{14}$/);
  });
});

describe("the log's file name", () => {
  it.each([
    [new Date(2025, 0, 31, 9, 45, 0), "session-20250131-094500.tarvel-log.json"],
    [new Date(2026, 11, 5, 23, 4, 9, 999), "session-20261205-230409.tarvel-log.json"],
  ])("names a log started %s in local time", (date, name) => {
    expect(logFileName(date)).toBe(name);
  });
});

describe("a session log", () => {
  it("takes the document when it starts and then one step per command, failures with their message", () => {
    const s = session(`<w-paragraph>${t("Hi")}</w-paragraph>`, { look: "modern" });
    s.clipboard = { html: "<b>x</b>", text: "x" };
    const started = new Date(Date.UTC(2025, 0, 31, 8, 45, 0, 7));
    const log = new SessionLog(s, started);
    const before = s.editor.root.innerHTML;
    let recorded = 0;
    log.onRecord = () => recorded++;
    s.log = log;

    runCommand(s, { name: "insertText", arg: "a" });
    runCommand(s, { name: "deleteBackward" });
    expect(() => runCommand(s, { name: "noSuchCommand", arg: 1 })).toThrow("unknown command noSuchCommand");
    expect(() => runCommand(s, { name: "insertText", arg: 5 })).toThrow(/expected a string argument/);

    const data = log.data;
    expect(log.length).toBe(4);
    expect(recorded).toBe(4);
    expect(Object.keys(data)).toEqual(["format", "formatVersion", "meta", "document", "steps"]);
    expect(data.format).toBe("tarvel-log");
    expect(data.formatVersion).toBe(1);
    expect(data.meta).toEqual({
      tarvelVersion: "0000000",
      template: "document",
      templateVersion: expect.any(Number),
      browser: navigator.userAgent,
      date: "2025-01-31T08:45:00.007Z",
    });
    expect(data.document).toEqual({
      root: "w-body",
      html: before,
      attributes: { look: "modern" },
      selection: { anchor: { path: [0, 0], offset: 1 }, focus: { path: [0, 0], offset: 1 } },
      clipboard: { html: "<b>x</b>", text: "x" },
      media: {},
    });
    expect(data.steps.map((step) => step.command)).toEqual([
      { name: "insertText", arg: "a" },
      { name: "deleteBackward" },
      { name: "noSuchCommand", arg: 1 },
      { name: "insertText", arg: 5 },
    ]);
    expect(data.steps.map((step) => step.error)).toEqual([
      undefined,
      undefined,
      "unknown command noSuchCommand",
      "expected a string argument, got 5",
    ]);
    expect(data.steps.map((step) => "error" in step)).toEqual([false, false, true, true]);
    expect(data.steps[0].hash).not.toBe(data.steps[1].hash);
    // The letter went and came back: the same document, the same hash.
    expect(data.steps[1].hash).toBe(stateHash(s.editor.root));
    expect(data.steps[0].selection).toEqual({ anchor: { path: [0, 0], offset: 2 }, focus: { path: [0, 0], offset: 2 } });

    // The data hold a copy of the steps.
    data.steps.length = 0;
    expect(log.data.steps).toHaveLength(4);
    // Written without indentation.
    expect(logText(log.data)).not.toMatch(/\n/);
  });

  it("leaves out the attributes of a root without any and keeps the media the document uses", () => {
    const s = session(`<w-paragraph>${t("Hi")}</w-paragraph>`);
    s.editor.selection = null;
    const data = new SessionLog(s).data;
    expect("attributes" in data.document).toBe(false);
    expect(data.document.selection).toBeNull();
    expect(data.document.clipboard).toBeNull();
    expect(data.document.media).toEqual({});
  });
});

describe("the stored log", () => {
  it("is one record under the key current, read back as written", async () => {
    const s = session(`<w-paragraph>${t("Hi")}</w-paragraph>`);
    const data = new SessionLog(s).data;
    await writeStoredLog({ data, finished: false });
    expect(await readStoredLog()).toEqual({ data, finished: false });
    await writeStoredLog({ data, finished: true });
    expect((await readStoredLog())?.finished).toBe(true);
  });
});
