// The font files the templates ship, with their licence texts. The build gives each
// its hashed address under /assets/; the editing views' @font-face rules, the compile
// requests and the export bundle take them from there.
// Where each file comes from: assets/template-fonts/SOURCES.md.
import f_EBGaramond_Bold_otf from "../../../assets/template-fonts/EBGaramond-Bold.otf";
import f_EBGaramond_BoldItalic_otf from "../../../assets/template-fonts/EBGaramond-BoldItalic.otf";
import f_EBGaramond_Italic_otf from "../../../assets/template-fonts/EBGaramond-Italic.otf";
import f_EBGaramond_OFL_txt from "../../../assets/template-fonts/EBGaramond-OFL.txt";
import f_EBGaramond_Regular_otf from "../../../assets/template-fonts/EBGaramond-Regular.otf";
import f_Fira_LICENSE_txt from "../../../assets/template-fonts/Fira-LICENSE.txt";
import f_FiraMono_Regular_otf from "../../../assets/template-fonts/FiraMono-Regular.otf";
import f_FiraSans_Italic_otf from "../../../assets/template-fonts/FiraSans-Italic.otf";
import f_FiraSans_Medium_otf from "../../../assets/template-fonts/FiraSans-Medium.otf";
import f_FiraSans_Regular_otf from "../../../assets/template-fonts/FiraSans-Regular.otf";
import f_FiraSans_SemiBold_otf from "../../../assets/template-fonts/FiraSans-SemiBold.otf";
import f_HankenGrotesk_Bold_ttf from "../../../assets/template-fonts/HankenGrotesk-Bold.ttf";
import f_HankenGrotesk_BoldItalic_ttf from "../../../assets/template-fonts/HankenGrotesk-BoldItalic.ttf";
import f_HankenGrotesk_ExtraBold_ttf from "../../../assets/template-fonts/HankenGrotesk-ExtraBold.ttf";
import f_HankenGrotesk_ExtraBoldItalic_ttf from "../../../assets/template-fonts/HankenGrotesk-ExtraBoldItalic.ttf";
import f_HankenGrotesk_Italic_ttf from "../../../assets/template-fonts/HankenGrotesk-Italic.ttf";
import f_HankenGrotesk_Medium_ttf from "../../../assets/template-fonts/HankenGrotesk-Medium.ttf";
import f_HankenGrotesk_MediumItalic_ttf from "../../../assets/template-fonts/HankenGrotesk-MediumItalic.ttf";
import f_HankenGrotesk_Regular_ttf from "../../../assets/template-fonts/HankenGrotesk-Regular.ttf";
import f_OFL_txt from "../../../assets/template-fonts/OFL.txt";
import f_SourceCodePro_LICENSE_txt from "../../../assets/template-fonts/SourceCodePro-LICENSE.txt";
import f_SourceCodePro_Regular_otf from "../../../assets/template-fonts/SourceCodePro-Regular.otf";
import f_SourceSans_LICENSE_txt from "../../../assets/template-fonts/SourceSans-LICENSE.txt";
import f_SourceSans3_Bold_ttf from "../../../assets/template-fonts/SourceSans3-Bold.ttf";
import f_SourceSans3_It_ttf from "../../../assets/template-fonts/SourceSans3-It.ttf";
import f_SourceSans3_Regular_ttf from "../../../assets/template-fonts/SourceSans3-Regular.ttf";
import f_SourceSans3_Semibold_ttf from "../../../assets/template-fonts/SourceSans3-Semibold.ttf";
import f_SourceSerif_LICENSE_txt from "../../../assets/template-fonts/SourceSerif-LICENSE.txt";
import f_SourceSerif4_Bold_ttf from "../../../assets/template-fonts/SourceSerif4-Bold.ttf";
import f_SourceSerif4_It_ttf from "../../../assets/template-fonts/SourceSerif4-It.ttf";
import f_SourceSerif4_Regular_ttf from "../../../assets/template-fonts/SourceSerif4-Regular.ttf";
import f_SourceSerif4_Semibold_ttf from "../../../assets/template-fonts/SourceSerif4-Semibold.ttf";
import f_XCharter_Bold_otf from "../../../assets/template-fonts/XCharter-Bold.otf";
import f_XCharter_BoldItalic_otf from "../../../assets/template-fonts/XCharter-BoldItalic.otf";
import f_XCharter_Italic_otf from "../../../assets/template-fonts/XCharter-Italic.otf";
import f_XCharter_README_txt from "../../../assets/template-fonts/XCharter-README.txt";
import f_XCharter_Roman_otf from "../../../assets/template-fonts/XCharter-Roman.otf";
import f_texgyrecursor_bold_otf from "../../../assets/template-fonts/texgyrecursor-bold.otf";
import f_texgyrecursor_italic_otf from "../../../assets/template-fonts/texgyrecursor-italic.otf";
import f_texgyrecursor_regular_otf from "../../../assets/template-fonts/texgyrecursor-regular.otf";
import f_texgyrepagella_bold_otf from "../../../assets/template-fonts/texgyrepagella-bold.otf";
import f_texgyrepagella_bolditalic_otf from "../../../assets/template-fonts/texgyrepagella-bolditalic.otf";
import f_texgyrepagella_italic_otf from "../../../assets/template-fonts/texgyrepagella-italic.otf";
import f_texgyrepagella_regular_otf from "../../../assets/template-fonts/texgyrepagella-regular.otf";
import f_texgyretermes_bold_otf from "../../../assets/template-fonts/texgyretermes-bold.otf";
import f_texgyretermes_bolditalic_otf from "../../../assets/template-fonts/texgyretermes-bolditalic.otf";
import f_texgyretermes_italic_otf from "../../../assets/template-fonts/texgyretermes-italic.otf";
import f_texgyretermes_regular_otf from "../../../assets/template-fonts/texgyretermes-regular.otf";

