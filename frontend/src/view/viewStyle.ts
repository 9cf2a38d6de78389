// The page's rules for the text view: its own caret, the outlines of empty
// elements, the link tip and the text panel. Added once per page.
const RULES = `
.text { position: relative; caret-color: transparent; outline: none; }
.text[data-composing] { caret-color: auto; }
.text > .caret {
  position: absolute; left: 0; top: 0; width: 2px; margin-left: -1px; pointer-events: none; user-select: none;
  background: var(--caret-background, var(--caret, currentColor));
}
.text > .caret[hidden], .link-tip[hidden], .text-panel[hidden], .empty-outline[hidden] { display: none; }
/*
 * A paragraph holds only inline content: as a formatting context of its own it
 * looks the same, and the page can place a long run of them again after an edit
 * without laying each one out anew.
 */
.text w-paragraph { align-content: start; }
.text > .empty-outline {
  position: absolute; box-sizing: border-box; pointer-events: none; user-select: none; border-radius: 3px; opacity: 0.7;
  background-image:
    repeating-linear-gradient(90deg, var(--ui-accent, #1e5bb8) 0 4px, transparent 4px 8px),
    repeating-linear-gradient(90deg, var(--ui-accent, #1e5bb8) 0 4px, transparent 4px 8px),
    repeating-linear-gradient(0deg, var(--ui-accent, #1e5bb8) 0 4px, transparent 4px 8px),
    repeating-linear-gradient(0deg, var(--ui-accent, #1e5bb8) 0 4px, transparent 4px 8px);
  background-size: 100% 1px, 100% 1px, 1px 100%, 1px 100%;
  background-position: 0 0, 0 100%, 0 0, 100% 0;
  background-repeat: no-repeat;
  animation: tarvel-outline-march 0.7s linear infinite;
}
@keyframes tarvel-outline-march {
  from { background-position: 0 0, 0 100%, 0 0, 100% 0; }
  to { background-position: 8px 0, -8px 100%, 0 -8px, 100% 8px; }
}
@media (prefers-reduced-motion: reduce) { .text > .empty-outline { animation: none; } }
.text > .empty-outline[data-out-of-view] { animation: none; }
.link-tip {
  position: fixed; z-index: 20; max-width: 40em; overflow: hidden; white-space: nowrap; text-overflow: ellipsis;
  padding: 2px 6px; border-radius: 3px; font-size: 12px; pointer-events: none;
  background: var(--ui-bg, #fff); color: var(--ui-text, #222); border: 1px solid var(--ui-border, #ccc);
}
.link-tip kbd { margin-left: 0.6em; font: inherit; opacity: 0.7; }
.text-panel {
  position: fixed; z-index: 15; max-width: calc(100vw - 12px); box-sizing: border-box; padding: 4px 6px;
  background: var(--ui-bg, #fff); color: var(--ui-text, #222); border: 1px solid var(--ui-border, #ccc); border-radius: 4px;
}
.text-panel > header { display: flex; align-items: center; gap: 6px; font-size: 12px; }
.text-panel > header > button.close { margin-left: auto; border: none; background: none; cursor: pointer; }
.text-panel .drawing.waiting { opacity: 0.5; }
.text-panel .drawing .error { color: #c0392b; margin: 0; white-space: pre-wrap; }
.text-panel .snippets[data-layout="row"] { display: flex; gap: 8px; }
.text-panel .snippets button { min-width: 26px; margin: 1px; }
.text-panel .glyph .slot { display: inline-block; width: 0.6em; height: 0.8em; border: 1px solid currentColor; vertical-align: middle; }
.text-panel .glyph .frac { display: inline-flex; flex-direction: column; vertical-align: middle; }
.text-panel .glyph .frac > span + span { border-top: 1px solid currentColor; }
.text-panel .glyph .accent { position: relative; }
.text-panel .glyph .accent::before { content: attr(data-mark); position: absolute; top: -0.7em; left: 0; font-size: 0.8em; }
`;

let added = false;

export function addViewStyle(doc: Document = document): void {
  if (added && doc.getElementById("tarvel-view-style")) return;
  added = true;
  const style = doc.createElement("style");
  style.id = "tarvel-view-style";
  style.textContent = RULES;
  doc.head.append(style);
}
