// What the text view makes of input types and keys. The browser is never let
// change the document: an event either becomes a command or only moves the
// platform's selection, which the view then reads back.
import type { CommandRecord } from "../editor/commands";
import { templateClasses } from "../editor/registry";

/** True on Apple platforms, from the browser's platform string. */
export function isApplePlatform(platform: string): boolean {
  return /Mac|iPhone|iPad/.test(platform);
}

export type InputResult =
  /** Left to the browser, which composes. */
  | { kind: "compose" }
  /** Cancelled; the composition ends with the event's data. */
  | { kind: "commit"; data: string }
  /** Cancelled, and the command runs when there is one. */
  | { kind: "command"; command: CommandRecord | null };

const FORMAT_INPUTS: Record<string, string> = {
  formatBold: "bold",
  formatItalic: "italic",
  formatUnderline: "underline",
};

const PLAIN_INPUTS: Record<string, string> = {
  insertParagraph: "enter",
  insertLineBreak: "lineBreak",
  deleteContentBackward: "deleteBackward",
  deleteContentForward: "deleteForward",
  deleteWordBackward: "deleteWordBackward",
  deleteWordForward: "deleteWordForward",
  historyUndo: "undo",
  historyRedo: "redo",
};

export function inputResult(inputType: string, data: string | null): InputResult {
  if (inputType === "insertCompositionText" || inputType === "deleteCompositionText") return { kind: "compose" };
  if (inputType === "insertFromComposition") return { kind: "commit", data: data ?? "" };
  if (inputType === "insertText" || inputType === "insertReplacementText") {
    return { kind: "command", command: data ? { name: "insertText", arg: data } : null };
  }
  const plain = PLAIN_INPUTS[inputType];
  if (plain) return { kind: "command", command: { name: plain } };
  const format = FORMAT_INPUTS[inputType];
  if (format) return { kind: "command", command: { name: "applyFormat", arg: { class: format } } };
  return { kind: "command", command: null };
}

/** The parts of a key event the key map reads. */
export interface KeyPress {
  key: string;
  code: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  altGraph: boolean;
}

/** Where the caret stands, as far as the key map cares. */
export interface KeyContext {
  mac: boolean;
  inCell: boolean;
  inListItem: boolean;
}

export type KeyResult =
  | { kind: "command"; command: CommandRecord }
  /** The view's own line-by-line move. */
  | { kind: "vertical"; down: boolean; extend: boolean }
  /** Left to the browser, which moves the selection. */
  | { kind: "native" }
  | { kind: "none" };

const FORMAT_KEYS: Record<string, string> = { b: "bold", i: "italic", u: "underline", e: "code" };

const command = (name: string, arg?: unknown): KeyResult => ({
  kind: "command",
  command: arg === undefined ? { name } : { name, arg },
});

/** The tag of the registered class that a conversion digit stands for. */
export function shortcutTag(digit: string): string | null {
  return templateClasses().find((cls) => cls.shortcut === digit)?.tag ?? null;
}

export function keyResult(press: KeyPress, context: KeyContext, tagOfDigit = shortcutTag): KeyResult {
  const { mac } = context;
  const primary = mac ? press.metaKey : press.ctrlKey;
  const word = mac ? press.altKey : press.ctrlKey;
  const key = press.key.toLowerCase();
  const shift = press.shiftKey;
  const step = shift ? "extend" : "move";

  const digit = /^Digit([0-9])$/.exec(press.code);
  if (primary && press.altKey && digit && !shift && !press.altGraph) {
    const tag = tagOfDigit(digit[1]);
    return tag ? command("convert", tag) : { kind: "none" };
  }
  if (primary && key === "a" && !shift && !press.altKey) return command("selectAll");
  if (primary && key === "z") return command(shift ? "redo" : "undo");
  if (primary && key === "y" && !mac) return command("redo");
  if (primary && key in FORMAT_KEYS && !shift) return command("applyFormat", { class: FORMAT_KEYS[key] });
  if (press.key === "Enter" && shift && !press.ctrlKey && !press.metaKey && !press.altKey) return command("lineBreak");
  if (press.key === "ArrowLeft" || press.key === "ArrowRight") {
    if (mac && press.metaKey) return { kind: "native" };
    const forward = press.key === "ArrowRight";
    const unit = word ? (forward ? "wordForward" : "wordBackward") : forward ? "forward" : "backward";
    return command(step, unit);
  }
  if (press.key === "ArrowUp" || press.key === "ArrowDown") {
    const down = press.key === "ArrowDown";
    if (mac && press.metaKey) return command(step, down ? "documentEnd" : "documentStart");
    return { kind: "vertical", down, extend: shift };
  }
  if (press.key === "Tab" && !press.altKey && !press.ctrlKey && !press.metaKey) {
    if (context.inCell) return command(shift ? "previousCell" : "nextCell");
    if (context.inListItem) return command(shift ? "outdent" : "indent");
    return { kind: "none" };
  }
  if (press.key === "Home" || press.key === "End") {
    if (!mac && press.ctrlKey) return command(step, press.key === "End" ? "documentEnd" : "documentStart");
    return { kind: "native" };
  }
  return { kind: "none" };
}

/** The link schemes a primary-click opens. Blanks and control characters are ignored first. */
export function openableLink(href: string): boolean {
  // eslint-disable-next-line no-control-regex
  const cleaned = href.replace(/[\u0000-\u0020\u007f]/g, "");
  return /^(https?|mailto):/i.test(cleaned);
}
