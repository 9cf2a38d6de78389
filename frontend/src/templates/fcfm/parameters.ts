// The document settings of the exercise sheet.
import type { Setting } from "../../editor/template";
import { citationStyle, language, lineSpacing, textSize } from "../document/parameters";
import { cssString, departmentDictionary, departmentOf, departments } from "./departments";

export const department: Setting = {
  attribute: "department",
  label: "Department",
  tab: "Page",
  byDefault: departments[0].name,
  values: departments.map((d) => ({ value: d.id, label: d.name })),
  output: (v) => `#department.update(${departmentDictionary(departmentOf(v))})`,
  css: (v) => `--department: ${cssString(departmentOf(v).name)};`,
};

export const paper: Setting = {
  attribute: "paper",
  label: "Paper",
  tab: "Page",
  byDefault: "Letter",
  values: [
    { value: "us-letter", label: "Letter" },
    { value: "a4", label: "A4" },
  ],
  output: (v) => `#set page(paper: "${v}")`,
};

/** Spanish first, and by default. */
export const sheetLanguage: Setting = {
  ...language,
  byDefault: "Spanish",
  values: [...language.values.filter((v) => v.value === "es"), ...language.values.filter((v) => v.value !== "es")],
};

export const parameters: readonly Setting[] = [department, paper, textSize, lineSpacing, sheetLanguage, citationStyle];
