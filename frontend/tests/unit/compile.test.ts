import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { CompileError } from "../../src/output/quorel";
import { compilePdf } from "../../src/output/source";
import { activeTemplate } from "../../src/editor/registry";
import type { OutputSection } from "../../src/editor/template";
import { LatestCompile, requestCompile, serverCompiler } from "../../src/shell/compile";
import { inShell } from "../../src/shell/bridge";
import { useDocumentTemplate } from "./helpers";

beforeAll(() => useDocumentTemplate());

type Invoke = (command: string, args?: Record<string, unknown>, options?: { withHeaders?: boolean }) => Promise<unknown>;
function fakeShell(invoke: Invoke) {
  const spy = vi.fn(invoke);
  window.__TARVEL_SHELL__ = Object.freeze({ invoke: spy });
  return spy;
}
function fakeFetch(reply: () => Promise<Response>) {
  const spy = vi.fn((_url: string, _init: RequestInit) => reply());
  vi.stubGlobal("fetch", spy);
  return spy;
}
afterEach(() => {
  delete window.__TARVEL_SHELL__;
  vi.unstubAllGlobals();
});

const files = new Map([
  ["media/b.png", new Uint8Array([0xff, 0x00])],
  ["media/a.bib", new TextEncoder().encode("@misc{x}")],
]);
const caught = (promise: Promise<unknown>): Promise<unknown> => promise.then(() => "resolved", (error: unknown) => error);

describe("compiling through the shell", () => {
  it("sends one request text and gives the PDF bytes and the SVG text unchanged", async () => {
    const pdf = new Uint8Array([0x25, 0x50, 0x44, 0x46, 0x00, 0xff]);
    const invoke = fakeShell(async (_command, args) =>
      JSON.parse(String(args?.request)).format === "pdf" ? pdf.slice().buffer : new TextEncoder().encode("<svg>π</svg>").buffer,
    );
    expect(inShell()).toBe(true);
    expect(await serverCompiler.compile("= A", files)).toEqual(pdf);
    expect(await serverCompiler.svg("$x$")).toBe("<svg>π</svg>");
    expect(invoke.mock.calls.map(([command]) => command)).toEqual(["compile_quorel", "compile_quorel"]);
    const [first, second] = invoke.mock.calls.map(([, args]) => args?.request);
    expect(first).toBe('{"source":"= A","format":"pdf","files":{"media/b.png":"/wA=","media/a.bib":"QG1pc2N7eH0="}}');
    expect(second).toBe('{"source":"$x$","format":"svg","files":{}}');
  });

  it("gives the warnings the reply's header lists beside the PDF, in either transport", async () => {
    const list = ["warning: unknown font family: georgia\n  at document.qrl:3:17", "warning: é"];
    const header = JSON.stringify(list).replace(/é/g, "\\u00e9");
    const invoke = fakeShell(async (_command, args, options?: { withHeaders?: boolean }) =>
      options?.withHeaders ? { result: new Uint8Array([0x25]).buffer, headers: new Headers({ "Tarvel-Warnings": header }) } : args,
    );
    expect(await serverCompiler.report("= A", new Map())).toEqual({ pdf: new Uint8Array([0x25]), warnings: list });
    expect(invoke.mock.calls[0][2]).toEqual({ withHeaders: true });
    // A shell that gives the result alone, a header that is not a list of texts: no warnings.
    fakeShell(async () => new Uint8Array([0x25]).buffer);
    expect(await serverCompiler.report("= A", new Map())).toEqual({ pdf: new Uint8Array([0x25]), warnings: [] });
    fakeShell(async () => ({ result: new ArrayBuffer(0), headers: new Headers({ "Tarvel-Warnings": "[1" }) }));
    expect((await serverCompiler.report("= A", new Map())).warnings).toEqual([]);
    delete window.__TARVEL_SHELL__;
    fakeFetch(async () => new Response(new Uint8Array([7]), { status: 200, headers: { "Tarvel-Warnings": header } }));
    expect(await serverCompiler.report("= A", new Map())).toEqual({ pdf: new Uint8Array([7]), warnings: list });
  });

  it("turns the command's error text into a CompileError with exactly that message", async () => {
    const text = "error: unknown variable: Foo\n  ┌─ main.qrl:3:2\n  = hint: check the name";
    fakeShell(() => Promise.reject(text));
    const error = await caught(serverCompiler.compile("#Foo", new Map()));
    expect(error).toBeInstanceOf(CompileError);
    expect((error as Error).message).toBe(text);
  });

  it("rejects at once with the abort reason while the command runs, and drops its later result", async () => {
    let finish: (value: ArrayBuffer) => void = () => {};
    fakeShell(() => new Promise((resolve) => (finish = resolve)));
    const controller = new AbortController();
    const pending = caught(serverCompiler.compile("a", new Map(), controller.signal));
    const reason = new DOMException("superseded", "AbortError");
    controller.abort(reason);
    expect(await pending).toBe(reason);
    finish(new ArrayBuffer(1));
  });

  it("never sends a request whose signal has already fired", async () => {
    const invoke = fakeShell(async () => new ArrayBuffer(0));
    const controller = new AbortController();
    controller.abort("gone");
    expect(await caught(serverCompiler.compile("a", new Map(), controller.signal))).toBe("gone");
    expect(invoke).not.toHaveBeenCalled();
  });
});

