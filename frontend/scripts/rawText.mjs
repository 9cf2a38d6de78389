// A template's own style sheet comes into its chunk as text ("./style.css?raw"), and the
// registry adds it to the page before the template's module loads.
import { readFile } from "node:fs/promises";
import path from "node:path";

export const rawText = {
  name: "raw-text",
  setup(build) {
    build.onResolve({ filter: /\?raw$/ }, (args) => ({
      path: path.resolve(args.resolveDir, args.path.slice(0, -"?raw".length)),
      namespace: "raw-text",
    }));
    build.onLoad({ filter: /.*/, namespace: "raw-text" }, async (args) => ({ contents: await readFile(args.path, "utf8"), loader: "text" }));
  },
};
