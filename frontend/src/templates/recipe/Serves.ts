import { factPart } from "./factPart";

export const Serves = factPart("w-serves", "Serves", "Serves");
