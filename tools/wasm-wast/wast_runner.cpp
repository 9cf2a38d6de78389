/*
 * Runs the commands of a converted script one by one against a single store and linker. A module
 * command compiles a binary from the script's folder, instantiates it and appends it to a list,
 * where later commands find it by name or as the latest entry. Actions turn JSON arguments into
 * engine values and make the call; results are then compared by bits or NaN pattern, and trap
 * messages by prefix. Commands must run in script order, since calls can change instance state and
 * registered instances can serve later imports. With validate_only set, nothing is instantiated.
 */
#include "wast_runner.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "wasm/module.hpp"
#include "wasm/runtime.hpp"
#include "wast_host.hpp"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// The suite writes a value as its type and its bits in decimal.
uint64_t parse_u64(const std::string& s) {
    // Floats arrive as bits too: "1065353216" is 0x3f800000, the f32 1.0. Text without leading
    // digits, such as "", gives 0.
    return std::strtoull(s.c_str(), nullptr, 10);
}

struct Expected {
    json spec;
};

class Runner {
  public:
    Runner(const Options& o, fs::path dir) : o_(o), dir_(std::move(dir)) {
        // Nothing is linked when only validating, so the host module is left out then.
        if (!o_.validate_only) wasm_tools::define_spectest(store_, linker_);
    }

    // The order of the tests matters: the module and invalid-module commands stand before the
    // validate_only branch because they are still checked in that mode, while everything after it
    // needs execution.
    void command(const json& c) {
        std::string type = c.value("type", "");
        int line = c.value("line", 0);
        if (type == "module") {
            module(c, line);
        } else if (type == "assert_invalid" || type == "assert_malformed") {
            if (c.value("module_type", "binary") == "text") {
                skip(line, type, "a module in the text format, which the engine does not read");
                return;
            }
            expect_invalid(c, line, type);
        } else if (type == "assert_unlinkable" || type == "assert_uninstantiable") {
            // Tested ahead of validate_only because the module must compile even when it is not
            // going to be instantiated.
            expect_failed_instantiation(c, line, type);
        } else if (o_.validate_only) {
            // Execution commands are not counted here.
        } else if (type == "register") {
            // Without a name this picks the latest module. A slot whose module failed has no
            // instance and is reported as a failure here.
            InstanceSlot* inst = find_instance(c.value("name", ""));
            if (!inst || !inst->instance) {
                failure(line, type, "an instance to register", "none");
                return;
            }
            // The linker is the one passed to every later instantiate call, which is how later
            // modules can import from this instance under the "as" name.
            linker_.define_instance(c.value("as", ""), *inst->instance);
            ++passed_;
        } else if (type == "action") {
            // Only the absence of an error counts; the results of a bare action are dropped.
            auto r = act(c["action"]);
            if (!r)
                failure(line, type, "no trap", "trap: " + r.error());
            else
                ++passed_;
        } else if (type == "assert_return") {
            assert_return(c, line);
        } else if (type == "assert_trap" || type == "assert_exhaustion") {
            // The engine's message may be longer than the suite's: "out of bounds" accepts "out of
            // bounds memory access". Lookup errors from act, such as "no function f", arrive in
            // the same string and go through the same comparison.
            auto r = act(c["action"]);
            std::string wanted = c.value("text", "");
            if (r)
                failure(line, type, "a trap \"" + wanted + "\"", "results " + show(*r));
            else if (!r.error().starts_with(wanted))
                failure(line, type, "a trap \"" + wanted + "\"", "trap \"" + r.error() + "\"");
            else
                ++passed_;
        } else {
            skip(line, type, "a command this runner does not know");
        }
    }

    int finish() const {
        std::printf("wasm-wast: %d passed, %d failed, %d skipped\n", passed_, failed_, skipped_);
        return failed_ == 0 ? 0 : 1;
    }

  private:
    // One entry per module command that gets as far as execution or fails to compile. An empty
    // optional marks a module that has no usable instance.
    struct InstanceSlot {
        std::string name;
        std::optional<wasm::Instance> instance;
    };

