// The licence texts that template preambles carry for the packages they adapt.

/** The MIT licence, copyright `holder` (e.g. "the authors of fireside"). */
export function mitLicence(holder: string): readonly string[] {
  return ["MIT License", "", `Copyright (c) ${holder}`, "", ...MIT_PERMISSION];
}

/** The MIT No Attribution licence, copyright `holder`. */
export function mitNoAttributionLicence(holder: string): readonly string[] {
  return ["MIT No Attribution", "", `Copyright (c) ${holder}`, "", ...MIT_0_PERMISSION];
}

const MIT_PERMISSION: readonly string[] = [
  "Permission is hereby granted, free of charge, to any person obtaining a copy",
  'of this software and associated documentation files (the "Software"), to deal',
  "in the Software without restriction, including without limitation the rights",
  "to use, copy, modify, merge, publish, distribute, sublicense, and/or sell",
  "copies of the Software, and to permit persons to whom the Software is",
  "furnished to do so, subject to the following conditions:",
  "",
  "The above copyright notice and this permission notice shall be included in all",
  "copies or substantial portions of the Software.",
  "",
  'THE SOFTWARE IS PROVIDED "AS IS", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR',
  "IMPLIED, INCLUDING BUT NOT LIMITED TO THE WARRANTIES OF MERCHANTABILITY,",
  "FITNESS FOR A PARTICULAR PURPOSE AND NONINFRINGEMENT. IN NO EVENT SHALL THE",
  "AUTHORS OR COPYRIGHT HOLDERS BE LIABLE FOR ANY CLAIM, DAMAGES OR OTHER",
  "LIABILITY, WHETHER IN AN ACTION OF CONTRACT, TORT OR OTHERWISE, ARISING FROM,",
  "OUT OF OR IN CONNECTION WITH THE SOFTWARE OR THE USE OR OTHER DEALINGS IN THE",
  "SOFTWARE.",
];

const MIT_0_PERMISSION: readonly string[] = [
  "Permission is hereby granted, free of charge, to any person obtaining a copy of this",
  'software and associated documentation files (the "Software"), to deal in the Software',
  "without restriction, including without limitation the rights to use, copy, modify,",
  "merge, publish, distribute, sublicense, and/or sell copies of the Software, and to",
  "permit persons to whom the Software is furnished to do so.",
  "",
  'THE SOFTWARE IS PROVIDED "AS IS", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR IMPLIED,',
  "INCLUDING BUT NOT LIMITED TO THE WARRANTIES OF MERCHANTABILITY, FITNESS FOR A",
  "PARTICULAR PURPOSE AND NONINFRINGEMENT. IN NO EVENT SHALL THE AUTHORS OR COPYRIGHT",
  "HOLDERS BE LIABLE FOR ANY CLAIM, DAMAGES OR OTHER LIABILITY, WHETHER IN AN ACTION",
  "OF CONTRACT, TORT OR OTHERWISE, ARISING FROM, OUT OF OR IN CONNECTION WITH THE",
  "SOFTWARE OR THE USE OR OTHER DEALINGS IN THE SOFTWARE.",
];
