// wasm-run --validate FILE.wasm: decodes and validates a module; prints
// "valid", or "error: TEXT" and exits 1.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "wasm/module.hpp"

namespace {
int usage() {
  std::fprintf(stderr, "usage: wasm-run --validate FILE.wasm\n");
  return 2;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || std::strcmp(argv[1], "--validate") != 0) return usage();
  std::ifstream in(argv[2], std::ios::binary);
  if (!in) {
    std::printf("error: cannot read %s\n", argv[2]);
    return 1;
  }
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto module = wasm::Module::compile(bytes);
  if (!module) {
    std::printf("error: %s\n", module.error().c_str());
    return 1;
  }
  std::printf("valid\n");
  return 0;
}
