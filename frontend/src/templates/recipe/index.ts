// The recipe template: its record and its element modules, a reduced copy of the
// document template's with thirteen of its own.
import type { ModuleMap, TemplateRecord } from "../../editor/template";
import { documentTemplate } from "../document/document";
import * as Caption from "../document/Caption";
import * as FootnoteIcon from "../document/FootnoteIcon";
import * as Image from "../document/Image";
import * as LineBreak from "../document/LineBreak";
import * as PageBreak from "../document/PageBreak";
import * as Row from "../document/Row";
import * as Rule from "../document/Rule";
import * as TableCaption from "../document/TableCaption";
import * as TableOfContents from "../document/TableOfContents";
import { fontFaces, type FaceFile } from "../fonts";
import { fontSettings } from "../../output/fonts";
import { loadTemplateWithoutLooks } from "../document/derivedTemplate";
import * as Amount from "./Amount";
import * as Attribution from "./Attribution";
import * as Body from "./Body";
import * as Cell from "./Cell";
import * as ChefTip from "./ChefTip";
import * as CookTime from "./CookTime";
import * as Dish from "./Dish";
import * as Facts from "./Facts";
import * as Figure from "./Figure";
import * as Footnote from "./Footnote";
import * as Ingredient from "./Ingredient";
import * as IngredientGroup from "./IngredientGroup";
import * as IngredientName from "./IngredientName";
import * as Ingredients from "./Ingredients";
import * as InlineQuote from "./InlineQuote";
import * as Item from "./Item";
import * as ItemList from "./ItemList";
import * as Paragraph from "./Paragraph";
import * as PrepTime from "./PrepTime";
import * as Quote from "./Quote";
import * as Serves from "./Serves";
import * as Step from "./Step";
import * as Steps from "./Steps";
import * as Subsection from "./Subsection";
import * as Table from "./Table";
import * as Title from "./Title";
import { newDocument, sampleDocument } from "./documents";
import { formats, output } from "./output";
import { parameters } from "./parameters";

export const recipeModules: ModuleMap = {
  Amount,
  Attribution,
  Body,
  Caption,
  Cell,
  ChefTip,
  CookTime,
  Dish,
  Facts,
  Figure,
  Footnote,
  FootnoteIcon,
  Image,
  Ingredient,
  IngredientGroup,
  IngredientName,
  Ingredients,
  InlineQuote,
  Item,
  ItemList,
  LineBreak,
  PageBreak,
  Paragraph,
  PrepTime,
  Quote,
  Row,
  Rule,
  Serves,
  Step,
  Steps,
  Subsection,
  Table,
  TableCaption,
  TableOfContents,
  Title,
};

const classes = new Set(formats.map((format) => format.class));

export const recipeTemplate: TemplateRecord = {
  name: "recipe",
  version: 1,
  formats,
  fonts: fontSettings,
  word: {
    formats: Object.fromEntries(Object.entries(documentTemplate.word?.formats ?? {}).filter(([name]) => classes.has(name))),
  },
  newDocument,
  sampleDocument,
  example: () => import("./example").then((m) => m.example),
  output,
  parameters,
};

const faces: readonly FaceFile[] = [
  { family: "EB Garamond", file: "EBGaramond-Regular.otf" },
  { family: "EB Garamond", file: "EBGaramond-Italic.otf", style: "italic" },
  { family: "EB Garamond", file: "EBGaramond-Bold.otf", weight: 700 },
  { family: "EB Garamond", file: "EBGaramond-BoldItalic.otf", weight: 700, style: "italic" },
  { family: "Hanken Grotesk", file: "HankenGrotesk-Regular.ttf" },
  { family: "Hanken Grotesk", file: "HankenGrotesk-Medium.ttf", weight: 500 },
  { family: "Hanken Grotesk", file: "HankenGrotesk-Bold.ttf", weight: 700 },
];

export function loadRecipeTemplate(): TemplateRecord {
  // The editing view sets the text in the fonts the output ships.
  return loadTemplateWithoutLooks(recipeTemplate, recipeModules, fontFaces(faces));
}
