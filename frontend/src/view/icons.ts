// The element icons the templates declare, and the marks of their icon parts;
// the drawings live with the interface's icon set.
export { elementIcons as icons, elementMarks as marks } from "../ui/elementIcons";
