#include <deque>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "absl/container/flat_hash_map.h"
#include "quorel/utils/internal_error.hpp"
#include "quorel/utils/interned_name.hpp"
#include "quorel/utils/no_destructor.hpp"

namespace quorel {

namespace {

// Names that neither pack nor are exceptions. The deque keeps each text at a
// fixed address, so the map can key on views of it and resolved names can
// point into it after the lock is gone.
struct RuntimeTable {
    std::shared_mutex lock;
    std::deque<std::string> texts;
    absl::flat_hash_map<std::string_view, uint64_t> values;
};

RuntimeTable& runtime_table() {
    static NoDestructor<RuntimeTable> table;
    return *table;
}

}  // namespace

namespace pico_detail {

void intern_constant_failed(std::string_view text) {
    std::string message = "failed to compile-time intern string \"";
    message += text;
    message += "\". ";
    message += text.size() > kMaxPacked
                   ? "the maximum auto-internible string length is 12"
                   : "can only auto-intern the chars 'a'-'z', '1'-'4', and '-'";
    message += ". you can add an exception to quorel-utils/src/pico to intern longer strings.";
    if (message.size() > 512) message.resize(512);
    throw InternalError(message);
}

}  // namespace pico_detail

InternedName InternedName::intern(std::string_view text) {
    if (uint64_t packed = pico_detail::try_pack(text)) return InternedName(packed);
    if (uint64_t exception = pico_detail::find_exception(text)) return InternedName(exception);
    RuntimeTable& table = runtime_table();
    // Lookup and insert under one write lock: racing interns of a new text agree.
    std::unique_lock guard(table.lock);
    if (auto it = table.values.find(text); it != table.values.end())
        return InternedName(it->second);
    uint64_t value = pico_detail::kFirstRuntime + table.texts.size();
    const std::string& stored = table.texts.emplace_back(text);
    table.values.emplace(std::string_view(stored), value);
    return InternedName(value);
}

ResolvedName InternedName::resolve_runtime(uint64_t value) {
    RuntimeTable& table = runtime_table();
    std::shared_lock guard(table.lock);
    uint64_t index = value - pico_detail::kFirstRuntime;
    if (index >= table.texts.size()) throw_internal_error("interned name was never handed out");
    return ResolvedName(table.texts[index]);
}

std::string InternedName::debug() const {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "\"";
    const ResolvedName text = resolve();  // a packed name's bytes live in it
    for (char ch : text.view()) {
        auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\0':
                out += "\\0";
                break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    out += "\\u{";
                    if (c >= 0x10) out += kHex[c >> 4];
                    out += kHex[c & 15];
                    out += "}";
                } else {
                    out += ch;
                }
        }
    }
    out += "\"";
    return out;
}

}  // namespace quorel
