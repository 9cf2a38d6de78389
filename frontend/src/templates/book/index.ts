// Loads the book template: the document template's element modules with the four it
// replaces, then its own abstract and boxes.
import type { ModuleMap, TemplateRecord } from "../../editor/template";
import { documentModules, loadTemplateWithLooks } from "../document/index";
import { bookTemplate } from "./book";
import * as Abstract from "./Abstract";
import * as Body from "./Body";
import * as boxes from "./boxes";
import * as Paragraph from "./Paragraph";
import * as Quote from "./Quote";
import * as Section from "./Section";

/** The element modules, in registration order. */
export const bookModules: ModuleMap = {
  ...documentModules,
  Body,
  Paragraph,
  Quote,
  Section,
  Abstract,
  boxes,
};

export function loadBookTemplate(): TemplateRecord {
  return loadTemplateWithLooks(bookTemplate, bookModules);
}
