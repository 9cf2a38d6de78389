// The résumé template: a head of name, headline and contact, entries with their
// dates, and the `document` template's blocks without the title page and the
// fourth heading level.
import type { TemplateRecord } from "../../editor/template";
import { fontSettings } from "../../output/fonts";
import { credits } from "../credits";
import { documentTemplate } from "../document/document";
import { formats } from "../document/output";
import { loadTemplateWithoutLooks, ownModules } from "../document/derivedTemplate";
import * as Body from "./Body";
import * as CvContact from "./CvContact";
import * as CvHead from "./CvHead";
import * as CvHeadline from "./CvHeadline";
import * as CvName from "./CvName";
import * as Diagram from "./Diagram";
import * as Entry from "./Entry";
import * as EntryDates from "./EntryDates";
import * as EntryPlace from "./EntryPlace";
import * as EntryTitle from "./EntryTitle";
import * as Figure from "./Figure";
import * as Paragraph from "./Paragraph";
import * as Section from "./Section";
import * as Subsection from "./Subsection";
import * as Subsubsection from "./Subsubsection";
import * as Table from "./Table";
import { nutshellDocument } from "./document";
import { nutshellFontFaces, output } from "./output";
import { parameters } from "./parameters";

export const nutshellModules = ownModules({
  omit: ["Title", "Subtitle", "Author", "DocumentDate", "Subsubsubsection", "CaptionTitle"],
  modules: {
    Body,
    Diagram,
    Figure,
    Paragraph,
    Section,
    Subsection,
    Subsubsection,
    Table,
    CvHead,
    CvName,
    CvHeadline,
    CvContact,
    Entry,
    EntryDates,
    EntryTitle,
    EntryPlace,
  },
});

export const nutshellTemplate: TemplateRecord = {
  name: "nutshell",
  version: 1,
  formats,
  fonts: fontSettings,
  word: documentTemplate.word,
  newDocument: nutshellDocument,
  sampleDocument: nutshellDocument,
  example: () => import("./example").then((m) => m.example),
  output,
  parameters,
  credit: credits.nutshell,
};

export function loadNutshellTemplate(): TemplateRecord {
  return loadTemplateWithoutLooks(nutshellTemplate, nutshellModules, nutshellFontFaces);
}
