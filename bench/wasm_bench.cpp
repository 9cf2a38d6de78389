// WebAssembly engine benchmark: decoding and validating a large module
// (bench/wasm/make_large.py's C built by clang for wasm32; the target
// wasm-bench-module builds it) against wabt's wasm-validate on the same file.
// Medians of 5 runs; the ratio must stay at or under 3.
//   wasm-bench [MODULE.wasm]
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "wasm/module.hpp"

namespace {

using Clock = std::chrono::steady_clock;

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
    freopen("/dev/null", "w", stdout);
    execlp(program, program, arg, static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  const char* path = argc > 1 ? argv[1] : WASM_BENCH_LARGE_MODULE;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "wasm-bench: cannot read %s (build the target wasm-bench-module)\n", path);
    return 2;
  }
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto check = wasm::Module::compile(bytes);
  if (!check) {
    std::fprintf(stderr, "wasm-bench: %s: %s\n", path, check.error().c_str());
    return 1;
  }
  if (!run_quietly("wasm-validate", path)) {
    std::fprintf(stderr, "wasm-bench: wasm-validate fails on %s\n", path);
    return 1;
  }
  double ours = median_seconds([&] {
    auto m = wasm::Module::compile(bytes);
    if (!m) std::abort();
  });
  // wasm-validate reads the file itself; our side is given the bytes, so the
  // comparison is generous to it by the time of one read.
  double wabt = median_seconds([&] { run_quietly("wasm-validate", path); });
  double ratio = ours / wabt;
  std::printf("compile %zu bytes (%u functions): %.1f ms; wasm-validate: %.1f ms; ratio %.2f (at most 3)\n",
              bytes.size(), check->func_count(), ours * 1e3, wabt * 1e3, ratio);
  return ratio <= 3 ? 0 : 1;
}
