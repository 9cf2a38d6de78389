import { tableElement } from "../document/Table";

export const Table = tableElement({ captionTitle: false });
