import { tableElement } from "../document/Table";

/** "Table I": numbered with roman numerals, without a caption title. */
export const Table = tableElement({ numbering: "I", captionTitle: false });
