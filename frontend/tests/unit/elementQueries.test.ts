// Answers about a document's elements, kept while only its text changes.
import { describe, expect, it } from "vitest";
import { elementQuery } from "../../src/editor/elementQueries";

describe("element queries", () => {
  it("are answered again after an element came, went or changed an attribute, not after text edits", async () => {
    const root = document.createElement("div");
    root.innerHTML = "<p>a</p><b>x</b>";
    let computed = 0;
    const bold = () => elementQuery(root, "b", () => (computed++, Array.from(root.querySelectorAll("b"))));
    expect(bold()).toHaveLength(1);
    (root.firstChild!.firstChild as Text).appendData("bc");
    root.firstChild!.appendChild(document.createTextNode("d"));
    expect(bold()).toHaveLength(1);
    expect(computed).toBe(1);
    // At once in the same task, and after the observer's records were delivered.
    root.append(document.createElement("b"));
    expect(bold()).toHaveLength(2);
    await Promise.resolve();
    root.lastElementChild!.remove();
    await Promise.resolve();
    expect(bold()).toHaveLength(1);
    root.firstElementChild!.setAttribute("title", "t");
    expect(bold()).toHaveLength(1);
    expect(computed).toBe(4);
    // Keys are answered apart.
    expect(elementQuery(root, "p", () => root.querySelectorAll("p").length)).toBe(1);
  });
});
