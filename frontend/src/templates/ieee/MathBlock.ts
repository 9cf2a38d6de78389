import { mathBlockElement } from "../document/MathBlock";

/** Every display equation is numbered "(1)", and a reference shows only that number. */
export const MathBlock = mathBlockElement({ supplement: "", numberAll: true });
