// Credits of the works the templates and looks adapt. Only what is known of
// each work is written: its name, where it was published and its licence; its
// authors are named as the authors of the work.
import type { Credit } from "../editor/template";

/** Where a credited work was published when its `in` is absent. */
export const PACKAGE_REGISTRY_NAME = "the Quorel package registry";

function registryCredit(template: string, license: string): Credit {
  return { template, author: `the authors of ${template}`, license };
}

export const credits = {
  fireside: registryCredit("fireside", "MIT"),
  ieee: registryCredit("charged-ieee", "MIT-0"),
  ilm: registryCredit("ilm", "MIT-0"),
  kao: { template: "kaobook", in: "LaTeX", author: "the authors of kaobook", license: "LPPL 1.3c" },
  micro: { template: "of the manual of microtype", in: "LaTeX", author: "the authors of microtype", license: "LPPL 1.3c" },
  lambda: registryCredit("lambda-notes", "MIT"),
  latexy: registryCredit("latexy-book", "MIT-0"),
  orange: registryCredit("orange-book", "MIT-0"),
  folklore: registryCredit("folklore", "MIT"),
  fcfm: registryCredit("enunciado-facil-fcfm", "MIT"),
  metropole: registryCredit("metropole-report", "GPL-3.0"),
  nutshell: registryCredit("nutshell", "MPL-2.0"),
} satisfies Record<string, Credit>;

/** The three-line credit text of the chooser's acknowledgements and the export README. */
export function creditText(credit: Credit): string {
  return [
    `This is adapted from the template ${credit.template} in ${credit.in ?? PACKAGE_REGISTRY_NAME}${credit.url ? ` (${credit.url})` : ""}.`,
    `We thank its author, ${credit.author}, and its ${credit.license} License, which allows us to use it.`,
    // No contact address has been published, so none is given.
    "If you find any problem with the template or have suggestions, write to us.",
  ].join("\n");
}
