import text from "./library.bib";
export default text;
