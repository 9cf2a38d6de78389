// The chip of an atom in the text: a small icon and a label. Its ground is a tint of the
// text's own colour, so it reads in light and dark themes alike.
const STYLE =
  ":host { display: inline-block; } .chip { display: inline-flex; align-items: center; gap: 2px; padding: 0 4px; border-radius: 4px; background: var(--chip-background, #eef); background: var(--chip-background, color-mix(in srgb, currentColor 14%, transparent)); color: var(--chip-text, inherit); } .chip svg { width: 15px; height: 15px; }";

export function chip(el: Element, icon: string, label: string): void {
  const shadow = el.shadowRoot ?? el.attachShadow({ mode: "open" });
  const shown = shadow.querySelector(".label");
  if (shown && shown.textContent === label) return;
  const style = document.createElement("style");
  style.textContent = STYLE;
  const box = document.createElement("span");
  box.className = "chip";
  box.innerHTML = icon;
  const text = document.createElement("span");
  text.className = "label";
  text.textContent = label;
  box.append(text);
  shadow.replaceChildren(style, box);
}
