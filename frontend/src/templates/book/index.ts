// Loads the book template: the document template's element modules with the four it
// replaces, then its own abstract and boxes.
import { loadTemplate, currentLook, onLookChange } from "../../editor/registry";
import type { ModuleMap, TemplateRecord } from "../../editor/template";
import { setBibliographySource } from "../../editor/bibliography";
import { bibtexSource } from "../../bib/citations";
import { fontStyles } from "../../output/fonts";
import { settingsCss } from "../../output/settings";
import { documentModules } from "../document/index";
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

let styleSheet: HTMLStyleElement | null = null;

/** The editing style of the current look: its sheet, the font styles and the settings' rules. */
function updateStyles(): void {
  if (typeof document === "undefined") return;
  if (!styleSheet) {
    styleSheet = document.createElement("style");
    document.head.append(styleSheet);
  }
  const look = currentLook();
  styleSheet.textContent = [look?.css ?? "", fontStyles(), settingsCss(look?.parameters ?? [])].join("\n");
}

export function loadBookTemplate(): TemplateRecord {
  const template = loadTemplate(bookTemplate, bookModules);
  setBibliographySource(bibtexSource);
  updateStyles();
  onLookChange(updateStyles);
  return template;
}
