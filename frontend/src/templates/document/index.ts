// Loads the document template: its element modules in registration order.
import { loadTemplate } from "../../editor/registry";
import type { ModuleMap, TemplateRecord } from "../../editor/template";
import { fontStyles } from "../../output/fonts";
import { settingsCss } from "../../output/settings";
import { currentLook, onLookChange } from "../../editor/registry";
import { setBibliographySource } from "../../editor/bibliography";
import { bibtexSource } from "../../bib/citations";
import { documentTemplate } from "./document";
import * as Attribution from "./Attribution";
import * as Author from "./Author";
import * as Bibliography from "./Bibliography";
import * as Body from "./Body";
import * as Caption from "./Caption";
import * as CaptionTitle from "./CaptionTitle";
import * as Cell from "./Cell";
import * as Cite from "./Cite";
import * as Description from "./Description";
import * as DescriptionItem from "./DescriptionItem";
import * as DescriptionList from "./DescriptionList";
import * as Diagram from "./Diagram";
import * as DiagramIcon from "./DiagramIcon";
import * as DiagramSource from "./DiagramSource";
import * as DocumentDate from "./DocumentDate";
import * as EmptyLine from "./EmptyLine";
import * as EnumerationItem from "./EnumerationItem";
import * as EnumerationList from "./EnumerationList";
import * as Figure from "./Figure";
import * as Footnote from "./Footnote";
import * as FootnoteIcon from "./FootnoteIcon";
import * as FormulaIcon from "./FormulaIcon";
import * as Image from "./Image";
import * as InlineQuote from "./InlineQuote";
import * as Item from "./Item";
import * as ItemList from "./ItemList";
import * as LineBreak from "./LineBreak";
import * as Marginnote from "./Marginnote";
import * as MathBlock from "./MathBlock";
import * as PageBreak from "./PageBreak";
import * as Paragraph from "./Paragraph";
import * as Quote from "./Quote";
import * as Ref from "./Ref";
import * as Row from "./Row";
import * as Rule from "./Rule";
import * as Section from "./Section";
import * as Space from "./Space";
import * as Subsection from "./Subsection";
import * as Subsubsection from "./Subsubsection";
import * as Subsubsubsection from "./Subsubsubsection";
import * as Subtitle from "./Subtitle";
import * as Table from "./Table";
import * as TableCaption from "./TableCaption";
import * as TableOfContents from "./TableOfContents";
import * as TableOfFigures from "./TableOfFigures";
import * as Term from "./Term";
import * as Title from "./Title";
import * as Quorel from "./Quorel";
import * as QuorelBlock from "./QuorelBlock";
import * as QuorelIcon from "./QuorelIcon";
import * as Verbatim from "./Verbatim";
import * as formula from "./formula";

/** The element modules, in registration order. */
export const documentModules: ModuleMap = {
  Attribution,
  Author,
  Bibliography,
  Body,
  Caption,
  CaptionTitle,
  Cell,
  Cite,
  Description,
  DescriptionItem,
  DescriptionList,
  Diagram,
  DiagramIcon,
  DiagramSource,
  DocumentDate,
  EmptyLine,
  EnumerationItem,
  EnumerationList,
  Figure,
  Footnote,
  FootnoteIcon,
  FormulaIcon,
  Image,
  InlineQuote,
  Item,
  ItemList,
  LineBreak,
  Marginnote,
  MathBlock,
  PageBreak,
  Paragraph,
  Quote,
  Ref,
  Row,
  Rule,
  Section,
  Space,
  Subsection,
  Subsubsection,
  Subsubsubsection,
  Subtitle,
  Table,
  TableCaption,
  TableOfContents,
  TableOfFigures,
  Term,
  Title,
  Quorel,
  QuorelBlock,
  QuorelIcon,
  Verbatim,
  formula,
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

/**
 * Registers a template with looks: its elements, the bibliography reader, and the
 * editing style of the current look, kept up to date when the look changes.
 */
export function loadTemplateWithLooks(template: TemplateRecord, modules: ModuleMap): TemplateRecord {
  const loaded = loadTemplate(template, modules);
  setBibliographySource(bibtexSource);
  updateStyles();
  onLookChange(updateStyles);
  return loaded;
}

export function loadDocumentTemplate(): TemplateRecord {
  return loadTemplateWithLooks(documentTemplate, documentModules);
}
