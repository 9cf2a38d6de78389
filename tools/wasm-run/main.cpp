// wasm-run --validate FILE.wasm: decodes and validates a module; prints
// "valid", or "error: TEXT" and exits 1.
// wasm-run FILE.wasm EXPORT [TYPE:VALUE...]: instantiates the module (with
// the conformance suite's `spectest` module to import from) and calls the
// export; prints each result as TYPE:VALUE (integers in unsigned decimal,
// floats as their bits in hexadecimal, a v128 as its 16 bytes in memory
// order, 32 hexadecimal digits), or "trap: TEXT" and exits 1.
// Arguments are i32:N, i64:N (decimal, signed or not), f32:X or f64:X (a
// decimal number, or 0x and the bits) and v128:HEX (32 digits, as printed).
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../wasm-wast/wast_host.hpp"
#include "wasm/module.hpp"
#include "wasm/runtime.hpp"

namespace {

// Exit code 2 stands for a bad command line, here and for an argument that does not parse;
// failures to load, link or run give 1.
int usage() {
    std::fprintf(
        stderr,
        "usage: wasm-run --validate FILE.wasm\n       wasm-run FILE.wasm EXPORT [TYPE:VALUE...]\n");
    return 2;
}

// Splits at the first colon. An empty result means there is no colon, the type is unknown or the
// text does not fit the type.
std::optional<wasm::Value> parse_value(const std::string& arg) {
    auto colon = arg.find(':');
    if (colon == std::string::npos) return std::nullopt;
    std::string type = arg.substr(0, colon), text = arg.substr(colon + 1);
    const char* s = text.c_str();
    char* end = nullptr;
    bool hex = text.starts_with("0x");
    if (type == "i32" || type == "i64") {
        // Negative text goes through the signed parser and the cast keeps its two's complement
        // bits, so i32:-1 becomes 4294967295 after the cut to 32 bits. Other text uses the
        // unsigned parser to reach the upper half of the i64 range. Base 0 also accepts a 0x
        // prefix.
        uint64_t v =
            text.starts_with("-") ? uint64_t(std::strtoll(s, &end, 0)) : std::strtoull(s, &end, 0);
        // end stops at the first character not consumed, so "12x" is refused.
        if (*end) return std::nullopt;
        return type == "i32" ? wasm::Value::i32(uint32_t(v)) : wasm::Value::i64(v);
    }
    if (type == "f32") {
        // The 0x form gives the bits, not the number, and must be caught before strtof, which
        // would read 0x3f800000 as 1065353216 instead of as the bits of 1.0.
        if (hex) return wasm::Value::f32_bits(uint32_t(std::strtoull(s, &end, 16)));
        float f = std::strtof(s, &end);
        return *end ? std::nullopt : std::optional(wasm::Value::f32(f));
    }
    if (type == "f64") {
        if (hex) return wasm::Value::f64_bits(std::strtoull(s, &end, 16));
        double d = std::strtod(s, &end);
        return *end ? std::nullopt : std::optional(wasm::Value::f64(d));
    }
    if (type == "v128") {
        if (text.size() != 32) return std::nullopt;
        uint8_t bytes[16];
        for (int i = 0; i < 16; ++i) {
            char pair[3] = {text[2 * i], text[2 * i + 1], 0};
            bytes[i] = uint8_t(std::strtoul(pair, &end, 16));
            // strtoul skips leading spaces and accepts a sign, so " a" or "+a" would pass the end
            // test alone; checking the first character refuses them.
            if (*end || !std::isxdigit(uint8_t(pair[0]))) return std::nullopt;
        }
        wasm::Value v{wasm::ValType::V128, 0, 0};
        // The first 8 bytes fill bits and the last 8 fill high. show copies them back in the same
        // order, so a printed v128 can be passed in again.
        std::memcpy(&v.bits, bytes, 8);
        std::memcpy(&v.high, bytes + 8, 8);
        return v;
    }
    return std::nullopt;
}

std::string show(const wasm::Value& v) {
    char buf[64];
    switch (v.type) {
        case wasm::ValType::I32:
        case wasm::ValType::I64:
            // Integers print from the full 64-bit field, so an i32 relies on its upper half being
            // zero.
            std::snprintf(buf, sizeof buf, "%" PRIu64, v.bits);
            break;
        case wasm::ValType::F32:
        case wasm::ValType::F64:
            std::snprintf(buf, sizeof buf, "0x%" PRIx64, v.bits);
            break;
        case wasm::ValType::V128: {
            uint8_t bytes[16];
            std::memcpy(bytes, &v.bits, 8);
            std::memcpy(bytes + 8, &v.high, 8);
            // Each write is two digits and a terminator that the next write replaces; the last one
            // ends the string at 32 characters.
            for (int i = 0; i < 16; ++i) std::snprintf(buf + 2 * i, 3, "%02x", bytes[i]);
            break;
        }
        default:
            std::snprintf(buf, sizeof buf, "%s", v.bits ? "ref" : "null");
            break;
    }
    return std::string(wasm::name(v.type)) + ":" + buf;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    bool validate = std::strcmp(argv[1], "--validate") == 0;
    if (validate && argc != 3) return usage();
    const char* path = validate ? argv[2] : argv[1];
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::printf("error: cannot read %s\n", path);
        return 1;
    }
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    auto module = wasm::Module::compile(bytes);
    if (!module) {
        std::printf("error: %s\n", module.error().c_str());
        return 1;
    }
    // Validation ends here, before instantiation, so a module passes without its imports being
    // resolved.
    if (validate) {
        std::printf("valid\n");
        return 0;
    }
    // Arguments are parsed before the store exists, so a malformed one stops the run before the
    // module is instantiated.
    std::vector<wasm::Value> args;
    for (int i = 3; i < argc; ++i) {
        auto v = parse_value(argv[i]);
        if (!v) {
            std::fprintf(stderr, "wasm-run: not a TYPE:VALUE argument: %s\n", argv[i]);
            return 2;
        }
        args.push_back(*v);
    }
    wasm::Store store;
    wasm::Linker linker;
    // Must come before instantiate, which looks up the module's imports in the linker.
    wasm_tools::define_spectest(store, linker);
    auto instance = wasm::instantiate(store, linker, *module);
    if (!instance) {
        std::printf("error: %s\n", instance.error().c_str());
        return 1;
    }
    auto func = instance->func(argv[2]);
    if (!func) {
        std::printf("error: no exported function \"%s\"\n", argv[2]);
        return 1;
    }
    auto results = func->call(store, args);
    if (!results) {
        std::printf("trap: %s\n", results.error().text.c_str());
        return 1;
    }
    // A function without results prints nothing and still exits 0.
    for (const wasm::Value& v : *results) std::printf("%s\n", show(v).c_str());
    return 0;
}
