// The command vocabulary: every action on the document is a named command run
// by `runCommand` against the session of its window.
import { headingSection } from "./outline";
import {
  elementAtPath,
  firstStopIn,
  isCollapsed,
  lastStopIn,
  positionAfter,
  positionAtPath,
  type MoveUnit,
  type PositionPath,
  type Selection,
} from "./position";
import { classFor, classOf } from "./registry";
import { setAttribute, shiftHeadings } from "./repair";
import { formatGroup, isSpan, spanClasses } from "./text";
import { commandTransaction, type Editor } from "./transaction";
import { deleteBy, enter, insertSnippet, lineBreak, typeText, typingPosition } from "./typing";
import { MOVEMENTS, moveSelection } from "./movement";
import {
  insertAtCaret,
  insertCitation,
  insertFile,
  insertImage,
  insertReference,
  type GridSize,
} from "./insert";

export interface CommandRecord {
  name: string;
  arg?: unknown;
}

export interface CommandLog {
  record(command: CommandRecord, error?: unknown): void;
}

export interface Pending {
  at: Selection | null;
  classes: string[];
}

export type CommandListener = (command: CommandRecord) => void;

export class Session {
  pending: Pending | null = null;
  clipboard: { html: string; text: string } | null = null;
  log: CommandLog | null = null;
  listeners: CommandListener[] = [];

  constructor(readonly editor: Editor) {}

  onCommand(listener: CommandListener): void {
    this.listeners.push(listener);
  }

  notify(record: CommandRecord): void {
    for (const listener of this.listeners) listener(record);
  }

  /** The formats the next typed character takes. */
  cursorFormat(): string[] {
    const s = this.editor.selection;
    if (!s) return [];
    if (this.pending && this.pending.at === s) return [...this.pending.classes];
    const p = typingPosition(s.anchor);
    return isSpan(p.node.parentNode) ? spanClasses(p.node.parentNode as Element) : [];
  }

  togglePending(cls: string | null, group: string | null = null): void {
    const s = this.editor.selection;
    if (!s || !isCollapsed(s)) return;
    let classes = this.cursorFormat();
    if (cls !== null) classes = classes.includes(cls) ? classes.filter((c) => c !== cls) : [...classes, cls];
    else if (group !== null) classes = classes.filter((c) => formatGroup(c) !== group);
    this.pending = { at: s, classes };
  }

  takePending(): string[] | null {
    const pending = this.pending;
    this.pending = null;
    return pending && pending.at === this.editor.selection ? pending.classes : null;
  }
}

export type CommandHandler = (session: Session, arg: unknown) => void;

const json = (value: unknown): string => JSON.stringify(value) ?? "undefined";

function stringArg(arg: unknown): string {
  if (typeof arg !== "string") throw new Error(`expected a string argument, got ${json(arg)}`);
  return arg;
}

function movementArg(arg: unknown): MoveUnit {
  if (typeof arg !== "string" || !MOVEMENTS.includes(arg as MoveUnit)) {
    throw new Error(
      `unknown movement ${json(arg)}; expected one of forward, backward, wordForward, wordBackward, documentStart, documentEnd`,
    );
  }
  return arg as MoveUnit;
}

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value);

/** The element at an element path of the record's `path` (or the key given); the root when absent. */
function elementArg(session: Session, record: unknown, key = "path", optional = true): Element {
  const path = isRecord(record) ? record[key] : undefined;
  if (path === undefined && optional) return session.editor.root;
  const el =
    Array.isArray(path) && path.every((i) => Number.isInteger(i) && i >= 0)
      ? elementAtPath(session.editor.root, path as number[])
      : null;
  if (!el) throw new Error(`no element at path ${json(record)}`);
  return el;
}

function positionPathArg(value: unknown): PositionPath {
  if (
    !isRecord(value) ||
    !Array.isArray(value.path) ||
    !value.path.every((i) => Number.isInteger(i) && i >= 0) ||
    typeof value.offset !== "number"
  ) {
    throw new Error("position path does not lead to a text node");
  }
  return { path: value.path as number[], offset: value.offset };
}

/** Sets the selection in a command transaction, which normalizes and reveals it. */
export function selectIn(editor: Editor, selection: Selection): void {
  commandTransaction(editor, () => {
    editor.selection = selection;
  });
}

function setCollapsed(session: Session, el: Element, collapsed: boolean): void {
  const editor = session.editor;
  if (classOf(el)?.collapsible !== true) return;
  editor.setViewState(el, "collapsed", collapsed ? "" : null);
  const s = editor.selection;
  if (collapsed && s && (el.contains(s.anchor.node) || el.contains(s.focus.node))) {
    const after = positionAfter(editor.root, el);
    if (after) selectIn(editor, { anchor: after, focus: after });
  }
}

function setAttributes(session: Session, arg: unknown): void {
  const el = elementArg(session, arg);
  const attributes = isRecord(arg) && isRecord(arg.attributes) ? arg.attributes : {};
  const declared = classOf(el)?.attributes ?? [];
  const entries = Object.entries(attributes).filter(([name]) => declared.includes(name));
  if (entries.length === 0) return;
  commandTransaction(session.editor, () => {
    for (const [name, value] of entries) setAttribute(el, name, value === null ? null : String(value));
  });
}

