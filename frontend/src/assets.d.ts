// Files the build bundles as assets: fonts and licence texts by their address,
// sample texts as their text and sample pictures as data addresses.
declare module "*.otf" {
  const address: string;
  export default address;
}
declare module "*.ttf" {
  const address: string;
  export default address;
}
declare module "*.txt" {
  const address: string;
  export default address;
}
declare module "*.svg" {
  const text: string;
  export default text;
}
declare module "*.bib" {
  const text: string;
  export default text;
}
declare module "*.jpg" {
  const address: string;
  export default address;
}
declare module "*.png" {
  const address: string;
  export default address;
}
/** Made by the bundler: each template folder's files. */
declare module "tarvel:template-files" {
  const table: Readonly<Record<string, readonly string[]>>;
  export default table;
}
/** A file's text, as the bundler reads it: a template's own style sheet. */
declare module "*.css?raw" {
  const text: string;
  export default text;
}
