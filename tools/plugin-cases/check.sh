#!/usr/bin/env bash
# Plugins end to end: loading, calls, imports and transitions in documents
# that compile, and each error of loading, calling and the call protocol with
# its place. The test plugins are built with the library's tests.
set -euo pipefail
compile="$1"
plugins="$2"
cases="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
cd "$cases"
fail() { echo "FAIL: $*" >&2; exit 1; }

files=()
for wasm in "$plugins"/*.wasm; do files+=(--file "media/$(basename "$wasm")=$wasm"); done

for name in plugin transition; do
  "$compile" "$name.qrl" -o "$out/$name.pdf" "${files[@]}" || fail "$name.qrl did not compile"
  qpdf --check "$out/$name.pdf" >/dev/null || fail "qpdf --check $name.pdf"
done
[ "$(pdftotext "$out/plugin.pdf" - | head -1)" = "Joined: plugins" ] || fail "plugin.pdf: $(pdftotext "$out/plugin.pdf" -)"
[ "$(pdftotext "$out/transition.pdf" - | head -1)" = "List: word more" ] ||
  fail "transition.pdf: $(pdftotext "$out/transition.pdf" -)"

# `expect NAME SOURCE MESSAGE LINE:COLUMN`: the source (after the line that
# loads the plugin of the documents as `p`) fails with one error there. A
# call's own errors stand at the call, a load's at its source, an argument's
# at the argument.
expect() {
  printf '#let p = plugin("media/concat.wasm")\n%s\n' "$2" >"$out/$1.qrl"
  if "$compile" --eval "$out/$1.qrl" "${files[@]}" >/dev/null 2>"$out/$1.err"; then
    fail "$1: no error"
  fi
  local want
  want="$(printf 'error: %s\n  at document.qrl:%s' "$3" "$4")"
  [ "$(cat "$out/$1.err")" = "$want" ] || fail "$1: $(cat "$out/$1.err") (wanted: $want)"
}
expect fail-bad '#p.fail(bytes("bad"))' 'plugin errored with: bad' 2:2
expect fail-utf8 '#p.fail(bytes((255, 254)))' \
  'plugin errored, but did not return a valid error message' 2:2
expect code-two '#p.code_two()' 'plugin did not respect the protocol' 2:2
expect trap '#p.trap()' 'plugin panicked: unreachable instruction executed' 2:2
expect out-of-bounds '#plugin("media/bounds.wasm").write_far(bytes("0123456789abcdef"))' \
  'plugin tried to write out of bounds: pointer 0xfff8 is out of bounds for write of length 16' 2:2
expect takes-two '#plugin("media/signatures.wasm").two(bytes("x"))' \
  'plugin function takes 2 arguments, but 1 was given' 2:2
expect takes-one '#p.add(bytes("x"), bytes("y"))' \
  'plugin function takes 1 argument, but 2 were given' 2:2
expect i64-parameter '#plugin("media/signatures.wasm").f()' \
  'plugin function `f` has a parameter that is not a 32-bit integer' 2:2
expect no-result '#plugin("media/signatures.wasm").g(bytes(""))' \
  'plugin function `g` does not return exactly one 32-bit integer' 2:2
expect string-argument '#p.concat("x", bytes("y"))' 'expected bytes, found string' 2:11
expect named-argument '#p.count(x: bytes("y"))' 'unexpected argument: x' 2:10
expect transition-named '#plugin.transition(p.add, bytes("w"), x: bytes("y"))' \
  'unexpected argument: x' 2:39
expect empty-bytes '#plugin(bytes(()))' \
  'failed to load WebAssembly module (magic header not detected (at offset 0))' 2:9
expect relaxed-simd '#plugin("media/relaxed.wasm")' \
  'failed to load WebAssembly module (relaxed SIMD is not supported (at offset 50))' 2:9
expect no-memory '#plugin("media/no-memory.wasm")' 'plugin does not export its memory' 2:9
expect memory-function '#plugin("media/memory-func.wasm")' 'plugin does not export its memory' 2:9
expect wasi '#plugin("media/wasi.wasm")' 'unknown import "wasi_snapshot_preview1" "fd_write"' 2:9
expect transition-native '#plugin.transition(calc.abs)' 'expected plugin function' 2:20
expect transition-fails '#plugin.transition(p.fail, bytes("no"))' 'plugin errored with: no' 2:2
expect transition-integer '#plugin.transition(1)' 'expected function, found integer' 2:20
echo ok
