// The paper template: the `document` template's elements without the title page
// and the fourth heading level, with a head of its own (title, authors, abstract
// and index terms).
import type { TemplateRecord } from "../../editor/template";
import { fontSettings } from "../../output/fonts";
import { credits } from "../credits";
import { documentTemplate } from "../document/document";
import { formats } from "../document/output";
import { loadTemplateWithoutLooks, ownModules } from "../document/derivedTemplate";
import * as Abstract from "./Abstract";
import * as Author from "./Author";
import * as Authors from "./Authors";
import * as Body from "./Body";
import * as Diagram from "./Diagram";
import * as Figure from "./Figure";
import * as IndexTerms from "./IndexTerms";
import * as MathBlock from "./MathBlock";
import * as PaperHead from "./PaperHead";
import * as PaperTitle from "./PaperTitle";
import * as Paragraph from "./Paragraph";
import * as Section from "./Section";
import * as Subsection from "./Subsection";
import * as Subsubsection from "./Subsubsection";
import * as Table from "./Table";
import { ieeeDocument } from "./document";
import { ieeeFontFaces, output } from "./output";
import { parameters } from "./parameters";

export const ieeeModules = ownModules({
  omit: ["Title", "Subtitle", "DocumentDate", "Subsubsubsection", "CaptionTitle"],
  modules: {
    Author,
    Body,
    Diagram,
    Figure,
    MathBlock,
    Paragraph,
    Section,
    Subsection,
    Subsubsection,
    Table,
    PaperHead,
    PaperTitle,
    Authors,
    Abstract,
    IndexTerms,
  },
});

export const ieeeTemplate: TemplateRecord = {
  name: "ieee",
  version: 1,
  formats,
  fonts: fontSettings,
  word: documentTemplate.word,
  newDocument: ieeeDocument,
  sampleDocument: ieeeDocument,
  example: () => import("./example").then((m) => m.example),
  output,
  parameters,
  credit: credits.ieee,
};

export function loadIeeeTemplate(): TemplateRecord {
  return loadTemplateWithoutLooks(ieeeTemplate, ieeeModules, ieeeFontFaces);
}
