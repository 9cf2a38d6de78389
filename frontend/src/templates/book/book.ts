// The book template's record: the document template's formats, fonts and Word formats,
// and its own five looks.
import type { TemplateRecord } from "../../editor/template";
import { uncover } from "../../files/migrations";
import { fontSettings } from "../../output/fonts";
import { documentTemplate } from "../document/document";
import { formats } from "../document/output";
import { bookLooks } from "./looks";
import { latexy } from "./looks/latexy";

export const bookTemplate: TemplateRecord = {
  name: "book",
  version: 1,
  formats,
  fonts: fontSettings,
  word: documentTemplate.word,
  newDocument: latexy.newDocument as string,
  sampleDocument: latexy.sampleDocument as string,
  styles: bookLooks,
  formerly: { latexy: "latexy", orange: "orange", kao: "kao", ilm: "ilm", lambda: "lambda" },
  migrations: { latexy: uncover, orange: uncover, ilm: uncover },
};