function outlineDrop(session: Session, arg: unknown): void {
  const node = elementArg(session, arg, "node", false);
  const to = isRecord(arg) ? arg.to : undefined;
  const parent = elementArg(session, to, "path", false);
  const index = isRecord(to) && Number.isInteger(to.index) ? (to.index as number) : -1;
  const reference = index >= 0 ? (parent.children[index] ?? null) : null;
  const group = headingSection(node);
  commandTransaction(session.editor, () => {
    if (group.some((el) => el.contains(parent))) return;
    if (!(reference && group.includes(reference))) {
      for (const el of group) session.editor.moveNode(el, parent, reference);
    }
    const level = isRecord(arg) && typeof arg.level === "number" ? arg.level : null;
    const own = classOf(node)?.level ?? null;
    if (level !== null && own !== null && level !== own) shiftHeadings(group, level - own);
  });
}

function gridSizeArg(arg: unknown): GridSize {
  const count = (v: unknown): number => (Number.isInteger(v) && (v as number) >= 1 ? (v as number) : 2);
  return isRecord(arg) ? { rows: count(arg.rows), columns: count(arg.columns) } : { rows: 2, columns: 2 };
}

function insertElement(session: Session, arg: unknown): void {
  const tag = typeof arg === "string" ? arg : isRecord(arg) && typeof arg.tag === "string" ? arg.tag : null;
  const cls = tag !== null ? classFor(tag) : undefined;
  if (!cls || !cls.insertable || cls.insertFrom !== null) return;
  insertAtCaret(session.editor, cls.tag, [], gridSizeArg(arg));
}

const field = (arg: unknown, name: string): unknown => (isRecord(arg) ? arg[name] : undefined);

/** Commands that other parts of the editor provide; until they are installed they fail plainly. */
export const PROVIDED_ELSEWHERE: readonly string[] = [
  "indent",
  "outdent",
  "applyFormat",
  "copy",
  "cut",
  "paste",
  "nextCell",
  "previousCell",
  "insertRow",
  "insertColumn",
  "deleteRow",
  "deleteColumn",
  "splitCell",
  "toggleHeader",
  "mergeCells",
  "toggleLine",
  "align",
  "float",
  "convert",
];

const handlers = new Map<string, CommandHandler>([
  ["insertText", (s, arg) => typeText(s.editor, stringArg(arg), s.takePending())],
  ["insertSnippet", (s, arg) => insertSnippet(s.editor, stringArg(arg))],
  ["deleteBackward", (s) => deleteBy(s.editor, "backward")],
  ["deleteForward", (s) => deleteBy(s.editor, "forward")],
  ["deleteWordBackward", (s) => deleteBy(s.editor, "wordBackward")],
  ["deleteWordForward", (s) => deleteBy(s.editor, "wordForward")],
  ["enter", (s) => enter(s.editor)],
  ["lineBreak", (s) => lineBreak(s.editor)],
  ["insertElement", insertElement],
  ["insertFootnote", (s) => insertAtCaret(s.editor, "w-footnote")],
  [
    "insertImage",
    (s, arg) => insertImage(s.editor, String(field(arg, "type") ?? ""), String(field(arg, "data") ?? "")),
  ],
  [
    "insertFile",
    (s, arg) =>
      insertFile(
        s.editor,
        String(field(arg, "tag") ?? ""),
        String(field(arg, "name") ?? ""),
        String(field(arg, "data") ?? ""),
      ),
  ],
  ["insertCitation", (s, arg) => insertCitation(s.editor, String(field(arg, "key") ?? ""))],
  [
    "insertReference",
    (s, arg) => insertReference(s.editor, elementArg(s, arg, "to", false), field(arg, "form")),
  ],
  ["setAttributes", setAttributes],
  ["collapse", (s, arg) => setCollapsed(s, elementArg(s, arg, "path", false), true)],
  ["expand", (s, arg) => setCollapsed(s, elementArg(s, arg, "path", false), false)],
  [
    "drawAll",
    (s, arg) => {
      const on = arg === true;
      for (const el of Array.from(s.editor.root.querySelectorAll("*"))) {
        if (classOf(el)?.draws === true && el.hasAttribute("collapsed") !== on) setCollapsed(s, el, on);
      }
    },
  ],
  [
    "select",
    (s, arg) => {
      const root = s.editor.root;
      const anchorPath = positionPathArg(field(arg, "anchor"));
      const focusValue = field(arg, "focus");
      const anchor = positionAtPath(root, anchorPath);
      const focus = focusValue === undefined ? anchor : positionAtPath(root, positionPathArg(focusValue));
      selectIn(s.editor, { anchor, focus });
    },
  ],
  [
    "selectAll",
    (s) => {
      const first = firstStopIn(s.editor.root);
      const last = lastStopIn(s.editor.root);
      if (first && last) selectIn(s.editor, { anchor: first.pos, focus: last.pos });
    },
  ],
  ["move", (s, arg) => moveSelection(s.editor, movementArg(arg), false)],
  ["extend", (s, arg) => moveSelection(s.editor, movementArg(arg), true)],
  ["outlineDrop", outlineDrop],
  ["undo", (s) => s.editor.undo()],
  ["redo", (s) => s.editor.redo()],
]);

for (const name of PROVIDED_ELSEWHERE) {
  handlers.set(name, () => {
    throw new Error(`command ${name} is not available in this build`);
  });
}

/** Installs the handler of a command of the table (the other editing modules fill in theirs). */
export function registerCommand(name: string, handler: CommandHandler): void {
  if (!handlers.has(name)) throw new Error(`unknown command ${name}`);
  handlers.set(name, handler);
}

export function commandNames(): string[] {
  return [...handlers.keys()];
}

export function runCommand(session: Session, command: CommandRecord): void {
  const handler = handlers.get(command.name);
  try {
    if (!handler) throw new Error(`unknown command ${command.name}`);
    handler(session, command.arg);
  } catch (error) {
    session.log?.record(command, error);
    throw error;
  }
  session.log?.record(command);
  session.notify(command);
}
