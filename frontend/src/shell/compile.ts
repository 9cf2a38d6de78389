// The page's side of compilation: one JSON request to the compile service, through the
// shell's command inside the application, else as an HTTP POST to the development server.
import { bytesToBase64 } from "../output/media";
import { CompileError } from "../output/quorel";
import { inShell, invoke } from "./bridge";

export type CompileFormat = "pdf" | "svg";

/** A reply as the page sees it, the same in both transports (a fetch `Response` is one). */
export interface QuorelReply {
  status: number;
  ok: boolean;
  headers: { get(name: string): string | null };
  arrayBuffer(): Promise<ArrayBuffer>;
  text(): Promise<string>;
  json(): Promise<unknown>;
}

/** The request text: `files` keyed by media name, in the map's order, as Base64. */
export function requestBody(source: string, files: ReadonlyMap<string, Uint8Array>, format: CompileFormat): string {
  const encoded: Record<string, string> = {};
  for (const [name, bytes] of files) encoded[name] = bytesToBase64(bytes);
  return JSON.stringify({ source, format, files: encoded });
}

/** The header of a successful reply that lists the compilation's warnings, as a JSON list of texts. */
export const WARNINGS_HEADER = "Tarvel-Warnings";

/** What a PDF compile gives: the bytes and the compiler's warnings, one text each. */
export interface CompiledPdf {
  pdf: Uint8Array;
  warnings: readonly string[];
}

/** The warnings a reply lists; none when it lists none or its header cannot be read. */
export function replyWarnings(reply: QuorelReply): string[] {
  const value = reply.headers.get(WARNINGS_HEADER);
  if (!value) return [];
  try {
    const list = JSON.parse(value) as unknown;
    return Array.isArray(list) ? list.filter((item): item is string => typeof item === "string") : [];
  } catch {
    return [];
  }
}

function replyOf(status: number, bytes: Uint8Array, headers: QuorelReply["headers"] = new Headers()): QuorelReply {
  const copy = (): ArrayBuffer => bytes.slice().buffer;
  const text = (): string => new TextDecoder().decode(bytes);
  return {
    status,
    ok: status >= 200 && status < 300,
    headers,
    arrayBuffer: async () => copy(),
    text: async () => text(),
    json: async () => JSON.parse(text()) as unknown,
  };
}

/** The command's result as bytes: an array buffer, a typed array, a list of byte values or a text. */
function resultBytes(result: unknown): Uint8Array {
  if (result instanceof ArrayBuffer) return new Uint8Array(result);
  if (ArrayBuffer.isView(result)) return new Uint8Array(result.buffer, result.byteOffset, result.byteLength);
  if (Array.isArray(result)) return Uint8Array.from(result as number[]);
  if (typeof result === "string") return new TextEncoder().encode(result);
  throw new Error("The Quorel compiler gave no result.");
}

const failureText = (error: unknown): string =>
  typeof error === "string" ? error : error instanceof Error ? error.message : String(error);

/** Sends one request and returns the reply, whatever its status. */
export async function quorelRequest(body: string, signal?: AbortSignal): Promise<QuorelReply> {
  if (!inShell()) {
    return fetch("/api/quorel", { method: "POST", headers: { "Content-Type": "application/json" }, body, signal });
  }
  if (signal?.aborted) throw signal.reason;
  let stopListening = (): void => {};
  const aborted = new Promise<never>((_, reject) => {
    if (!signal) return;
    const onAbort = (): void => reject(signal.reason);
    signal.addEventListener("abort", onAbort, { once: true });
    stopListening = () => signal.removeEventListener("abort", onAbort);
  });
  // Nobody may await the waiter: it must not be reported as an unhandled failure.
  aborted.catch(() => {});
  try {
    // The compile runs on after an abort; its result is dropped.
    const answer = (await Promise.race([invoke("compile_quorel", { request: body }, { withHeaders: true }), aborted])) as {
      result?: unknown;
      headers?: QuorelReply["headers"];
    } | null;
    // A shell whose call gives the result alone still serves.
    const full = answer !== null && typeof answer === "object" && "result" in answer && answer.headers !== undefined;
    return full ? replyOf(200, resultBytes(answer.result), answer.headers) : replyOf(200, resultBytes(answer));
  } catch (error) {
    if (signal?.aborted) throw signal.reason;
    return replyOf(422, new TextEncoder().encode(JSON.stringify({ error: failureText(error) })));
  } finally {
    stopListening();
  }
}

/** The successful reply to a request, or a `CompileError` with the service's message. */
export async function requestCompile(
  source: string,
  files: ReadonlyMap<string, Uint8Array>,
  format: CompileFormat,
  signal?: AbortSignal,
): Promise<QuorelReply> {
  const body = requestBody(source, files, format);
  let reply: QuorelReply;
  try {
    reply = await quorelRequest(body, signal);
  } catch (error) {
    if (signal?.aborted) throw error;
    throw new CompileError("The Quorel compiler of the server could not be reached.");
  }
  if (reply.ok) return reply;
  let message = `The Quorel compiler answered ${reply.status}.`;
  try {
    const json = (await reply.json()) as { error?: unknown } | null;
    if (json && typeof json === "object" && typeof json.error === "string") message = json.error;
  } catch {
    // Not JSON: the status says what there is to say.
  }
  throw new CompileError(message);
}

/** The compiler of the document template's looks. */
export const serverCompiler = {
  async compile(source: string, files: ReadonlyMap<string, Uint8Array>, signal?: AbortSignal): Promise<Uint8Array> {
    return (await this.report(source, files, signal)).pdf;
  },
  /** The PDF with the compiler's warnings. */
  async report(source: string, files: ReadonlyMap<string, Uint8Array>, signal?: AbortSignal): Promise<CompiledPdf> {
    const reply = await requestCompile(source, files, "pdf", signal);
    return { pdf: new Uint8Array(await reply.arrayBuffer()), warnings: replyWarnings(reply) };
  },
  async svg(source: string, signal?: AbortSignal): Promise<string> {
    const reply = await requestCompile(source, new Map(), "svg", signal);
    return reply.text();
  },
};

/**
 * The compiles of one view that shows one PDF at a time: a new request aborts the one in
 * flight, and a source equal to that of the PDF last made is not sent again.
 */
export class LatestCompile {
  private controller: AbortController | null = null;
  private compiled: string | null = null;

  constructor(
    private readonly send: (source: string, files: ReadonlyMap<string, Uint8Array>, signal: AbortSignal) => Promise<Uint8Array> = (
      source,
      files,
      signal,
    ) => serverCompiler.compile(source, files, signal),
  ) {}

  /** The PDF, or `null` when the source is unchanged; rejects with the abort reason when overtaken. */
  async compile(source: string, files: ReadonlyMap<string, Uint8Array>): Promise<Uint8Array | null> {
    if (source === this.compiled) return null;
    this.abort();
    const controller = new AbortController();
    this.controller = controller;
    try {
      const pdf = await this.send(source, files, controller.signal);
      if (controller.signal.aborted) throw controller.signal.reason;
      this.compiled = source;
      return pdf;
    } finally {
      if (this.controller === controller) this.controller = null;
    }
  }

  /** Aborts the request in flight, if any. */
  abort(): void {
    this.controller?.abort();
    this.controller = null;
  }

  /** The next compile sends its source even when it is unchanged. */
  forget(): void {
    this.compiled = null;
  }
}
