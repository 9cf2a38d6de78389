#pragma once
// The standard paper sizes a page can be given by name, and the argument
// reader that takes such an argument by name or, failing that, from the
// first positional argument that looks like one.
#include <optional>
#include <span>
#include <string_view>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/args.hpp"
#include "quorel/foundations/cast.hpp"
#include "quorel/foundations/value.hpp"
#include "quorel/layout/length.hpp"
#include "quorel/visualize/paint.hpp"

namespace quorel {

// Portrait sizes in millimetres; landscape comes from the page's `flipped`.
struct Paper {
    std::string_view name;
    double width_mm = 0;
    double height_mm = 0;

    Length width() const;
    Length height() const;
};

// Every paper, in the order in which documentation and cast errors list them.
std::span<const Paper> paper_table();
// The paper of exactly this name (case-sensitive, whole string).
const Paper* find_paper(std::string_view name);
const Paper& default_paper();  // a4

// A string that names a paper.
bool is_paper_name(const Value& value);
// The 107 names, each documented as producing a paper of its size.
const AcceptedInput& describe_paper_input();
HintedMessageResult<Paper> cast_paper(Value value);

// Reads the argument `name`: every named item of that name in order (the
// last wins, the first failing conversion ends the read), else the first
// positional item that passes the member's test (items before it stay).
// Absent when neither exists.
DiagResult<std::optional<Paper>> take_named_or_find_paper(Arguments& args, std::string_view name);
// Positionally: a colour, gradient or tiling.
DiagResult<std::optional<Paint>> take_named_or_find_paint(Arguments& args, std::string_view name);
// Positionally: a length (not a ratio or a relative length).
DiagResult<std::optional<Length>> take_named_or_find_length(Arguments& args, std::string_view name);

}  // namespace quorel