describe("compiling over HTTP outside the shell", () => {
  it("posts the request JSON to /api/quorel and returns a successful reply", async () => {
    const fetch = fakeFetch(async () => new Response(new Uint8Array([1, 2, 3]), { status: 200 }));
    expect(inShell()).toBe(false);
    expect(await serverCompiler.compile("a", files)).toEqual(new Uint8Array([1, 2, 3]));
    const [url, init] = fetch.mock.calls[0];
    expect([url, init.method, (init.headers as Record<string, string>)["Content-Type"]]).toEqual(["/api/quorel", "POST", "application/json"]);
    expect(JSON.parse(String(init.body))).toEqual({ source: "a", format: "pdf", files: { "media/b.png": "/wA=", "media/a.bib": "QG1pc2N7eH0=" } });
  });

  it.each([
    [() => new Response("Internal Server Error", { status: 500 }), "The Quorel compiler answered 500."],
    [() => new Response('{"detail": "x"}', { status: 400 }), "The Quorel compiler answered 400."],
    [() => new Response('{"error": "The document is empty."}', { status: 422 }), "The document is empty."],
  ])("reads a failed reply's error", async (reply, message) => {
    fakeFetch(async () => reply());
    expect(await caught(requestCompile("a", new Map(), "pdf"))).toEqual(new CompileError(message));
  });

  it("says when the server cannot be reached, and passes an abort through unchanged", async () => {
    fakeFetch(() => Promise.reject(new TypeError("Failed to fetch")));
    expect(await caught(serverCompiler.svg("a"))).toEqual(new CompileError("The Quorel compiler of the server could not be reached."));
    const controller = new AbortController();
    const abort = new DOMException("aborted", "AbortError");
    fakeFetch(() => {
      controller.abort(abort);
      return Promise.reject(abort);
    });
    expect(await caught(serverCompiler.compile("a", new Map(), controller.signal))).toBe(abort);
  });
});

describe("compiling the document", () => {
  const output = (): OutputSection => activeTemplate().output as OutputSection;

  it("goes through the look's compiler, and fails plainly without one", async () => {
    const compiler = output().compiler;
    const compile = vi.fn(async () => new Uint8Array([7]));
    output().compiler = { compile };
    try {
      expect(await compilePdf("src", files)).toEqual(new Uint8Array([7]));
      expect(compile).toHaveBeenCalledWith("src", files, undefined);
      delete output().compiler;
      expect(await caught(compilePdf("src", files))).toEqual(new CompileError('The template "document" cannot make a PDF.'));
    } finally {
      output().compiler = compiler;
    }
  });

  it("aborts the request in flight when a new one starts and does not resend an unchanged source", async () => {
    const sent: { source: string; signal: AbortSignal; resolve: (pdf: Uint8Array) => void }[] = [];
    const latest = new LatestCompile(
      (source, _files, signal) => new Promise<Uint8Array>((resolve) => sent.push({ source, signal, resolve })),
    );
    const first = caught(latest.compile("one", files));
    const second = latest.compile("two", files);
    expect(sent.map((s) => [s.source, s.signal.aborted])).toEqual([
      ["one", true],
      ["two", false],
    ]);
    sent[0].resolve(new Uint8Array([1]));
    expect(await first).toBeInstanceOf(DOMException);
    sent[1].resolve(new Uint8Array([2]));
    expect(await second).toEqual(new Uint8Array([2]));
    expect(await latest.compile("two", files)).toBeNull();
    expect(sent).toHaveLength(2);
    latest.forget();
    const again = latest.compile("two", files);
    expect(sent).toHaveLength(3);
    sent[2].resolve(new Uint8Array([3]));
    expect(await again).toEqual(new Uint8Array([3]));
  });
});
