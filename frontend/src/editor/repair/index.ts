// The repair engine and its rules.
export * from "./context";
export * from "./depth";
export * from "./edits";
export * from "./engine";
export { noteChange, noteRepairedInsert, takeCleanFragment } from "./tracker";
export { canonicalClasses } from "./textRules";
export type { RepairRule } from "./rule";