/**
 * The absolute address of a bundled file: the build gives its address relative to
 * the script that imports it, and the page's style sheets and fetches need it from
 * the root ("/assets/<name>-<hash>.<ext>").
 */
const absolute = (address: string): string => new URL(address, import.meta.url).pathname;

/** Every font and licence file, by its file name, at its absolute address. */
export const fontFiles: Readonly<Record<string, string>> = {
  "EBGaramond-Bold.otf": absolute(f_EBGaramond_Bold_otf),
  "EBGaramond-BoldItalic.otf": absolute(f_EBGaramond_BoldItalic_otf),
  "EBGaramond-Italic.otf": absolute(f_EBGaramond_Italic_otf),
  "EBGaramond-OFL.txt": absolute(f_EBGaramond_OFL_txt),
  "EBGaramond-Regular.otf": absolute(f_EBGaramond_Regular_otf),
  "Fira-LICENSE.txt": absolute(f_Fira_LICENSE_txt),
  "FiraMono-Regular.otf": absolute(f_FiraMono_Regular_otf),
  "FiraSans-Italic.otf": absolute(f_FiraSans_Italic_otf),
  "FiraSans-Medium.otf": absolute(f_FiraSans_Medium_otf),
  "FiraSans-Regular.otf": absolute(f_FiraSans_Regular_otf),
  "FiraSans-SemiBold.otf": absolute(f_FiraSans_SemiBold_otf),
  "HankenGrotesk-Bold.ttf": absolute(f_HankenGrotesk_Bold_ttf),
  "HankenGrotesk-BoldItalic.ttf": absolute(f_HankenGrotesk_BoldItalic_ttf),
  "HankenGrotesk-ExtraBold.ttf": absolute(f_HankenGrotesk_ExtraBold_ttf),
  "HankenGrotesk-ExtraBoldItalic.ttf": absolute(f_HankenGrotesk_ExtraBoldItalic_ttf),
  "HankenGrotesk-Italic.ttf": absolute(f_HankenGrotesk_Italic_ttf),
  "HankenGrotesk-Medium.ttf": absolute(f_HankenGrotesk_Medium_ttf),
  "HankenGrotesk-MediumItalic.ttf": absolute(f_HankenGrotesk_MediumItalic_ttf),
  "HankenGrotesk-Regular.ttf": absolute(f_HankenGrotesk_Regular_ttf),
  "OFL.txt": absolute(f_OFL_txt),
  "SourceCodePro-LICENSE.txt": absolute(f_SourceCodePro_LICENSE_txt),
  "SourceCodePro-Regular.otf": absolute(f_SourceCodePro_Regular_otf),
  "SourceSans-LICENSE.txt": absolute(f_SourceSans_LICENSE_txt),
  "SourceSans3-Bold.ttf": absolute(f_SourceSans3_Bold_ttf),
  "SourceSans3-It.ttf": absolute(f_SourceSans3_It_ttf),
  "SourceSans3-Regular.ttf": absolute(f_SourceSans3_Regular_ttf),
  "SourceSans3-Semibold.ttf": absolute(f_SourceSans3_Semibold_ttf),
  "SourceSerif-LICENSE.txt": absolute(f_SourceSerif_LICENSE_txt),
  "SourceSerif4-Bold.ttf": absolute(f_SourceSerif4_Bold_ttf),
  "SourceSerif4-It.ttf": absolute(f_SourceSerif4_It_ttf),
  "SourceSerif4-Regular.ttf": absolute(f_SourceSerif4_Regular_ttf),
  "SourceSerif4-Semibold.ttf": absolute(f_SourceSerif4_Semibold_ttf),
  "XCharter-Bold.otf": absolute(f_XCharter_Bold_otf),
  "XCharter-BoldItalic.otf": absolute(f_XCharter_BoldItalic_otf),
  "XCharter-Italic.otf": absolute(f_XCharter_Italic_otf),
  "XCharter-README.txt": absolute(f_XCharter_README_txt),
  "XCharter-Roman.otf": absolute(f_XCharter_Roman_otf),
  "texgyrecursor-bold.otf": absolute(f_texgyrecursor_bold_otf),
  "texgyrecursor-italic.otf": absolute(f_texgyrecursor_italic_otf),
  "texgyrecursor-regular.otf": absolute(f_texgyrecursor_regular_otf),
  "texgyrepagella-bold.otf": absolute(f_texgyrepagella_bold_otf),
  "texgyrepagella-bolditalic.otf": absolute(f_texgyrepagella_bolditalic_otf),
  "texgyrepagella-italic.otf": absolute(f_texgyrepagella_italic_otf),
  "texgyrepagella-regular.otf": absolute(f_texgyrepagella_regular_otf),
  "texgyretermes-bold.otf": absolute(f_texgyretermes_bold_otf),
  "texgyretermes-bolditalic.otf": absolute(f_texgyretermes_bolditalic_otf),
  "texgyretermes-italic.otf": absolute(f_texgyretermes_italic_otf),
  "texgyretermes-regular.otf": absolute(f_texgyretermes_regular_otf),
};

