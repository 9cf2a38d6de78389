// The folklore novel template: its record and its element modules, the document
// template's with a title page, chapters and author's notes.
import type { ModuleMap, TemplateRecord } from "../../editor/template";
import { documentTemplate } from "../document/document";
import { credits } from "../credits";
import { fontFaces, type FaceFile } from "../fonts";
import { loadTemplateWithoutLooks, ownModules } from "../document/derivedTemplate";
import * as AuthorNotes from "./AuthorNotes";
import * as Body from "./Body";
import * as Cover from "./Cover";
import * as CoverAuthors from "./CoverAuthors";
import * as CoverTitle from "./CoverTitle";
import * as Diagram from "./Diagram";
import * as Figure from "./Figure";
import * as Paragraph from "./Paragraph";
import * as Quote from "./Quote";
import * as Section from "./Section";
import * as Subsection from "./Subsection";
import * as Subsubsection from "./Subsubsection";
import * as Table from "./Table";
import { newDocument, sampleDocument } from "./documents";
import { output } from "./output";
import { parameters } from "./parameters";

export const folkloreModules: ModuleMap = ownModules({
  // The title page holds the title and the author; chapters go three levels deep.
  omit: ["Author", "CaptionTitle", "DocumentDate", "Subsubsubsection", "Subtitle", "Title"],
  modules: {
    Body,
    Diagram,
    Figure,
    Paragraph,
    Quote,
    Section,
    Subsection,
    Subsubsection,
    Table,
    AuthorNotes,
    Cover,
    CoverAuthors,
    CoverTitle,
  },
});

export const folkloreTemplate: TemplateRecord = {
  name: "folklore",
  version: 1,
  formats: documentTemplate.formats,
  fonts: documentTemplate.fonts,
  word: documentTemplate.word,
  newDocument,
  sampleDocument,
  example: () => import("./example").then((m) => m.example),
  output,
  parameters,
  credit: credits.folklore,
};

const faces: readonly FaceFile[] = [
  { family: "EB Garamond", file: "EBGaramond-Regular.otf" },
  { family: "EB Garamond", file: "EBGaramond-Italic.otf", style: "italic" },
  { family: "EB Garamond", file: "EBGaramond-Bold.otf", weight: 700 },
  { family: "EB Garamond", file: "EBGaramond-BoldItalic.otf", weight: 700, style: "italic" },
];

export function loadFolkloreTemplate(): TemplateRecord {
  // The editing view sets the text in the fonts the output ships.
  return loadTemplateWithoutLooks(folkloreTemplate, folkloreModules, fontFaces(faces));
}
