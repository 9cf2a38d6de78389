// The page's entry: the command table, the PDF library and the style sheet,
// then the start-up, which decides what this load of the page becomes.
// Installs the format, conversion, list and table commands in the command table.
import "./editor/formatsCommands";
import { loadPdfLibrary } from "./output/pdfLibrary";
import { setPdfLibrary } from "./output/pdfPicture";
import { startPage } from "./ui/startPage";
// The page's one style sheet, with the themes.
import "./ui/styles/main.css";

setPdfLibrary(loadPdfLibrary);

void startPage();