const files = (...names: string[]): string[] => names.map((name) => fontFiles[name]);

/** Source Sans 3: the licence, then Bold, Italic, Regular and Semibold. */
export const sourceSansFiles = files(
  "SourceSans-LICENSE.txt",
  "SourceSans3-Bold.ttf",
  "SourceSans3-It.ttf",
  "SourceSans3-Regular.ttf",
  "SourceSans3-Semibold.ttf",
);
export const xcharterFiles = files(
  "XCharter-Bold.otf",
  "XCharter-BoldItalic.otf",
  "XCharter-Italic.otf",
  "XCharter-README.txt",
  "XCharter-Roman.otf",
);
export const sourceCodeFiles = files("SourceCodePro-LICENSE.txt", "SourceCodePro-Regular.otf");
export const sourceSerifFiles = files(
  "SourceSerif-LICENSE.txt",
  "SourceSerif4-Bold.ttf",
  "SourceSerif4-It.ttf",
  "SourceSerif4-Regular.ttf",
  "SourceSerif4-Semibold.ttf",
);

/** The licence of the TeX Gyre fonts (the GUST Font License, as fonts-texgyre ships it), carried inline. */
export const TEX_GYRE_LICENSE =
  "data:text/plain;charset=utf-8," +
  encodeURIComponent(
    [
      "% This is a preliminary version (2006-09-30), barring acceptance from",
      "% the LaTeX Project Team and other feedback, of the GUST Font License.",
      "% (GUST is the Polish TeX Users Group, http://www.gust.org.pl)",
      "%",
      "% For the most recent version of this license see",
      "% http://www.gust.org.pl/fonts/licenses/GUST-FONT-LICENSE.txt",
      "% or",
      "% http://tug.org/fonts/licenses/GUST-FONT-LICENSE.txt",
      "%",
      "% This work may be distributed and/or modified under the conditions",
      "% of the LaTeX Project Public License, either version 1.3c of this",
      "% license or (at your option) any later version.",
      "% ",
      "% Please also observe the following clause:",
      "% 1) it is requested, but not legally required, that derived works be",
      "%    distributed only after changing the names of the fonts comprising this",
      "%    work and given in an accompanying \"manifest\", and that the",
      "%    files comprising the Work, as listed in the manifest, also be given",
      "%    new names. Any exceptions to this request are also given in the",
      "%    manifest.",
      "%    ",
      "%    We recommend the manifest be given in a separate file named",
      "%    MANIFEST-<fontid>.txt, where <fontid> is some unique identification",
      "%    of the font family. If a separate \"readme\" file accompanies the Work, ",
      "%    we recommend a name of the form README-<fontid>.txt.",
      "%",
      "% The latest version of the LaTeX Project Public License is in",
      "% http://www.latex-project.org/lppl.txt and version 1.3c or later",
      "% is part of all distributions of LaTeX version 2006/05/20 or later.",
      "",
    ].join("\n"),
  );

