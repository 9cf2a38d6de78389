#pragma once
// `accent`: a mark over or under a base, and the accent functions that
// callable accent symbols turn into.
#include <optional>
#include <span>
#include <string_view>
#include <tuple>

#include "quorel/foundations/cast.hpp"
#include "quorel/foundations/element.hpp"
#include "quorel/foundations/func.hpp"
#include "quorel/layout/rel.hpp"

namespace quorel {

// One character, normally a combining mark.
struct Accent {
    char32_t c = 0;
    friend bool operator==(Accent, Accent) = default;
};

// Whether the mark goes under the base (canonical combining class Below).
bool accent_is_bottom(Accent accent);

// The combining mark a written accent stands for ("^" is U+0302, an arrow the
// arrow above); the whole text must match. Nothing for any other text.
std::optional<char32_t> to_combining_accent(std::string_view text);

// A string or symbol of one character (normalised as above), or a symbol
// element of such a text; anything else fails.
HintedMessageResult<Accent> cast_accent(const Value& value);
// A string of the one character.
Value accent_into_value(Accent accent);

struct AccentElem {
    static constexpr ElementInfo info{
        "accent", "Accent",
        "Attaches an accent to a base.\n\n```example\n$grave(a) = accent(a, `)$ \\\n"
        "$arrow(a) = accent(a, arrow)$ \\\n$tilde(a) = accent(a, \\u{0303})$\n```",
        "AccentElem"};
    Content base;
    Accent accent;
    Settable<Relative> size;
    Settable<bool> dotless;
    static constexpr auto fields() {
        return std::tuple{
            field<&AccentElem::base>("base",
                                     "The base to which the accent is applied. May consist of "
                                     "multiple letters.",
                                     field_flag::positional | field_flag::required),
            field<&AccentElem::accent>(
                "accent",
                "The accent to apply to the base.\n\nSupported accents include:\n\n"
                "| Accent        | Name            | Codepoint |\n"
                "| ------------- | --------------- | --------- |\n"
                "| Grave         | `grave`         | `` ` `` |\n"
                "| Acute         | `acute`         | `´`       |\n"
                "| Circumflex    | `hat`           | `^`       |\n"
                "| Tilde         | `tilde`         | `~`       |\n"
                "| Macron        | `macron`        | `¯`       |\n"
                "| Dash          | `dash`          | `‾`       |\n"
                "| Breve         | `breve`         | `˘`       |\n"
                "| Dot           | `dot`           | `.`       |\n"
                "| Double dot, Diaeresis | `dot.double`, `diaer` | `¨` |\n"
                "| Triple dot    | `dot.triple`    | U+20DB |\n"
                "| Quadruple dot | `dot.quad`      | U+20DC |\n"
                "| Circle        | `circle`        | `∘`       |\n"
                "| Double acute  | `acute.double`  | `˝`       |\n"
                "| Caron         | `caron`         | `ˇ`       |\n"
                "| Right arrow   | `arrow`, `->`   | `→`       |\n"
                "| Left arrow    | `arrow.l`, `<-` | `←`       |\n"
                "| Left/Right arrow | `arrow.l.r`  | `↔`       |\n"
                "| Right harpoon | `harpoon`       | `⇀`       |\n"
                "| Left harpoon  | `harpoon.lt`    | `↼`       |",
                field_flag::positional | field_flag::required),
            field<&AccentElem::size>("size",
                                     "The size of the accent, relative to the width of the base.",
                                     field_flag::settable, [] { return Relative::one(); }),
            field<&AccentElem::dotless>(
                "dotless",
                "Whether to remove the dot on top of lowercase i and j when adding a top "
                "accent.\n\nThis enables the `dtls` OpenType feature.",
                field_flag::settable, [] { return true; })};
    }
    static const void* capability(CapabilityId id);
    static const ElementRecord& record();
};

// The typed readers of the settable fields under `styles`.
Relative accent_size(const AccentElem& accent, const StyleChain& styles);
bool accent_dotless(const AccentElem& accent, const StyleChain& styles);

// The nineteen accent functions, bound in no scope: a symbol whose text
// names one (`symbol_function_name`) calls it.
std::span<const NativeFuncRecord> accent_function_records();
// The accent function of that name (`arrow-l-r`), or nullptr.
const NativeFuncRecord* accent_function_record(std::string_view name);

}  // namespace quorel
