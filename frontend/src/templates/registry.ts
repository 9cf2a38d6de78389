// What the chooser offers: each entry is a template or one look of a template.
import type { Credit, TemplateRecord } from "../editor/template";
import { credits } from "./credits";
import { withStyleSheet } from "./shared/styles";

export interface RegistryEntry {
  label: string;
  description: string;
  /** The template the entry loads. */
  template: string;
  /** For a look: set as the `look` attribute of a new document's root. */
  look?: string;
  hidden?: boolean;
  credit?: Credit;
  load: () => Promise<TemplateRecord>;
}

export interface RegistryGroup {
  label: string;
  description: string;
  entries: readonly string[];
}


const loaders = new Map<string, Promise<TemplateRecord>>();

/** One loader per template, so that its module loads once whatever entry asks for it. */
function loaderOf(template: string): () => Promise<TemplateRecord> {
  return () => {
    let promise = loaders.get(template);
    if (!promise) {
      promise = importTemplate(template);
      loaders.set(template, promise);
    }
    return promise;
  };
}

// The templates this build carries, each behind its own chunk. A template with a
// style sheet of its own (`<name>/style.css`) has it added to the page before its
// module loads: `withStyleSheet(name, () => import("./<name>/style.css?raw"), load)` of
// `shared/styles`.
const templateModules: Readonly<Record<string, () => Promise<TemplateRecord>>> = {
  document: async () => (await import("./document/index")).loadDocumentTemplate(),
  book: async () => (await import("./book/index")).loadBookTemplate(),
  fireside: withStyleSheet("fireside", () => import("./fireside/style.css?raw"), async () =>
    (await import("./fireside/index")).loadFiresideTemplate(),
  ),
  folklore: withStyleSheet("folklore", () => import("./folklore/style.css?raw"), async () =>
    (await import("./folklore/index")).loadFolkloreTemplate(),
  ),
  recipe: withStyleSheet("recipe", () => import("./recipe/style.css?raw"), async () =>
    (await import("./recipe/index")).loadRecipeTemplate(),
  ),
  ieee: withStyleSheet("ieee", () => import("./ieee/style.css?raw"), async () => (await import("./ieee/index")).loadIeeeTemplate()),
  fcfm: withStyleSheet("fcfm", () => import("./fcfm/style.css?raw"), async () => (await import("./fcfm/index")).loadFcfmTemplate()),
  nutshell: withStyleSheet("nutshell", () => import("./nutshell/style.css?raw"), async () => (await import("./nutshell/index")).loadNutshellTemplate()),
};

async function importTemplate(template: string): Promise<TemplateRecord> {
  const load = Object.hasOwn(templateModules, template) ? templateModules[template] : undefined;
  if (!load) throw new Error(`the template "${template}" is not part of this build`);
  return load();
}

/** Whether a key names an entry whose template this build can load. */
export function isInstalled(key: string): boolean {
  return Object.hasOwn(registry, key) && Object.hasOwn(templateModules, registry[key].template);
}

export const DEFAULT_ENTRY = "basic";

