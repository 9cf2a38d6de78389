// WebAssembly engine benchmark (medians of 5 runs, ratios printed):
// - compiling a large module (bench/wasm/make_large.py's C built by clang for
//   wasm32; the target wasm-bench-module builds it) against wabt's
//   wasm-validate on the same file: at most 3 times its time;
// - SHA-256 and an LZ77-style compression of 4 MiB (bench/wasm/kernels.c)
//   interpreted against the same C built natively: at most 30 times.
//   wasm-bench [LARGE.wasm]
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "kernels.h"
#include "sample.hpp"
#include "wasm/module.hpp"
#include "wasm/runtime.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

template <class F>
double median_seconds(F&& f) {
  std::vector<double> times;
  for (int i = 0; i < 5; ++i) {
    auto start = Clock::now();
    f();
    times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[2];
}

bool run_quietly(const char* program, const char* arg) {
  pid_t pid = fork();
  if (pid == 0) {
    if (!freopen("/dev/null", "w", stdout)) _exit(127);
    execlp(program, program, arg, static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

Bytes read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Returns whether the ratio was within bounds (or the module is missing).
bool bench_compile(const char* path) {
  Bytes bytes = read_file(path);
  if (bytes.empty()) {
    std::printf("compile: skipped, cannot read %s (build the target wasm-bench-module)\n", path);
    return true;
  }
  auto check = wasm::Module::compile(bytes);
  if (!check) {
    std::printf("compile: %s: %s\n", path, check.error().c_str());
    return false;
  }
  if (!run_quietly("wasm-validate", path)) {
    std::printf("compile: wasm-validate fails on %s\n", path);
    return false;
  }
  double ours = median_seconds([&] {
    if (!wasm::Module::compile(bytes)) std::abort();
  });
  // wasm-validate reads the file itself; our side is given the bytes.
  double wabt = median_seconds([&] { run_quietly("wasm-validate", path); });
  double ratio = ours / wabt;
  std::printf("compile %zu bytes (%u functions): %.1f ms; wasm-validate: %.1f ms; ratio %.2f (at most 3)\n",
              bytes.size(), check->func_count(), ours * 1e3, wabt * 1e3, ratio);
  return ratio <= 3;
}

bool bench_kernels() {
  Bytes data = wasm_bench::sample(KERNEL_CAPACITY);
  uint32_t len = uint32_t(data.size());
  std::memcpy(kernel_input(), data.data(), data.size());

  auto m = wasm::Module::compile(read_file(WASM_BENCH_KERNELS));
  if (!m) {
    std::printf("kernels: %s\n", m.error().c_str());
    return false;
  }
  wasm::Store store;
  auto inst = wasm::instantiate(store, wasm::Linker(), *m);
  if (!inst) {
    std::printf("kernels: %s\n", inst.error().c_str());
    return false;
  }
  auto address = [&](const char* f) { return inst->func(f)->call(store, {})->at(0).as_i32(); };
  wasm::Memory memory = *inst->memory("memory");
  memory.write(address("kernel_input"), data);
  std::vector<wasm::Value> args = {wasm::Value::i32(len)};
  wasm::Func sha = *inst->func("kernel_sha256"), lz = *inst->func("kernel_lz77");

  bool ok = true;
  {
    double native = median_seconds([&] { kernel_sha256(len); });
    double interp = median_seconds([&] {
      if (!sha.call(store, args)) std::abort();
    });
    Bytes digest(32);
    memory.read(address("kernel_digest"), digest);
    bool same = std::memcmp(digest.data(), kernel_digest(), 32) == 0;
    std::printf("sha256 of %u bytes: native %.1f ms; interpreted %.1f ms; ratio %.1f (at most 30)%s\n", len,
                native * 1e3, interp * 1e3, interp / native, same ? "" : "; DIFFERENT RESULTS");
    ok = ok && same && interp / native <= 30;
  }
  {
    uint32_t native_len = 0, interp_len = 0;
    double native = median_seconds([&] { native_len = kernel_lz77(len); });
    double interp = median_seconds([&] {
      auto r = lz.call(store, args);
      if (!r) std::abort();
      interp_len = r->at(0).as_i32();
    });
    Bytes out(interp_len);
    memory.read(address("kernel_output"), out);
    bool same = native_len == interp_len && std::memcmp(out.data(), kernel_output(), native_len) == 0;
    std::printf("lz77 of %u bytes (to %u): native %.1f ms; interpreted %.1f ms; ratio %.1f (at most 30)%s\n", len,
                native_len, native * 1e3, interp * 1e3, interp / native, same ? "" : "; DIFFERENT RESULTS");
    ok = ok && same && interp / native <= 30;
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  bool ok = bench_compile(argc > 1 ? argv[1] : WASM_BENCH_LARGE_MODULE);
  ok = bench_kernels() && ok;
  return ok ? 0 : 1;
}
