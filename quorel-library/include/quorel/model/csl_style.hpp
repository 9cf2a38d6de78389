#pragma once
// Citation styles: a parsed CSL style shared by the elements that name it,
// the built-in styles of the formatter's archive, and the `style` argument of
// `bibliography` and `cite` (a built-in name, or a CSL file by path or bytes).
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <csl/style.hpp>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/cast.hpp"
#include "quorel/foundations/data_source.hpp"
#include "quorel/foundations/pass_context.hpp"
#include "quorel/foundations/value.hpp"
#include "quorel/loading/load_error.hpp"
#include "quorel/utils/hash128.hpp"
#include "quorel/utils/hasher128.hpp"
#include "quorel/utils/rc.hpp"

namespace quorel {

struct CslStyleData {
    Hash128 hash;
    csl::Style style;
};

// A parsed style, compared and hashed by the hash it was built with: the
// archive index for a built-in style, the bytes for a file.
struct CslStyle {
    Rc<CslStyleData> data;
    const csl::Style& style() const { return data->style; }
    Hash128 hash() const { return data->hash; }
    friend bool operator==(const CslStyle& a, const CslStyle& b) {
        return a.data.get() == b.data.get() || a.hash() == b.hash();
    }
};

// A style of the archive by its index (archive order).
struct BuiltinStyle {
    uint8_t index = 0;
    friend bool operator==(BuiltinStyle, BuiltinStyle) = default;
};

// The style's names (its name, then an alias), its full title.
std::vector<std::string_view> builtin_style_names(BuiltinStyle style);
std::string_view builtin_style_full_title(BuiltinStyle style);

// Memoised per style; cannot fail.
CslStyle load_builtin_style(BuiltinStyle style);
// Memoised on the bytes' content: "failed to convert to string" for bytes
// that are no UTF-8, "failed to load CSL style (…)" for anything the reader
// refuses (broken XML, a dependent style).
DataLoadResult<CslStyle> parse_csl_style(const Bytes& bytes);

// Every name with its documentation: a first name with the style's full
// title, an alias with "A short alias of `…`". Built once.
std::span<const std::pair<std::string_view, std::string_view>> builtin_style_listing();

// The style argument as written.
struct CslBuiltinSource {
    BuiltinStyle style;
    std::optional<std::string_view> deprecation;
};
struct CslSource {
    std::variant<CslBuiltinSource, PathOrBytes> source;
};

// A source with the style derived from it: what the elements store.
struct DerivedCslStyle {
    CslSource source;
    CslStyle style;
};

// A name of the archive (without file extension), else a path or bytes.
// "unknown style: NAME" for a name the archive lacks.
HintedMessageResult<CslSource> cast_csl_source(Value value);
// Auto, or what `cast_csl_source` takes.
HintedMessageResult<std::optional<CslSource>> cast_smart_csl_source(Value value);
// String, bytes and every built-in name with its documentation.
const AcceptedInput& csl_source_accepted_input();

// Warns for a deprecated name; reads and parses a file.
DiagResult<DerivedCslStyle> derive_csl_style(const CslSource& source, NodeSpan span,
                                             PassContext& engine);
// A built-in style reads back as its last name; a file as its path or bytes.
Value csl_source_into_value(const CslSource& source);

// The built-in style "ieee", built once.
const DerivedCslStyle& default_bibliography_style();

bool csl_sources_equal(const CslSource& a, const CslSource& b);
bool derived_csl_styles_equal(const DerivedCslStyle& a, const DerivedCslStyle& b);
void hash(Hasher128& hasher, const CslSource& source);
// The source, then the style's hash.
void hash(Hasher128& hasher, const DerivedCslStyle& style);

}  // namespace quorel
