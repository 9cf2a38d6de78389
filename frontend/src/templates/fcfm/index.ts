// The exercise-sheet template: a head of title, subtitle, teaching team and course,
// problems as sections, and the department in the header of every page.
import type { TemplateRecord } from "../../editor/template";
import { fontSettings } from "../../output/fonts";
import { credits } from "../credits";
import { documentTemplate } from "../document/document";
import { formats } from "../document/output";
import { loadTemplateWithoutLooks, ownModules } from "../document/derivedTemplate";
import * as Body from "./Body";
import * as Diagram from "./Diagram";
import * as Exam from "./Exam";
import * as ExamCourse from "./ExamCourse";
import * as ExamSubtitle from "./ExamSubtitle";
import * as ExamTeam from "./ExamTeam";
import * as ExamTitle from "./ExamTitle";
import * as Figure from "./Figure";
import * as Paragraph from "./Paragraph";
import * as Section from "./Section";
import * as Subsection from "./Subsection";
import * as Subsubsection from "./Subsubsection";
import * as Table from "./Table";
import { cssString, departments } from "./departments";
import { fcfmDocument } from "./document";
import { output } from "./output";
import { parameters } from "./parameters";

export const fcfmModules = ownModules({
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
    Exam,
    ExamTitle,
    ExamSubtitle,
    ExamTeam,
    ExamCourse,
  },
});

export const fcfmTemplate: TemplateRecord = {
  name: "fcfm",
  version: 1,
  formats,
  fonts: fontSettings,
  word: documentTemplate.word,
  newDocument: fcfmDocument,
  sampleDocument: fcfmDocument,
  example: () => import("./example").then((m) => m.example),
  output,
  parameters,
  credit: credits.fcfm,
};

/** Without the setting, the header shows the first department. */
const defaultDepartment = `.text > w-body { --department: ${cssString(departments[0].name)}; }`;

export function loadFcfmTemplate(): TemplateRecord {
  return loadTemplateWithoutLooks(fcfmTemplate, fcfmModules, defaultDepartment);
}
