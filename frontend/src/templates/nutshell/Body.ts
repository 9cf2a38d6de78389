import { bodyElement } from "../document/Body";
import { BLOCK_CHILDREN } from "../document/derivedElements";
import { parameters } from "./parameters";

export const Body = bodyElement([], [], { children: ["w-cv-head", "w-entry", ...BLOCK_CHILDREN], parameters });