export interface FaceFile {
  family: string;
  file: string;
  weight?: number;
  style?: "italic";
}

/** @font-face rules of the faces, each from its asset address. */
export function fontFaces(faces: readonly FaceFile[]): string {
  return faces
    .map(
      (face) =>
        `@font-face { font-family: "${face.family}"; src: url("${fontFiles[face.file]}"); font-weight: ${face.weight ?? 400}; font-style: ${face.style ?? "normal"}; font-display: swap; }`,
    )
    .join("\n");
}

export const sourceSansFaces: readonly FaceFile[] = [
  { family: "Source Sans 3", file: "SourceSans3-Regular.ttf" },
  { family: "Source Sans 3", file: "SourceSans3-It.ttf", style: "italic" },
  { family: "Source Sans 3", file: "SourceSans3-Semibold.ttf", weight: 600 },
  { family: "Source Sans 3", file: "SourceSans3-Bold.ttf", weight: 700 },
];
export const sourceSerifFaces: readonly FaceFile[] = [
  { family: "Source Serif 4", file: "SourceSerif4-Regular.ttf" },
  { family: "Source Serif 4", file: "SourceSerif4-It.ttf", style: "italic" },
  { family: "Source Serif 4", file: "SourceSerif4-Semibold.ttf", weight: 600 },
  { family: "Source Serif 4", file: "SourceSerif4-Bold.ttf", weight: 700 },
];
export const xcharterFaces: readonly FaceFile[] = [
  { family: "XCharter", file: "XCharter-Roman.otf" },
  { family: "XCharter", file: "XCharter-Italic.otf", style: "italic" },
  { family: "XCharter", file: "XCharter-Bold.otf", weight: 700 },
  { family: "XCharter", file: "XCharter-BoldItalic.otf", weight: 700, style: "italic" },
];
