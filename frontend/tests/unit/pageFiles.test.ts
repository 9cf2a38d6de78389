import "fake-indexeddb/auto";
import { describe, expect, it } from "vitest";
import { Editor } from "../../src/editor/transaction";
import { Session, runCommand } from "../../src/editor/commands";
import { positionPath } from "../../src/editor/position";
import { handOff } from "../../src/files/autosave";
import { startDocuments } from "../../src/files/page";
import type { FileService } from "../../src/shell/files";
import { body } from "./helpers";

const noFiles = {} as FileService;

function page(): Session {
  return new Session(new Editor(body("")));
}

describe("the files side of a page start", () => {
  it("restores the window's document, name, changed flag and caret after a reload, and skips an untouched one", async () => {
    sessionStorage.clear();
    const first = await startDocuments(page(), { search: "", files: noFiles, hooks: false });
    expect(first.shown).toBe("new");
    // The untouched new document leaves nothing worth restoring.
    await first.documents.writeAutosave();
    expect((await startDocuments(page(), { search: "", files: noFiles, hooks: false })).shown).toBe("new");

    const session = page();
    const { documents } = await startDocuments(session, { search: "", files: noFiles, hooks: false });
    runCommand(session, { name: "insertText", arg: "Hello" });
    documents.name = "letter.tarvel";
    const caret = positionPath(session.editor.root, (session.editor.selection as NonNullable<typeof session.editor.selection>).focus);
    await documents.writeAutosave();
    const html = documents.html();

    const again = page();
    const reloaded = await startDocuments(again, { search: "", files: noFiles, hooks: false });
    expect(reloaded.shown).toBe("restored");
    expect(reloaded.documents.html()).toBe(html);
    expect([reloaded.documents.name, reloaded.documents.changed, reloaded.documents.place]).toEqual(["letter.tarvel", true, undefined]);
    const focus = again.editor.selection?.focus;
    expect(focus && positionPath(again.editor.root, focus)).toEqual(caret);
  });

  it("gives a page that chooses a new document its own identity, so it restores nothing", async () => {
    sessionStorage.clear();
    const session = page();
    const { documents, id } = await startDocuments(session, { search: "", files: noFiles, hooks: false });
    runCommand(session, { name: "insertText", arg: "Mine " });
    await documents.writeAutosave();
    const chooser = await startDocuments(page(), { search: "?choose&nosplash", files: noFiles, hooks: false });
    expect(chooser.id).not.toBe(id);
    expect(chooser.shown).toBe("new");
  });

  it("opens a handed-off file in place of the autosave", async () => {
    sessionStorage.clear();
    await handOff(new File(["= Handed\n"], "notes.qrl"));
    const alerts: string[] = [];
    const { documents, shown } = await startDocuments(page(), {
      search: "?template=document",
      files: noFiles,
      hooks: false,
      alert: (text) => alerts.push(text),
    });
    expect(alerts).toEqual([]);
    expect(shown).toBe("handoff");
    expect([documents.name, documents.changed]).toEqual(["notes.tarvel", true]);
    expect(documents.root.querySelector("w-section")?.textContent).toContain("Handed");
  });
});
