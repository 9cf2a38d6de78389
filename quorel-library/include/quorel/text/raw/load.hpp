#pragma once
// Loading the user syntax definitions and themes of raw text: the shared
// values they become, the memoised decoders and their messages.
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <variant>

#include <hl/syntax.hpp>
#include <hl/theme.hpp>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/data_source.hpp"
#include "quorel/foundations/line_column.hpp"
#include "quorel/foundations/style_fold.hpp"
#include "quorel/loading/load_error.hpp"
#include "quorel/utils/hash128.hpp"
#include "quorel/utils/rc.hpp"

namespace quorel {

class CompileHost;

// The failures of the decoders are data load errors.
using LoadError = DataLoadError;
template <class T>
using LoadResult = DataLoadResult<T>;

struct RawSyntaxData {
    Hash128 hash;
    hl::SyntaxSet syntaxes;
};

struct RawThemeData {
    Hash128 hash;
    hl::Theme theme;
};

// One user syntax definition, compiled into a set of its own. Compared and
// hashed by the hash of its bytes only.
struct RawSyntax {
    Rc<RawSyntaxData> data;
    Hash128 hash() const;
    const hl::SyntaxSet& syntaxes() const;
    friend bool operator==(const RawSyntax& a, const RawSyntax& b) { return a.hash() == b.hash(); }
};

// One user highlighting theme, compared and hashed like `RawSyntax`.
struct RawTheme {
    Rc<RawThemeData> data;
    Hash128 hash() const;
    const hl::Theme& theme() const;
    friend bool operator==(const RawTheme& a, const RawTheme& b) { return a.hash() == b.hash(); }
};

void hash(Hasher128& hasher, const RawSyntax& syntax);
void hash(Hasher128& hasher, const RawTheme& theme);

// Memoised on the bytes' content; inside the "load syntaxes" timing scope.
LoadResult<RawSyntax> load_syntaxes(const Bytes& bytes);
// How many definitions this process has compiled (runs of the memoised body).
uint64_t raw_syntax_compilations();
// Memoised on the bytes' content. Reads XML and binary property lists.
LoadResult<RawTheme> load_theme(const Bytes& bytes);

// The message of a definition or theme the highlighter could not read.
struct SyntaxFailure {
    std::string description;
    std::optional<uint32_t> line, column, offset;  // of a YAML scan error, 0-based
};
LoadError syntax_parse_error(const SyntaxFailure& failure);
LoadError theme_parse_error(std::string_view description);

// The `syntaxes` field: the sources as given (path strings and bytes) and one
// syntax per source. Set rules fold: outer entries first.
struct RawSyntaxList {
    SharedVector<Value> sources;
    SharedVector<RawSyntax> derived;
};

template <>
struct StyleFold<RawSyntaxList> {
    static RawSyntaxList fold(RawSyntaxList inner, RawSyntaxList outer);
};

// Each loaded source decoded with `load_syntaxes`, in order; the first failure,
// placed inside its source, ends the list.
DiagResult<SharedVector<RawSyntax>> load_syntax_list(std::span<const Loaded> sources);

// The argument is one string or bytes, or an array of them: every source is
// read first, then decoded.
DiagResult<RawSyntaxList> load_raw_syntax_list(const WithSpan<Value>& syntaxes,
                                               const CompileHost& host);

// The `theme` field: auto, none, or a loaded theme with its source.
struct RawThemeSource {
    PathOrBytes source;
    RawTheme derived;
};
using RawThemeValue = std::variant<AutoValue, NoneValue, RawThemeSource>;

// Auto and none are kept without loading; anything but a string, bytes, none
// or auto fails with the cast error.
DiagResult<RawThemeValue> load_raw_theme(const WithSpan<Value>& theme, const CompileHost& host);

}  // namespace quorel