    // File errors and compile errors come back through the same string; the path is built from the
    // script's folder and the command's filename.
    std::expected<wasm::Module, std::string> load(const json& c) {
        fs::path path = dir_ / c.value("filename", "");
        std::ifstream in(path, std::ios::binary);
        if (!in) return std::unexpected("cannot read " + path.string());
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
        return wasm::Module::compile(bytes);
    }

    // An empty name means the latest slot, even if that one has no instance. The search runs
    // backwards so that the newest of several modules with the same name wins. The pointer is good
    // only until the next push_back, which may move the slots.
    InstanceSlot* find_instance(const std::string& name) {
        if (name.empty()) return instances_.empty() ? nullptr : &instances_.back();
        for (auto it = instances_.rbegin(); it != instances_.rend(); ++it)
            if (it->name == name) return &*it;
        return nullptr;
    }

    void module(const json& c, int line) {
        auto m = load(c);
        if (!m) {
            failure(line, "module", "a valid module", "error: " + m.error());
            // The empty slot becomes the latest one, so unnamed commands that follow report "no
            // instance" instead of silently running against the module before it.
            instances_.push_back({c.value("name", ""), std::nullopt});
            return;
        }
        if (o_.validate_only) {
            ++passed_;
            return;
        }
        auto inst = wasm::instantiate(store_, linker_, *m);
        // Pushed before the result is looked at, so a failed instantiation also leaves an empty
        // slot as the latest.
        instances_.push_back({c.value("name", ""), std::nullopt});
        if (!inst) {
            failure(line, "module", "an instance", "error: " + inst.error());
            return;
        }
        instances_.back().instance = *inst;
        ++passed_;
    }

    void expect_invalid(const json& c, int line, const std::string& type) {
        auto m = load(c);
        std::string wanted = c.value("text", "");
        if (!m) {
            ++passed_;
            if (o_.verbose)
                std::printf("%s:%d: %s: ok: ours \"%s\", the suite's \"%s\"\n", o_.file.c_str(),
                            line, type.c_str(), m.error().c_str(), wanted.c_str());
        } else {
            failure(line, type, "an error (\"" + wanted + "\")", "a valid module");
        }
    }

    // The module has to compile and then fail on instantiation with a message that starts with the
    // suite's text. No slot is added, so unnamed commands afterwards still address the module
    // before this one.
    void expect_failed_instantiation(const json& c, int line, const std::string& type) {
        auto m = load(c);
        if (!m) {
            failure(line, type, "a valid module", "error: " + m.error());
            return;
        }
        if (o_.validate_only) {
            ++passed_;
            return;
        }
        std::string wanted = c.value("text", "");
        auto inst = wasm::instantiate(store_, linker_, *m);
        if (inst)
            failure(line, type, "\"" + wanted + "\"", "an instance");
        else if (!inst.error().starts_with(wanted))
            failure(line, type, "\"" + wanted + "\"", "\"" + inst.error() + "\"");
        else
            ++passed_;
    }

    // Converts a JSON value to an engine value, or gives nullopt for a type it does not know. It
    // serves both the arguments in act and the bit comparison at the end of matches.
    static std::optional<wasm::Value> value(const json& v) {
        using wasm::ValType;
        std::string type = v.value("type", "");
        if (type == "v128") {
            std::string lane = v.value("lane_type", "i32");
            // The lane width in bits; i64, f64 and any other name take 64.
            int bits = lane == "i8"                       ? 8
                       : lane == "i16"                    ? 16
                       : (lane == "i32" || lane == "f32") ? 32
                                                          : 64;
            uint8_t bytes[16] = {};
            int i = 0;
            for (const json& l : v["value"]) {
                uint64_t x = parse_u64(l.get<std::string>());
                // Copies the low bytes of x to the lane's place, which relies on a little-endian
                // host. Lane 3 of i16 starts at byte 3 * 16 / 8 = 6 and takes 2 bytes.
                std::memcpy(bytes + i * bits / 8, &x, size_t(bits / 8));
                ++i;
            }
            wasm::Value r{ValType::V128, 0, 0};
            // Bytes 0 to 7 go to `bits` and 8 to 15 to `high`, so lane 0 sits in the lowest bits.
            // matches takes the value apart in the same order.
            std::memcpy(&r.bits, bytes, 8);
            std::memcpy(&r.high, bytes + 8, 8);
            return r;
        }
        // An absent or non-string value becomes "", which the number branches read as 0.
        std::string text =
            v.contains("value") && v["value"].is_string() ? v["value"].get<std::string>() : "";
        if (type == "i32") return wasm::Value::i32(uint32_t(parse_u64(text)));
        if (type == "i64") return wasm::Value::i64(parse_u64(text));
        // Built from raw bits and not from a float, so that NaN payloads survive.
        if (type == "f32") return wasm::Value::f32_bits(uint32_t(parse_u64(text)));
        if (type == "f64") return wasm::Value::f64_bits(parse_u64(text));
        // References are stored one higher so that 0 is free to mean null: "0" becomes 1 and
        // "null" becomes 0. show subtracts the one again.
        if (type == "externref")
            return wasm::Value::externref(text == "null" ? 0 : parse_u64(text) + 1);
        // A funcref argument is null whatever its text says.
        if (type == "funcref") return wasm::Value::null(ValType::FuncRef);
        return std::nullopt;
    }