export const registry: Readonly<Record<string, RegistryEntry>> = {
  basic: {
    label: "Basic",
    description: "A plain document: title, sections, lists, figures, footnotes and references.",
    template: "document",
    look: "basic",
    load: loaderOf("document"),
  },
  book: {
    label: "Book",
    description:
      "A book or notes for a course: chapters, a title page, and theorems, definitions, examples, exercises, tips and notes in boxes.",
    template: "book",
    hidden: true,
    load: loaderOf("book"),
  },
  document: {
    label: "Document",
    description: "A text with a title, sections, lists, figures, tables, formulas, footnotes and references.",
    template: "document",
    hidden: true,
    load: loaderOf("document"),
  },
  modern: {
    label: "Modern",
    description: "The same elements as Basic, to give them a more modern look.",
    template: "document",
    look: "modern",
    load: loaderOf("document"),
  },
  fireside: {
    label: "Fireside",
    description: "A letter with a touch of warmth: a warm page, your name in large letters and the addresses.",
    template: "fireside",
    credit: credits.fireside,
    load: loaderOf("fireside"),
  },
  ieee: {
    label: "IEEE paper",
    description:
      "A paper for conferences and journals, in two columns: the title and the authors across, then the abstract.",
    template: "ieee",
    credit: credits.ieee,
    load: loaderOf("ieee"),
  },
  ilm: {
    label: "Ilm",
    description: "Notes for a class, a report or a book: a cover, the contents, and each chapter on a new page.",
    template: "book",
    look: "ilm",
    credit: credits.ilm,
    load: loaderOf("book"),
  },
  kao: {
    label: "Kao",
    description: "A book with wide margins, after kaobook: notes, captions and the contents of each chapter at the side.",
    template: "book",
    look: "kao",
    credit: credits.kao,
    load: loaderOf("book"),
  },
  micro: {
    label: "Humble",
    description:
      "Based on the manual of the microtype package, by its authors. A clever use of the left margin.",
    template: "document",
    look: "micro",
    credit: credits.micro,
    load: loaderOf("document"),
  },
  lambda: {
    label: "Lambda",
    description: "Notes for a course: chapters with a colored rule, tips and definitions in colored boxes, a running header.",
    template: "book",
    look: "lambda",
    credit: credits.lambda,
    load: loaderOf("book"),
  },
  latexy: {
    label: "LaTeXy",
    description: "A book as LaTeX sets it: a title page, chapters, theorems and definitions in boxes, references in blue.",
    template: "book",
    look: "latexy",
    credit: credits.latexy,
    load: loaderOf("book"),
  },
  orange: {
    label: "Orange",
    description:
      "A book after the Legrand Orange Book, the LaTeX template named for its author: a colored cover, chapters in an orange frame, numbers hanging in the margin.",
    template: "book",
    look: "orange",
    credit: credits.orange,
    load: loaderOf("book"),
  },
  folklore: {
    label: "Folklore",
    description: "A novel, set for the printed page: EB Garamond, chapters with roman numerals, author's notes in a frame.",
    template: "folklore",
    credit: credits.folklore,
    load: loaderOf("folklore"),
  },
  fcfm: {
    label: "FCFM exercises",
    description:
      "Exercise sheets of the FCFM, Universidad de Chile: the header of the department with its logo, problems P1, P2 and parts a), b).",
    template: "fcfm",
    credit: credits.fcfm,
    load: loaderOf("fcfm"),
  },
  metropole: {
    label: "Metropole",
    description: "A report in the Swiss style: a bar of color, clean sans-serif headings, generous leading, one accent color.",
    template: "document",
    look: "metropole",
    credit: credits.metropole,
    load: loaderOf("document"),
  },
  nutshell: {
    label: "Nutshell CV",
    description:
      "A résumé in a nutshell: your name and contact at the top, sections with a bar in the margin, dates beside each entry.",
    template: "nutshell",
    credit: credits.nutshell,
    load: loaderOf("nutshell"),
  },
  recipe: {
    label: "Recipe",
    description:
      "Recipes, one or a whole cookbook: the dish, how many it serves and how long it takes, the ingredients in a box and the steps, numbered.",
    template: "recipe",
    load: loaderOf("recipe"),
  },
};

export const groups: readonly RegistryGroup[] = [
  {
    label: "Document",
    description: "A text with a title, sections, lists, figures, tables, formulas, footnotes and references.",
    entries: ["basic", "modern", "micro", "metropole"],
  },
  {
    label: "Book",
    description: "Chapters and a title page, with theorems, definitions, examples, exercises, tips and notes in boxes.",
    entries: ["latexy", "orange", "kao", "ilm", "lambda"],
  },
  { label: "Paper", description: "For a conference or a journal.", entries: ["ieee"] },
  { label: "Letter", description: "With its letterhead.", entries: ["fireside"] },
  { label: "CV", description: "A résumé.", entries: ["nutshell"] },
  { label: "Exercises", description: "A sheet of problems.", entries: ["fcfm"] },
  { label: "Recipes", description: "One or a whole cookbook.", entries: ["recipe"] },
  { label: "Novel", description: "Set for the printed page.", entries: ["folklore"] },
];

/** The entry named by the address parameter `template`, when it is a registry key. */
export function entryFromAddress(search: string): string | undefined {
  const name = new URLSearchParams(search).get("template");
  return name !== null && Object.prototype.hasOwnProperty.call(registry, name) ? name : undefined;
}
