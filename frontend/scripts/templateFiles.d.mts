export const TEMPLATE_FILES_MODULE: string;
export function templateFilesSource(frontend: string): string;
