#pragma once
// The kernels' input: text-like bytes from a small vocabulary (so that the
// compression finds matches), the same for a given size.
#include <cstdint>
#include <vector>

namespace wasm_bench {

inline std::vector<uint8_t> sample(size_t n) {
    static const char* words[] = {"the ",  "module ", "engine ", "of ", "a ",
                                  "page ", "and ",    "text ",   "12 ", "\n"};
    std::vector<uint8_t> out;
    out.reserve(n);
    uint32_t x = 164;
    while (out.size() < n) {
        x = x * 1103515245u + 12345u;
        for (const char* c = words[(x >> 16) % 10]; *c && out.size() < n; ++c)
            out.push_back(uint8_t(*c));
        if ((x >> 8) % 7 == 0 && out.size() < n) out.push_back(uint8_t(x >> 24));
    }
    return out;
}

}  // namespace wasm_bench