    static std::string show(const wasm::Value& v) {
        std::string t(wasm::name(v.type));
        switch (v.type) {
            case wasm::ValType::I32:
            case wasm::ValType::I64:
                return t + ":" + std::to_string(v.bits);
            // Floats are shown as hexadecimal bits, which keeps NaN patterns and the sign of zero
            // visible: 1.0 as f32 is 0x3f800000.
            case wasm::ValType::F32:
            case wasm::ValType::F64: {
                char buf[32];
                std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(v.bits));
                return t + ":" + buf;
            }
            // The high half is printed first, so lane 0 is at the right end of the digits.
            case wasm::ValType::V128: {
                char buf[48];
                std::snprintf(buf, sizeof buf, "0x%016llx%016llx",
                              static_cast<unsigned long long>(v.high),
                              static_cast<unsigned long long>(v.bits));
                return t + ":" + buf;
            }
            case wasm::ValType::FuncRef:
                return v.bits ? t + ":func" : t + ":null";
            case wasm::ValType::ExternRef:
                return v.bits ? t + ":" + std::to_string(v.bits - 1) : t + ":null";
        }
        return t;
    }
    static std::string show(const std::vector<wasm::Value>& vs) {
        std::string s = "(";
        for (size_t i = 0; i < vs.size(); ++i) s += (i ? " " : "") + show(vs[i]);
        return s + ")";
    }

    // Tells whether a result meets an expectation, which may be exact bits, a NaN pattern or, for
    // references, merely "not null". The types must agree by name first.
    static bool matches(const wasm::Value& got, const json& want) {
        std::string type = want.value("type", "");
        if (type != wasm::name(got.type)) return false;
        std::string text = want.contains("value") && want["value"].is_string()
                               ? want["value"].get<std::string>()
                               : "";
        if (type == "f32" || type == "f64") {
            bool is32 = type == "f32";
            // `exp` is the exponent field and `quiet` the top bit of the fraction. `magnitude`
            // drops the sign, so NaNs of either sign are accepted.
            uint64_t exp = is32 ? 0x7f800000u : 0x7ff0000000000000ull;
            uint64_t quiet = is32 ? 0x00400000u : 0x0008000000000000ull;
            uint64_t magnitude = got.bits & (is32 ? 0x7fffffffu : 0x7fffffffffffffffull);
            // Canonical allows no other fraction bit: 0xffc00000 passes as f32 and 0x7fc00001 does
            // not. Arithmetic needs only the quiet bit, so 0x7fc00001 passes and 0x7fa00000 fails.
            // Ordinary numbers go on to the bit comparison at the end, where 0.0 and -0.0 differ.
            if (text == "nan:canonical") return magnitude == (exp | quiet);
            if (text == "nan:arithmetic") return (magnitude & (exp | quiet)) == (exp | quiet);
        }
        // Without text any non-null function will do; with text only null or non-null is checked,
        // not which function it is.
        if (type == "funcref")
            return text.empty() ? got.bits != 0 : (text == "null") == (got.bits == 0);
        if (type == "externref" && text.empty()) return got.bits != 0;
        if (type == "v128") {
            // Lanes of floats may be NaN patterns; others compare by bits.
            std::string lane = want.value("lane_type", "i32");
            int bits = lane == "i8"                       ? 8
                       : lane == "i16"                    ? 16
                       : (lane == "i32" || lane == "f32") ? 32
                                                          : 64;
            uint8_t bytes[16];
            std::memcpy(bytes, &got.bits, 8);
            std::memcpy(bytes + 8, &got.high, 8);
            int i = 0;
            for (const json& l : want["value"]) {
                std::string s = l.get<std::string>();
                // Cleared for each lane, because the copy fills only the lane's own bytes and the
                // comparison looks at all 64 bits.
                uint64_t g = 0;
                std::memcpy(&g, bytes + i * bits / 8, size_t(bits / 8));
                ++i;
                if (s.starts_with("nan:")) {
                    // A NaN lane is wrapped as a scalar of the lane's type and sent through
                    // matches again, so both cases share the same masks.
                    json one = {{"type", lane}, {"value", s}};
                    if (!matches(
                            wasm::Value{lane == "f32" ? wasm::ValType::F32 : wasm::ValType::F64, g,
                                        0},
                            one))
                        return false;
                } else if (g != parse_u64(s)) {
                    return false;
                }
            }
            return true;
        }
        // What is left is compared by bits: integers, floats without a pattern and externrefs with
        // a value. A type unknown to value never matches.
        auto v = value(want);
        return v && v->bits == got.bits && v->high == got.high;
    }

    // Performs an invocation or a global read. The error string holds either the trap's text or a
    // lookup failure, and callers do not tell the two apart.
    std::expected<std::vector<wasm::Value>, std::string> act(const json& a) {
        InstanceSlot* slot = find_instance(a.value("module", ""));
        if (!slot || !slot->instance) return std::unexpected(std::string("no instance"));
        std::string field = a.value("field", "");
        if (a.value("type", "") == "get") {
            auto g = slot->instance->global(field);
            if (!g) return std::unexpected("no global " + field);
            // A global read is returned as a single result, so that assert_return can compare it
            // like a call's results.
            return std::vector<wasm::Value>{g->get()};
        }
        auto f = slot->instance->func(field);
        if (!f) return std::unexpected("no function " + field);
        std::vector<wasm::Value> args;
        for (const json& v : a.value("args", json::array())) {
            auto x = value(v);
            if (!x) return std::unexpected("an argument of an unknown type");
            args.push_back(*x);
        }
        auto r = f->call(store_, args);
        if (!r) return std::unexpected(r.error().text);
        return *r;
    }

    void assert_return(const json& c, int line) {
        auto r = act(c["action"]);
        json expected = c.value("expected", json::array());
        if (!r) {
            failure(line, "assert_return", "results", "trap: " + r.error());
            return;
        }
        // The counts are compared first, so that the loop never indexes past `expected`; it stops
        // at the first result that differs.
        bool ok = r->size() == expected.size();
        for (size_t i = 0; ok && i < r->size(); ++i) ok = matches((*r)[i], expected[i]);
        if (ok)
            ++passed_;
        else
            failure(line, "assert_return", expected.dump(), show(*r));
    }

    void failure(int line, const std::string& type, const std::string& expected,
                 const std::string& got) {
        ++failed_;
        std::printf("%s:%d: %s: expected %s, got %s\n", o_.file.c_str(), line, type.c_str(),
                    expected.c_str(), got.c_str());
    }

    void skip(int line, const std::string& type, const std::string& reason) {
        ++skipped_;
        std::printf("%s:%d: %s: skipped: %s\n", o_.file.c_str(), line, type.c_str(),
                    reason.c_str());
    }

    const Options& o_;
    fs::path dir_;
    // Declared before the linker and the instances, so it is destroyed after both of them.
    wasm::Store store_;
    wasm::Linker linker_;
    std::vector<InstanceSlot> instances_;
    int passed_ = 0, failed_ = 0, skipped_ = 0;
};

}  // namespace

// The runner lives only for this call, so each script starts with a fresh store, no registered
// instances and counts of zero.
int run_commands(const Options& o, const fs::path& dir, const json& commands) {
    Runner runner(o, dir);
    for (const json& c : commands) runner.command(c);
    return runner.finish();
}
