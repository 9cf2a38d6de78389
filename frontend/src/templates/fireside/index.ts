// The fireside letter template: its record and its element modules.
import type { ModuleMap, TemplateRecord } from "../../editor/template";
import { documentTemplate } from "../document/document";
import * as EnumerationList from "../document/EnumerationList";
import * as ItemList from "../document/ItemList";
import * as LineBreak from "../document/LineBreak";
import { credits } from "../credits";
import { fontFaces, type FaceFile } from "../fonts";
import { loadTemplateWithoutLooks } from "../document/derivedTemplate";
import * as Body from "./Body";
import * as EnumerationItem from "./EnumerationItem";
import * as Item from "./Item";
import * as Letterhead from "./Letterhead";
import * as Name from "./Name";
import * as Paragraph from "./Paragraph";
import * as Recipient from "./Recipient";
import * as Sender from "./Sender";
import { newDocument, sampleDocument } from "./documents";
import { formats, output } from "./output";
import { parameters } from "./parameters";

/** Its elements, and no other: the letter is the smallest template. */
export const firesideModules: ModuleMap = {
  Body,
  EnumerationItem,
  EnumerationList,
  Item,
  ItemList,
  Letterhead,
  LineBreak,
  Name,
  Paragraph,
  Recipient,
  Sender,
};

const classes = new Set(formats.map((format) => format.class));

export const firesideTemplate: TemplateRecord = {
  name: "fireside",
  version: 1,
  formats,
  word: {
    formats: Object.fromEntries(Object.entries(documentTemplate.word?.formats ?? {}).filter(([name]) => classes.has(name))),
  },
  newDocument,
  sampleDocument,
  example: () => import("./example").then((m) => m.example),
  output,
  parameters,
  credit: credits.fireside,
};

const faces: readonly FaceFile[] = [
  { family: "Hanken Grotesk", file: "HankenGrotesk-Regular.ttf" },
  { family: "Hanken Grotesk", file: "HankenGrotesk-Italic.ttf", style: "italic" },
  { family: "Hanken Grotesk", file: "HankenGrotesk-Medium.ttf", weight: 500 },
  { family: "Hanken Grotesk", file: "HankenGrotesk-MediumItalic.ttf", weight: 500, style: "italic" },
  { family: "Hanken Grotesk", file: "HankenGrotesk-Bold.ttf", weight: 700 },
  { family: "Hanken Grotesk", file: "HankenGrotesk-BoldItalic.ttf", weight: 700, style: "italic" },
  { family: "Hanken Grotesk", file: "HankenGrotesk-ExtraBold.ttf", weight: 800 },
  { family: "Hanken Grotesk", file: "HankenGrotesk-ExtraBoldItalic.ttf", weight: 800, style: "italic" },
];

export function loadFiresideTemplate(): TemplateRecord {
  // The editing view sets the text in the fonts the output ships.
  return loadTemplateWithoutLooks(firesideTemplate, firesideModules, fontFaces(faces));
}
