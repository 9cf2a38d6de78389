// The paper table, its cast and the named-or-positional argument reader.
#include "quorel/layout/paper.hpp"

#include <array>
#include <utility>

#include "quorel/utils/no_destructor.hpp"

namespace quorel {

namespace {

// Each row holds a name, a width and a height in millimetres, in that order. Width comes first
// even for wide formats: presentation-16-9 is 297 wide and 297 * 9 / 16 = 167.0625 high. The order
// matters, since default_paper picks its row by index, and names must stay unique because the
// lookup stops at the first match. The array size has to be raised with each new row.
constexpr std::array<Paper, 107> kPapers = {{
    {"a0", 841, 1189},
    {"a1", 594, 841},
    {"a2", 420, 594},
    {"a3", 297, 420},
    {"a4", 210, 297},
    {"a5", 148, 210},
    {"a6", 105, 148},
    {"a7", 74, 105},
    {"a8", 52, 74},
    {"a9", 37, 52},
    {"a10", 26, 37},
    {"a11", 18, 26},
    {"iso-b1", 707, 1000},
    {"iso-b2", 500, 707},
    {"iso-b3", 353, 500},
    {"iso-b4", 250, 353},
    {"iso-b5", 176, 250},
    {"iso-b6", 125, 176},
    {"iso-b7", 88, 125},
    {"iso-b8", 62, 88},
    {"iso-c3", 324, 458},
    {"iso-c4", 229, 324},
    {"iso-c5", 162, 229},
    {"iso-c6", 114, 162},
    {"iso-c7", 81, 114},
    {"iso-c8", 57, 81},
    {"din-d3", 272, 385},
    {"din-d4", 192, 272},
    {"din-d5", 136, 192},
    {"din-d6", 96, 136},
    {"din-d7", 68, 96},
    {"din-d8", 48, 68},
    {"sis-g5", 169, 239},
    {"sis-e5", 115, 220},
    {"ansi-a", 216, 279},
    {"ansi-b", 279, 432},
    {"ansi-c", 432, 559},
    {"ansi-d", 559, 864},
    {"ansi-e", 864, 1118},
    {"arch-a", 229, 305},
    {"arch-b", 305, 457},
    {"arch-c", 457, 610},
    {"arch-d", 610, 914},
    {"arch-e1", 762, 1067},
    {"arch-e", 914, 1219},
    {"jis-b0", 1030, 1456},
    {"jis-b1", 728, 1030},
    {"jis-b2", 515, 728},
    {"jis-b3", 364, 515},
    {"jis-b4", 257, 364},
    {"jis-b5", 182, 257},
    {"jis-b6", 128, 182},
    {"jis-b7", 91, 128},
    {"jis-b8", 64, 91},
    {"jis-b9", 45, 64},
    {"jis-b10", 32, 45},
    {"jis-b11", 22, 32},
    {"sac-d0", 764, 1064},
    {"sac-d1", 532, 760},
    {"sac-d2", 380, 528},
    {"sac-d3", 264, 376},
    {"sac-d4", 188, 260},
    {"sac-d5", 130, 184},
    {"sac-d6", 92, 126},
    {"iso-id-1", 85.6, 53.98},
    {"iso-id-2", 74, 105},
    {"iso-id-3", 88, 125},
    {"asia-f4", 210, 330},
    {"jp-shiroku-ban-4", 264, 379},
    {"jp-shiroku-ban-5", 189, 262},
    {"jp-shiroku-ban-6", 127, 188},
    {"jp-kiku-4", 227, 306},
    {"jp-kiku-5", 151, 227},
    {"jp-business-card", 91, 55},
    {"cn-business-card", 90, 54},
    {"eu-business-card", 85, 55},
    {"fr-tellière", 340, 440},
    {"fr-couronne-écriture", 360, 460},
    {"fr-couronne-édition", 370, 470},
    {"fr-raisin", 500, 650},
    {"fr-carré", 450, 560},
    {"fr-jésus", 560, 760},
    {"uk-brief", 406.4, 342.9},
    {"uk-draft", 254, 406.4},
    {"uk-foolscap", 203.2, 330.2},
    {"uk-quarto", 203.2, 254},
    {"uk-crown", 508, 381},
    {"uk-book-a", 111, 178},
    {"uk-book-b", 129, 198},
    {"us-letter", 215.9, 279.4},
    {"us-legal", 215.9, 355.6},
    {"us-tabloid", 279.4, 431.8},
    {"us-executive", 184.15, 266.7},
    {"us-foolscap-folio", 215.9, 342.9},
    {"us-statement", 139.7, 215.9},
    {"us-ledger", 431.8, 279.4},
    {"us-oficio", 215.9, 340.36},
    {"us-gov-letter", 203.2, 266.7},
    {"us-gov-legal", 215.9, 330.2},
    {"us-business-card", 88.9, 50.8},
    {"us-digest", 139.7, 215.9},
    {"us-trade", 152.4, 228.6},
    {"newspaper-compact", 280, 430},
    {"newspaper-berliner", 315, 470},
    {"newspaper-broadsheet", 381, 578},
    {"presentation-16-9", 297, 167.0625},
    {"presentation-4-3", 280, 210},
}};

// The reader of one member: `Cast::can_cast` is its positional test.
template <ArgumentCast Cast>
DiagResult<std::optional<typename Cast::Output>> take_named_or_find(Arguments& args,
                                                                    std::string_view name) {
    // Looks for the name before anything is taken, so a named argument wins and a positional one
    // is then left in args. With a positional "a4" and a paper named "a5", the result is a5 and
    // "a4" stays behind for the caller to deal with.
    bool named = false;
    for (const ArgumentItem& item : args.items())
        if (item.name && item.name->view() == name) named = true;
    if (named) return take_named<Cast>(args, name);
    return find_positional<Cast>(args);
}

// As a positional argument, only a string that is in the table is taken, so other strings stay
// available, for instance as the body of a page. By name, an unknown string goes through
// cast_paper and fails with its message.
struct PaperCast {
    using Output = Paper;
    static bool can_cast(const Value& value) { return is_paper_name(value); }
    static HintedMessageResult<Paper> cast_from_value(Value value) {
        return cast_paper(std::move(value));
    }
};

// A positional argument is taken only if it passes as a paint, which leaves content and other
// values alone.
struct FillCast {
    using Output = Paint;
    static bool can_cast(const Value& value) { return is_paint_value(value); }
    static HintedMessageResult<Paint> cast_from_value(Value value) {
        return cast_paint(std::move(value));
    }
};

// The positional test wants a value that already is a length; a named one is judged by the cast
// alone.
struct SizeCast {
    using Output = Length;
    static bool can_cast(const Value& value) { return value.is<Length>(); }
    static HintedMessageResult<Length> cast_from_value(Value value) {
        return Castable<Length>::cast_from_value(std::move(value));
    }
};

}  // namespace

Length Paper::width() const {
    return Length::mm(width_mm);
}
Length Paper::height() const {
    return Length::mm(height_mm);
}

// The table is a constant with static storage, so the span stays valid for the whole run.
std::span<const Paper> paper_table() {
    return kPapers;
}

// Compares exactly, so "A4" finds nothing and gives null. A found pointer leads into the static
// table and must not be freed. The search is linear over 107 rows.
const Paper* find_paper(std::string_view name) {
    for (const Paper& paper : kPapers)
        if (paper.name == name) return &paper;
    return nullptr;
}

const Paper& default_paper() {
    // The fifth row, a4: the rows a0 to a3 take indices 0 to 3. A row inserted ahead of it would
    // silently change the default.
    return kPapers[4];
}

bool is_paper_name(const Value& value) {
    const SharedString* text = value.get_if<SharedString>();
    // A value that is not a string gives a null pointer here, which the first operand catches
    // before it is used.
    return text && find_paper(text->view()) != nullptr;
}

// Joins one accepted string per row into a single description. This happens once, on the first
// call, and the result is kept without being destroyed at exit. Since it is made from the table, a
// new paper shows up in the error text by itself.
const AcceptedInput& describe_paper_input() {
    static NoDestructor<AcceptedInput> input([] {
        AcceptedInput out = AcceptedInput::empty_union();
        for (const Paper& paper : kPapers)
            out = union_of_accepted_inputs(
                std::move(out),
                AcceptedInput::of_string(paper.name, "Produces a paper of the respective size."));
        return out;
    }());
    return *input;
}

// Returns a copy of the row. The full description is asked for only on failure, so a cast that
// succeeds never builds it.
HintedMessageResult<Paper> cast_paper(Value value) {
    if (const SharedString* text = value.get_if<SharedString>())
        if (const Paper* paper = find_paper(text->view())) return *paper;
    return std::unexpected(describe_cast_error(describe_paper_input(), value));
}

// The template and its casts are local to this place, so these three functions are the way for
// other code to use them. All three share the rule that a named argument goes before a positional
// one.
DiagResult<std::optional<Paper>> take_named_or_find_paper(Arguments& args, std::string_view name) {
    return take_named_or_find<PaperCast>(args, name);
}
DiagResult<std::optional<Paint>> take_named_or_find_paint(Arguments& args, std::string_view name) {
    return take_named_or_find<FillCast>(args, name);
}
DiagResult<std::optional<Length>> take_named_or_find_length(Arguments& args,
                                                            std::string_view name) {
    return take_named_or_find<SizeCast>(args, name);
}

}  // namespace quorel
