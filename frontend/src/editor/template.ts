// Records a template module provides: the template, its looks and their outputs.
import type { ElementClass, RunProperties } from "./element";

/** One text format: a span class and the group it belongs to. */
export interface FormatEntry {
  class: string;
  group: string;
  /** Name of the span attribute that holds the format's value ("href"). */
  value?: string;
  /** Preamble function that writes it, so that the importer can map it back. */
  quorel?: string;
}

export interface FontEntry {
  id: string;
  label: string;
  generic: "serif" | "sans-serif" | "monospace";
  families: readonly string[];
}

export interface FontSettings {
  fontList: readonly FontEntry[];
  fontPairs: readonly { label: string; title: string; text: string }[];
  fontAttributes: { title: string; text: string };
}

/** One document setting of a look: an attribute of the root. */
export interface Setting {
  attribute: string;
  label: string;
  tab: "Page" | "Text";
  byDefault: string;
  values: readonly { value: string; label: string }[];
  output: (value: string) => string;
  css?: (value: string) => string;
}

export type FormatWriter = (content: string, value: string | null) => string;

export interface OutputSection {
  name: string;
  extension: string;
  escape: (text: string) => string;
  preamble: string;
  combine?: (preamble: string, body: string) => string;
  formats: Readonly<Record<string, FormatWriter>>;
  align: (text: string, value: string) => string;
  float: (text: string, value: string) => string;
  locate?: { mark: (label: string) => string; index: (labels: readonly string[]) => string };
  /** The compile client; without it the template makes no PDF. */
  compiler?: {
    /** `files`: media name → bytes, in document order. */
    compile: (source: string, files: ReadonlyMap<string, Uint8Array>, signal?: AbortSignal) => Promise<Uint8Array>;
    /** The PDF with the compiler's warnings (one text each); without it, `compile` with none. */
    report?: (source: string, files: ReadonlyMap<string, Uint8Array>, signal?: AbortSignal) => Promise<{ pdf: Uint8Array; warnings: readonly string[] }>;
    /** The SVG of the first page, for the drawings of formulas, code and diagrams. */
    svg?: (source: string, signal?: AbortSignal) => Promise<string>;
  };
  fonts?: readonly string[];
}

export interface Credit {
  template: string;
  in?: string;
  /** Its address, when one is known; the credit text names it only then. */
  url?: string;
  author: string;
  license: string;
}

export interface LookRecord {
  name: string;
  label: string;
  description: string;
  output?: OutputSection;
  parameters?: readonly Setting[];
  credit?: Credit;
  newDocument?: string;
  sampleDocument?: string;
  example?: () => Promise<string>;
  css?: string;
}

export interface TemplateRecord {
  name: string;
  version: number;
  formats: readonly FormatEntry[];
  fonts?: FontSettings;
  word?: { formats: Readonly<Record<string, RunProperties>> };
  newDocument: string;
  sampleDocument: string;
  example?: () => Promise<string>;
  output?: OutputSection;
  parameters?: readonly Setting[];
  credit?: Credit;
  styles?: readonly LookRecord[];
  formerly?: Readonly<Record<string, string>>;
  migrations?: Readonly<Record<string, (body: Element) => void>>;
  rules?: readonly unknown[];
}

/** A module of element classes: its exports, in export order. */
export type ElementModule = Readonly<Record<string, unknown>>;

/** Modules by name, in module order. */
export type ModuleMap = Readonly<Record<string, ElementModule>>;

export type { ElementClass };
