#include "quorel/layout/errors.hpp"

namespace quorel {
namespace {

// "a", "a" and "b", "a", "b", and "c": each key in double quotes.
void append_quoted_list(std::string& out, std::span<const std::string_view> keys) {
    for (size_t i = 0; i < keys.size(); ++i) {
        if (i > 0) {
            if (keys.size() > 2) out += ',';
            out += ' ';
            if (i + 1 == keys.size()) out += "and ";
        }
        out += '"';
        out += keys[i];
        out += '"';
    }
}

}  // namespace

HintedTexts hinted_texts(std::string_view message, std::initializer_list<std::string_view> hints) {
    HintedTexts texts = HintedTexts::with_capacity(1 + hints.size());
    texts.push_back(SharedString(message));
    for (std::string_view hint : hints) texts.push_back(SharedString(hint));
    return texts;
}

std::optional<std::string> unexpected_keys_message(
    std::span<const std::string_view> left,
    std::optional<std::span<const std::string_view>> valid) {
    if (left.empty()) return std::nullopt;
    std::string out = left.size() == 1 ? "unexpected key " : "unexpected keys ";
    append_quoted_list(out, left);
    if (valid) {
        out += ", valid keys are ";
        append_quoted_list(out, *valid);
    }
    return out;
}

}  // namespace quorel
