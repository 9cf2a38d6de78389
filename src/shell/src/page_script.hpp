/*
 * Holds the JavaScript that gives a page its way to the shell: invoke posts a command to the
 * application's own origin with fetch, and the answer's status and content type decide whether the
 * promise resolves with JSON, resolves with bytes or rejects.
 */
#pragma once
// The shell's page script: set before any script of the page runs, it gives
// the page its flag and `invoke` (see the bridge in shell.cpp).

namespace tarvel::shell {

// The command name goes through encodeURIComponent because it can hold ':' and '|', and
// parse_bridge_request decodes it again. The object is frozen and its property fixed, so page code
// cannot swap invoke; the first line makes a second run do nothing, where defineProperty would
// throw.
inline constexpr const char* kPageScript = R"JS((() => {
  if (window.__TARVEL_SHELL__) return;
  const base = "tarvel://localhost/ipc/";
  // invoke(command, args, options): args is one JSON record, or raw bytes
  // (ArrayBuffer, typed array or Blob) sent as the body; options.headers are
  // sent as they are. Resolves with the JSON result or, for a byte reply, an
  // ArrayBuffer (with options.withHeaders, { result, headers } where headers
  // are the reply's); rejects with the error text.
  async function invoke(command, args = {}, options = {}) {
    const headers = new Headers((options && options.headers) || {});
    let body;
    if (args instanceof ArrayBuffer || ArrayBuffer.isView(args) || args instanceof Blob) {
      body = args;
      headers.set("Content-Type", "application/octet-stream");
    } else {
      body = JSON.stringify(args === undefined ? {} : args);
      headers.set("Content-Type", "application/json");
    }
    const response = await fetch(base + encodeURIComponent(command), { method: "POST", body, headers });
    if (!response.ok) throw await response.text();
    const type = response.headers.get("Content-Type") || "";
    const result = await (type.startsWith("application/json") ? response.json() : response.arrayBuffer());
    return options && options.withHeaders ? { result, headers: response.headers } : result;
  }
  Object.defineProperty(window, "__TARVEL_SHELL__", {
    value: Object.freeze({ invoke }),
    enumerable: false, configurable: false, writable: false,
  });
})();)JS";

}  // namespace tarvel::shell
