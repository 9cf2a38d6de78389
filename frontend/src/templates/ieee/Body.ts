import { bodyElement } from "../document/Body";
import { BLOCK_CHILDREN } from "../document/derivedElements";
import { parameters } from "./parameters";

export const Body = bodyElement([], [], { label: "Paper", children: ["w-paper-head", ...BLOCK_CHILDREN], parameters });
