// Installs the format, conversion, list, alignment and table commands in the
// command table, and the toolbar queries that go with them. Importing the
// module installs them once.
import { registerCommand, type Session } from "./commands";
import { elementAtPath, normalizePosition } from "./position";
import { setEditingQueries } from "./state";
import { ALIGNMENTS, FLOATS, align, alignTargets, applyFormat, float, floatTargets, type FormatRequest } from "./formats";
import { chain, convert, type ConvertRequest } from "./convert";
import { indent, outdent } from "./lists";
import {
  deleteColumn,
  deleteRow,
  insertColumn,
  insertRow,
  mergeCells,
  nextCell,
  splitCell,
  tableQueries,
  toggleHeader,
  toggleLine,
} from "./tableEdit";

const json = (value: unknown): string => JSON.stringify(value) ?? "undefined";

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value);

export function formatArg(arg: unknown): FormatRequest {
  if (!isRecord(arg) || (typeof arg.class !== "string" && typeof arg.group !== "string")) {
    throw new Error(`expected {"class": …} or {"group": …}, got ${json(arg)}`);
  }
  if (arg.value !== undefined && typeof arg.value !== "string") {
    throw new Error(`expected a string value, got ${json(arg.value)}`);
  }
  const request: FormatRequest = {};
  if (typeof arg.class === "string") request.class = arg.class;
  else request.group = arg.group as string;
  if (typeof arg.value === "string") request.value = arg.value;
  return request;
}

function choice<T extends string>(arg: unknown, values: readonly T[], message: string): T {
  if (typeof arg !== "string" || !values.includes(arg as T)) throw new Error(`${message}, got ${json(arg)}`);
  return arg as T;
}

function convertArg(session: Session, arg: unknown): ConvertRequest {
  if (typeof arg === "string") return arg;
  const path = isRecord(arg) ? arg.path : undefined;
  const valid = Array.isArray(path) && path.every((i) => Number.isInteger(i) && i >= 0);
  if (!isRecord(arg) || !valid || !elementAtPath(session.editor.root, path as number[])) {
    throw new Error(`no element at path ${json(arg)}`);
  }
  return { to: String(arg.to), path: path as number[] };
}

let installed = false;

export function installFormatCommands(): void {
  if (installed) return;
  installed = true;
  registerCommand("applyFormat", (s, arg) =>
    applyFormat(s.editor, formatArg(arg), (cls, group) => s.togglePending(cls, group)),
  );
  registerCommand("convert", (s, arg) => void convert(s.editor, convertArg(s, arg)));
  registerCommand("indent", (s) => indent(s.editor));
  registerCommand("outdent", (s) => outdent(s.editor));
  registerCommand("align", (s, arg) =>
    align(s.editor, choice(arg, ALIGNMENTS, 'expected "left", "center" or "right"')),
  );
  registerCommand("float", (s, arg) =>
    float(s.editor, choice(arg, FLOATS, 'expected "here", "top", "bottom" or "auto"')),
  );
  registerCommand("nextCell", (s) => nextCell(s.editor, true));
  registerCommand("previousCell", (s) => nextCell(s.editor, false));
  registerCommand("insertRow", (s, arg) => insertRow(s.editor, arg === "below"));
  registerCommand("insertColumn", (s, arg) => insertColumn(s.editor, arg === "right"));
  registerCommand("deleteRow", (s) => deleteRow(s.editor));
  registerCommand("deleteColumn", (s) => deleteColumn(s.editor));
  registerCommand("mergeCells", (s, arg) => mergeCells(s.editor, arg === "down"));
  registerCommand("splitCell", (s) => splitCell(s.editor));
  registerCommand("toggleHeader", (s) => toggleHeader(s.editor));
  registerCommand("toggleLine", (s, arg) => toggleLine(s.editor, arg === "above"));
  setEditingQueries({
    alignTargets: (s) => alignTargets(s.editor),
    floatTargets: (s) => floatTargets(s.editor),
    table: (s) => tableQueries(s.editor),
    chain: (s) => {
      const sel = s.editor.selection;
      return sel ? chain(s.editor.root, normalizePosition(sel.focus)) : [];
    },
  });
}

installFormatCommands();
