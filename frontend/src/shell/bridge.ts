// Where the page runs, and the shell's command call.

/** A command's arguments: one record, or raw bytes as the call's body. */
export type InvokeArgs = Record<string, unknown> | Uint8Array | ArrayBuffer;

export interface InvokeOptions {
  headers?: Record<string, string>;
  /** Resolve with `{ result, headers }`, the reply's headers beside its result. */
  withHeaders?: boolean;
}

/** What the shell defines on the page before any page script runs. */
export interface ShellBridge {
  invoke(command: string, args?: InvokeArgs, options?: InvokeOptions): Promise<unknown>;
}

declare global {
  interface Window {
    __TARVEL_SHELL__?: ShellBridge;
  }
}

interface WebkitWindow {
  webkit?: { messageHandlers?: Record<string, unknown> };
}

/** The native host's message handler, when a native host embeds the page. */
export function nativeHost(): unknown {
  if (typeof window === "undefined") return undefined;
  const handlers = (window as unknown as WebkitWindow).webkit?.messageHandlers;
  return handlers && Object.hasOwn(handlers, "tarvel") ? handlers.tarvel : undefined;
}

export function inNativeHost(): boolean {
  return nativeHost() !== undefined;
}

/** True inside the application's shell (a native host takes precedence). */
export function inShell(): boolean {
  if (typeof window === "undefined" || inNativeHost()) return false;
  return typeof window.__TARVEL_SHELL__?.invoke === "function";
}

/** Sends a command to the shell; resolves with its result or rejects with its error. */
export function invoke(command: string, args: InvokeArgs = {}, options: InvokeOptions = {}): Promise<unknown> {
  const shell = typeof window !== "undefined" ? window.__TARVEL_SHELL__ : undefined;
  if (!shell || typeof shell.invoke !== "function") return Promise.reject(new Error("The page does not run inside the Tarvel shell."));
  return shell.invoke(command, args, options);
}
