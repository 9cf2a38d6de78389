// The departments of the Faculty, each with a logo of our own: an emblem with the
// department's initials (not the Faculty's artwork).
import { quorelString } from "../shared/output";

export interface Department {
  id: string;
  name: string;
  /** The logo's SVG text. */
  logo: string;
}

/** A round emblem with the initials, in the department's colour. */
function emblem(initials: string, colour: string): string {
  const size = initials.length > 3 ? 22 : 28;
  return [
    '<svg xmlns="http://www.w3.org/2000/svg" width="120" height="120" viewBox="0 0 120 120">',
    `\t<circle cx="60" cy="60" r="56" fill="${colour}"/>`,
    '\t<circle cx="60" cy="60" r="47" fill="none" stroke="#ffffff" stroke-width="3"/>',
    `\t<text x="60" y="${60 + size / 3}" text-anchor="middle" font-family="DejaVu Sans" font-weight="bold" font-size="${size}" fill="#ffffff">${initials}</text>`,
    "</svg>",
  ].join("\n");
}

const LIST: readonly [string, string, string][] = [
  ["dcc", "Departamento de Ciencias de la Computación", "#1f4e79"],
  ["adh", "Área de Humanidades", "#7a3b69"],
  ["das", "Departamento de Astronomía", "#14213d"],
  ["dfi", "Departamento de Física", "#8c2d19"],
  ["dgf", "Departamento de Geofísica", "#3d6b35"],
  ["dic", "Departamento de Ingeniería Civil", "#5b5b5b"],
  ["die", "Departamento de Ingeniería Eléctrica", "#b8860b"],
  ["dii", "Departamento de Ingeniería Industrial", "#2f5d8a"],
  ["dim", "Departamento de Ingeniería Matemática", "#6a1b9a"],
  ["dimec", "Departamento de Ingeniería Mecánica", "#37474f"],
  ["dimin", "Departamento de Ingeniería de Minas", "#795548"],
  ["diqbm", "Departamento de Ingeniería Química, Biotecnología y Materiales", "#00695c"],
  ["geo", "Departamento de Geología", "#a0522d"],
];

export const departments: readonly Department[] = LIST.map(([id, name, colour]) => ({ id, name, logo: emblem(id.toUpperCase(), colour) }));

/** The department of that id; the first for an id not in the list. */
export function departmentOf(id: string | null | undefined): Department {
  return departments.find((d) => d.id === id) ?? departments[0];
}

/** The department as the dictionary the preamble reads: its name and its logo, each a string of the language. */
export function departmentDictionary(department: Department): string {
  return `(name: ${quorelString(department.name)}, logo: move(dy: 5pt, image(bytes(${quorelString(department.logo)}), format: "svg", height: 50pt)))`;
}

/** A string of CSS: backslashes and quotation marks escaped, line ends as escapes. */
export function cssString(text: string): string {
  return `"${text.replace(/[\\"]/g, (c) => `\\${c}`).replace(/\n/g, "\\a ")}"`;
}
