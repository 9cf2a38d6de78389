// The neutral vocabulary both importers describe what they read in: blocks
// with Word style names, runs with formatting properties, tables, pictures.
import type { RunProperties } from "../editor/element";

export type ListKind = "bullet" | "number";

export interface ImportRunProperties extends Omit<RunProperties, "link"> {
  /** The link's URL. */
  link?: string;
}

export type ImportRun =
  | { kind: "text"; text: string; props: ImportRunProperties }
  | { kind: "break" }
  | { kind: "footnote"; blocks: ImportBlock[]; tag?: string }
  | { kind: "math"; text: string; tag?: string }
  | { kind: "inline"; word: "quoted" | "attribution"; runs: ImportRun[]; tag?: string }
  | { kind: "element"; tag: string };

export interface ImportParagraph {
  kind: "paragraph";
  style: string;
  runs: ImportRun[];
  list?: ListKind;
  depth?: number;
  align?: "center" | "right";
  tag?: string;
}

export interface ImportCell {
  span: number;
  merge?: "restart" | "continue";
  blocks: ImportBlock[];
  above?: boolean;
  below?: boolean;
}

export interface ImportTable {
  kind: "table";
  grid: number[];
  width?: number;
  header: boolean;
  rows: ImportCell[][];
}

export type ImportBlock =
  | ImportParagraph
  | ImportTable
  | { kind: "picture"; bytes: Uint8Array; type: string; float?: "top" | "bottom" | "auto" }
  | { kind: "field"; code: string; tag?: string }
  | { kind: "code"; code: string; tag?: string }
  | { kind: "element"; tag: string }
  | { kind: "pageBreak" }
  | { kind: "rule" };

export const textRun = (text: string, props: ImportRunProperties = {}): ImportRun => ({ kind: "text", text, props });

export const paragraph = (style: string, runs: ImportRun[], extra: Partial<ImportParagraph> = {}): ImportParagraph => ({
  kind: "paragraph",
  style,
  runs,
  ...extra,
});

/** Picture types by lower-case file extension. */
export const PICTURE_TYPES: Readonly<Record<string, string>> = {
  png: "image/png",
  jpg: "image/jpeg",
  jpeg: "image/jpeg",
  gif: "image/gif",
  svg: "image/svg+xml",
  webp: "image/webp",
};

/** The picture type of a path by its extension, or nothing. */
export function pictureTypeOf(path: string): string | undefined {
  const dot = path.lastIndexOf(".");
  if (dot < 0 || path.lastIndexOf("/") > dot) return undefined;
  const extension = path.slice(dot + 1).toLowerCase();
  return Object.hasOwn(PICTURE_TYPES, extension) ? PICTURE_TYPES[extension] : undefined;
}
