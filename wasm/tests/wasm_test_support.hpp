#pragma once
// Helpers of the wasm tests: fixture files and modules written byte by byte.
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace wasm::testing {

using Bytes = std::vector<uint8_t>;

inline Bytes read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A fixture compiled from tests/wat/NAME.wat.
inline Bytes fixture(const std::string& name) {
    return read_file(std::string(WASM_FIXTURES) + "/" + name + ".wasm");
}

inline void leb(Bytes& out, uint64_t v) {
    do {
        uint8_t b = v & 0x7f;
        v >>= 7;
        out.push_back(v ? b | 0x80 : b);
    } while (v);
}

inline Bytes header() {
    return {0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00};
}

inline void section(Bytes& module, uint8_t id, const Bytes& content) {
    module.push_back(id);
    leb(module, content.size());
    module.insert(module.end(), content.begin(), content.end());
}

// A module of one function of type [] -> [] (or `type`), whose body (locals
// declarations and code, without the body's size) is given.
inline Bytes one_function(const Bytes& body, const Bytes& type = {0x60, 0x00, 0x00}) {
    Bytes m = header();
    Bytes types = {0x01};
    types.insert(types.end(), type.begin(), type.end());
    section(m, 1, types);
    section(m, 3, {0x01, 0x00});
    Bytes code = {0x01};
    leb(code, body.size());
    code.insert(code.end(), body.begin(), body.end());
    section(m, 10, code);
    return m;
}

}  // namespace wasm::testing
