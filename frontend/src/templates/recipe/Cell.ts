import { cellElement } from "../document/Cell";
import { TEXT_INLINE } from "./common";

export const Cell = cellElement(TEXT_INLINE);
