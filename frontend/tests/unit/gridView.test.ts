// Column widths while a handle is dragged, and the attributes a finished drag announces.
import { describe, expect, test } from "vitest";
import { draggedWidths, releasedWidths } from "../../src/view/gridView";

describe("dragging a handle", () => {
  const cases: [string, number, number, number[]][] = [
    ["a middle handle trades width with the next column only", 1, 40, [100, 140, 160, 100]],
    ["the next column keeps at least 24 px", 1, 500, [100, 276, 24, 100]],
    ["the dragged column keeps at least 24 px", 0, -500, [24, 176, 200, 100]],
    ["the last handle widens the table up to the available width", 3, 500, [100, 100, 200, 200]],
    ["and narrows it down to 24 px", 3, -500, [100, 100, 200, 24]],
  ];
  test.each(cases)("%s", (_name, handle, d, expected) => {
    expect(draggedWidths([100, 100, 200, 100], handle, d, 600)).toEqual(expected);
  });
});

describe("releasing a drag", () => {
  const cases: [string, number[], number, unknown][] = [
    ["a table narrower than the page keeps a width", [100, 200], 600, { widths: "33 67", width: "50" }],
    ["a full-width table has none", [150, 450], 600, { widths: "25 75", width: null }],
    ["a very narrow table is at least 5 % and every column at least 1", [1000, 2, 24], 30000, { widths: "97 1 2", width: "5" }],
    ["nothing to announce without a width", [0, 0], 600, null],
  ];
  test.each(cases)("%s", (_name, widths, available, expected) => {
    expect(releasedWidths(widths, available)).toEqual(expected);
  });
});
