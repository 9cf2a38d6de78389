// Credits of the works the templates and looks adapt.
import type { Credit } from "../editor/template";

/** Where a credited work was published when its `in` is absent. */
export const PACKAGE_REGISTRY_NAME = "the Quorel package registry";
/** The maker's contact address in the credit text. */
export const CONTACT_ADDRESS = "templates@tarvel.app";

function registryCredit(template: string, license: string): Credit {
  return { template, url: `https://packages.quorel.org/preview/${template}`, author: `the authors of ${template}`, license };
}

export const credits = {
  fireside: registryCredit("fireside", "MIT"),
  ieee: registryCredit("charged-ieee", "MIT-0"),
  ilm: registryCredit("ilm", "MIT-0"),
  kao: { template: "kaobook", in: "LaTeX", url: "https://ctan.org/pkg/kaobook", author: "the authors of kaobook", license: "LPPL 1.3c" },
  micro: {
    template: "of the manual of microtype",
    in: "LaTeX",
    url: "https://ctan.org/pkg/microtype",
    author: "R Schlicht",
    license: "LPPL 1.3c",
  },
  lambda: registryCredit("lambda-notes", "MIT"),
  latexy: registryCredit("latexy-book", "MIT-0"),
  orange: registryCredit("orange-book", "MIT-0"),
  folklore: registryCredit("folklore", "MIT"),
  fcfm: registryCredit("enunciado-facil-fcfm", "MIT"),
  metropole: registryCredit("metropole-report", "GPL-3.0"),
  nutshell: registryCredit("nutshell", "MPL-2.0"),
} satisfies Record<string, Credit>;
