import { element } from "../../editor/element";
import { icons } from "../../view/icons";

export const Attribution = element("w-attribution", {
  label: "Attribution",
  schema: { content: "text", inline: [], blocks: false, unwraps: true },
  icon: icons.attribution,
  insert: { shortcut: "a" },
  enter: { all: "nothing", next: null },
  word: { attribution: true },
  // Its quote writes it.
  output: () => "",
});
