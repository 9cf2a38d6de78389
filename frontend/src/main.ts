// The page's entry: loads the template the address names, else the default one.
import { DEFAULT_ENTRY, entryFromAddress, registry } from "./templates/registry";
// Installs the format, conversion, list and table commands in the command table.
import "./editor/formatsCommands";

async function start(): Promise<void> {
  const key = entryFromAddress(location.search) ?? DEFAULT_ENTRY;
  const entry = registry[key];
  try {
    await entry.load();
  } catch (error) {
    // The page cannot run without its template.
    console.error(error);
    return;
  }
  const app = document.getElementById("app");
  if (app) app.dataset.template = entry.template;
}

void start();
