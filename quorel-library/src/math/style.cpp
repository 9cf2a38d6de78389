/*
 * Holds the math style properties of equations and the functions that set them, such as `bold`,
 * `frak` and `script`. The properties are stored as style entries under the equation element's
 * record; the push functions append them and the get functions read them back with a default. Each
 * math function is described by a constant `StyleCall`, and a shared entry point turns that
 * description into a style list and wraps it around the body. The records that expose these
 * functions are built at compile time and handed out as one list.
 */
#include "quorel/math/style.hpp"

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "math/field_cast.hpp"
#include "quorel/foundations/args.hpp"
#include "quorel/foundations/castable.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/param_info.hpp"
#include "quorel/foundations/str_params.hpp"
#include "quorel/math/equation.hpp"
#include "quorel/utils/hasher128.hpp"

namespace quorel {

namespace {

// The last enumerator breaks out to the final return, so every path returns a value, and a number
// outside the enumerators also reads as "Display". Without a `default` label the compiler can warn
// when a new size is not handled.
std::string_view size_name(MathSize size) {
    switch (size) {
        case MathSize::ScriptScript:
            return "ScriptScript";
        case MathSize::Script:
            return "Script";
        case MathSize::Text:
            return "Text";
        case MathSize::Display:
            break;
    }
    return "Display";
}

// Built like `size_name`, with "Roundhand" as the name that the fall-out path returns.
std::string_view variant_name(MathVariant variant) {
    switch (variant) {
        case MathVariant::Plain:
            return "Plain";
        case MathVariant::Fraktur:
            return "Fraktur";
        case MathVariant::SansSerif:
            return "SansSerif";
        case MathVariant::Monospace:
            return "Monospace";
        case MathVariant::DoubleStruck:
            return "DoubleStruck";
        case MathVariant::Chancery:
            return "Chancery";
        case MathVariant::Roundhand:
            break;
    }
    return "Roundhand";
}

// Indexed by the numeric value of `MathClass`, so the order must follow the enumerators and a new
// class needs a name at the matching place.
constexpr std::array<std::string_view, 15> kClassNames{
    "Normal",  "Alphabetic",  "Binary",   "Closing", "Diacritic", "Fence", "GlyphPart", "Large",
    "Opening", "Punctuation", "Relation", "Space",   "Unary",     "Vary",  "Special"};

// The boxed forms of the style-only properties.
struct MathStyleOps {
    // There is one `hash` and one `debug` overload for each stored value type. Adding a property
    // of a new type means adding both here, since `push` boxes its values with this struct.
    static void hash(Hasher128& h, MathSize v) { h.write_u8(static_cast<uint8_t>(v)); }
    static void debug(std::string& out, MathSize v) { out += size_name(v); }
    static void hash(Hasher128& h, bool v) { h.write_bool(v); }
    static void debug(std::string& out, bool v) { out += v ? "true" : "false"; }
    static void hash(Hasher128& h, const std::optional<MathVariant>& v) {
        // The presence flag is written first, so an empty optional and one holding the enumerator
        // of value 0 feed different data to the hash.
        h.write_bool(v.has_value());
        if (v) h.write_u8(static_cast<uint8_t>(*v));
    }
    static void debug(std::string& out, const std::optional<MathVariant>& v) {
        some(out, v, [&] { out += variant_name(*v); });
    }
    static void hash(Hasher128& h, const std::optional<bool>& v) {
        // Three states stay apart: empty writes false alone, italic off writes true then false,
        // and italic on writes true then true.
        h.write_bool(v.has_value());
        if (v) h.write_bool(*v);
    }
    static void debug(std::string& out, const std::optional<bool>& v) {
        some(out, v, [&] { out += *v ? "true" : "false"; });
    }
    static void hash(Hasher128& h, const std::optional<MathClass>& v) {
        h.write_bool(v.has_value());
        if (v) h.write_u8(static_cast<uint8_t>(*v));
    }
    static void debug(std::string& out, const std::optional<MathClass>& v) {
        // The cast value is used as an index without a range check, so it relies on the table
        // covering every class.
        some(out, v, [&] { out += kClassNames[static_cast<std::size_t>(*v)]; });
    }
    static void hash(Hasher128& h, const ScriptPercents& v) {
        h.write_i64(v.script);
        h.write_i64(v.script_script);
    }
    static void debug(std::string& out, const ScriptPercents& v) {
        out += "(" + std::to_string(v.script) + ", " + std::to_string(v.script_script) + ")";
    }

  private:
    // Wraps an optional in `None` or `Some(...)`. The callback writes the inner text and runs only
    // when a value is present, so it may dereference the optional: an italic of false prints as
    // `Some(false)`.
    template <class T, class F>
    static void some(std::string& out, const std::optional<T>& v, F inner) {
        if (!v) {
            out += "None";
            return;
        }
        out += "Some(";
        inner();
        out += ')';
    }
};

// Appends one property to the list. `T` is the type the value is boxed as, and it has to be the
// type that `find` asks for under the same field id, which is why the optional properties are
// wrapped before they get here.
template <class T>
void push(Styles& styles, FieldId field, T value) {
    StyleProperty property;
    // The properties are filed under the equation's record although they are not set through its
    // constructor here; `find` searches under the same record.
    property.element = &EquationElem::record();
    property.field = field;
    property.value = StyleValueBox::make<T, MathStyleOps>(std::move(value));
    styles.entries.push_back(StyleEntry(std::move(property)));
}

// An empty result means that the chain has no such property. For a property whose own type is
// optional this gives two layers, and the getters flatten them.
template <class T>
std::optional<T> find(const StyleChain& chain, FieldId field) {
    return style_find_typed<T>(chain, EquationElem::record(), field);
}

}  // namespace

void push_style_equation_math_size(Styles& styles, MathSize size) {
    push(styles, math_style::size, size);
}
// Takes a plain variant but stores an optional, matching the type that the getter looks up. Boxing
// the bare enum would store another type under the same field.
void push_style_equation_math_variant(Styles& styles, MathVariant variant) {
    push(styles, math_style::variant, std::optional<MathVariant>(variant));
}
void push_style_equation_math_cramped(Styles& styles, bool cramped) {
    push(styles, math_style::cramped, cramped);
}
void push_style_equation_math_bold(Styles& styles, bool bold) {
    push(styles, math_style::bold, bold);
}
// Setting false is not the same as setting nothing: false forces upright letters, while an absent
// property leaves the choice open.
void push_style_equation_math_italic(Styles& styles, bool italic) {
    push(styles, math_style::italic, std::optional<bool>(italic));
}
void push_style_equation_forced_class(Styles& styles, MathClass forced) {
    push(styles, math_style::forced_class, std::optional<MathClass>(forced));
}
void push_style_equation_script_percents(Styles& styles, ScriptPercents percents) {
    push(styles, math_style::script_percents, percents);
}

// Without a size in the chain, math counts as text size, not display size.
MathSize style_get_equation_math_size(const StyleChain& chain) {
    return find<MathSize>(chain, math_style::size).value_or(MathSize::Text);
}
// Both an absent property and a stored empty optional come back as empty, so callers can't tell
// the two apart.
std::optional<MathVariant> style_get_equation_math_variant(const StyleChain& chain) {
    return find<std::optional<MathVariant>>(chain, math_style::variant).value_or(std::nullopt);
}
bool style_get_equation_math_cramped(const StyleChain& chain) {
    return find<bool>(chain, math_style::cramped).value_or(false);
}
bool style_get_equation_math_bold(const StyleChain& chain) {
    return find<bool>(chain, math_style::bold).value_or(false);
}
std::optional<bool> style_get_equation_math_italic(const StyleChain& chain) {
    return find<std::optional<bool>>(chain, math_style::italic).value_or(std::nullopt);
}
std::optional<MathClass> style_get_equation_forced_class(const StyleChain& chain) {
    return find<std::optional<MathClass>>(chain, math_style::forced_class).value_or(std::nullopt);
}
// Falls back to the default-constructed percentages when no entry in the chain sets them.
ScriptPercents style_get_equation_script_percents(const StyleChain& chain) {
    return find<ScriptPercents>(chain, math_style::script_percents).value_or(ScriptPercents{});
}

namespace {

// What each function wraps its body in.
enum class Restyle : uint8_t { bold, upright, italic, variant, size };

// The fixed description of one style function. `variant` is read only for the kind `variant`,
// while `size` and `cramped_default` matter only for the kind `size`; for other kinds they keep
// their defaults unread.
struct StyleCall {
    Restyle kind;
    MathVariant variant = MathVariant::Plain;
    MathSize size = MathSize::Text;
    bool cramped_default = false;
};

// Translates a call into style entries. Only the size kind uses the `cramped` argument, so the
// other kinds can pass any value for it.
Styles restyling(const StyleCall& call, bool cramped) {
    Styles styles;
    switch (call.kind) {
        case Restyle::bold:
            push_style_equation_math_bold(styles, true);
            break;
        case Restyle::upright:
            push_style_equation_math_italic(styles, false);
            break;
        case Restyle::italic:
            push_style_equation_math_italic(styles, true);
            break;
        case Restyle::variant:
            push_style_equation_math_variant(styles, call.variant);
            break;
        case Restyle::size:
            // Size and crampedness are pushed together, so a size function also overrides the
            // crampedness around it. For example, `display` without arguments pushes Display and
            // false, even inside a cramped script.
            push_style_equation_math_size(styles, call.size);
            push_style_equation_math_cramped(styles, cramped);
            break;
    }
    return styles;
}

// The description is a template argument because a native function record holds a plain entry
// point with no room for data. Each `StyleCall` thus gets its own instantiation, and its address
// must be a constant of static storage.
template <const StyleCall* Call>
DiagResult<Value> restyle_entry(PassContext&, const Context&, Arguments& args) {
    Content body = QTRY(expect_positional<ContentCast>(args, "body"));
    bool cramped = Call->cramped_default;
    // The named argument is taken only for size functions. Given to `bold`, it stays among the
    // arguments and goes on to the final check. When it is missing the function's default applies:
    // `script(x)` is cramped, and `script(x, cramped: false)` is not.
    if (Call->kind == Restyle::size)
        cramped = QTRY(take_named<Castable<bool>>(args, "cramped")).value_or(Call->cramped_default);
    // Read before the arguments are moved out, since the empty list left in their place is built
    // with this span.
    const NodeSpan span = args.span;
    QTRY(finish_arguments(std::exchange(args, Arguments::from_items(span, {}))));
    // One style list: a styled body takes the new entries in front of its own.
    return Value(content_with_styles(std::move(body), restyling(*Call, cramped)));
}

// A function-local static gives the reference a lasting home and delays the construction until it
// is first asked for.
const AcceptedInput& content_result() {
    static const AcceptedInput input = AcceptedInput::of_type(NativeTypeId::content);
    return input;
}

const std::vector<ParameterInfo>& style_params() {
    static const std::vector<ParameterInfo> params{required_positional(
        "body", "The content to style.", AcceptedInput::of_type(NativeTypeId::content))};
    return params;
}

constexpr std::string_view kCrampedDocs =
    "Whether to impose a height restriction for exponents, like regular sub-\n"
    "and superscripts do.";

// The default is a template parameter because the lambda below captures nothing and can only
// return something known at compile time. Each of the two instantiations keeps its own parameter
// list.
template <bool Cramped>
const std::vector<ParameterInfo>& size_params() {
    static const std::vector<ParameterInfo> params{
        required_positional("body", "The content to size.",
                            AcceptedInput::of_type(NativeTypeId::content)),
        ParameterInfo{.name = "cramped",
                      .docs = kCrampedDocs,
                      .input = AcceptedInput::of_type(NativeTypeId::bool_),
                      .default_value = [] { return Value(Cramped); },
                      .named = true}};
    return params;
}

// These objects are template arguments of the records below, so they need static storage and can't
// become locals. The unnamed trailing members keep the defaults of `StyleCall`.
constexpr StyleCall kUpright{Restyle::upright};
constexpr StyleCall kBold{Restyle::bold};
constexpr StyleCall kItalic{Restyle::italic};
constexpr StyleCall kSerif{Restyle::variant, MathVariant::Plain};
constexpr StyleCall kSans{Restyle::variant, MathVariant::SansSerif};
constexpr StyleCall kScr{Restyle::variant, MathVariant::Roundhand};
constexpr StyleCall kCal{Restyle::variant, MathVariant::Chancery};
constexpr StyleCall kFrak{Restyle::variant, MathVariant::Fraktur};
constexpr StyleCall kMono{Restyle::variant, MathVariant::Monospace};
constexpr StyleCall kBb{Restyle::variant, MathVariant::DoubleStruck};
// The variant is spelled out only to reach the members behind it; a size call never reads it. The
// last value is the default for `cramped`, true for the two script sizes and false for display and
// inline.
constexpr StyleCall kDisplay{Restyle::size, MathVariant::Plain, MathSize::Display, false};
constexpr StyleCall kInline{Restyle::size, MathVariant::Plain, MathSize::Text, false};
constexpr StyleCall kScript{Restyle::size, MathVariant::Plain, MathSize::Script, true};
constexpr StyleCall kSscript{Restyle::size, MathVariant::Plain, MathSize::ScriptScript, true};

// Search keywords live in named arrays because a record keeps only a span over them, which would
// dangle over a temporary.
constexpr std::string_view kUprightKeys[] = {"mathup"};
constexpr std::string_view kBoldKeys[] = {"mathbf"};
constexpr std::string_view kItalicKeys[] = {"mathit"};
constexpr std::string_view kSerifKeys[] = {"mathrm"};
constexpr std::string_view kSansKeys[] = {"mathsf"};
constexpr std::string_view kScrKeys[] = {"mathscr", "roundhand"};
constexpr std::string_view kCalKeys[] = {"mathcal", "chancery"};
constexpr std::string_view kFrakKeys[] = {"mathfrak"};
constexpr std::string_view kMonoKeys[] = {"mathtt"};
constexpr std::string_view kBbKeys[] = {"mathbb"};
constexpr std::string_view kDisplayKeys[] = {"displaystyle"};
constexpr std::string_view kInlineKeys[] = {"textstyle"};
constexpr std::string_view kScriptKeys[] = {"scriptstyle"};
constexpr std::string_view kSscriptKeys[] = {"scriptscriptstyle"};

template <const StyleCall* Call>
constexpr NativeFuncRecord style_record(std::string_view name, std::string_view title,
                                        std::span<const std::string_view> keywords,
                                        std::string_view docs) {
    // The parameter list is picked by kind and default. `bold` gets the body alone, `script` gets
    // the list whose `cramped` defaults to true, and `inline` the one that defaults to false. The
    // documented default and the one used at run time both come from `cramped_default`, so they
    // can't drift apart.
    return NativeFuncRecord{
        .name = name,
        .title = title,
        .docs = docs,
        .keywords = keywords,
        .call = &restyle_entry<Call>,
        .params = Call->kind != Restyle::size ? &style_params
                  : Call->cramped_default     ? &size_params<true>
                                              : &size_params<false>,
        .returns = &content_result,
    };
}

// The array length is fixed, so a new function needs a larger count along with its `StyleCall`,
// its keywords and its record here.
constexpr std::array<NativeFuncRecord, 14> kRecords{
    style_record<&kUpright>("upright", "Upright", kUprightKeys,
                            "Upright (non-italic) font style in math."),
    style_record<&kBold>("bold", "Bold", kBoldKeys, "Bold font style in math."),
    style_record<&kItalic>("italic", "Italic", kItalicKeys,
                           "Italic font style in math.\n\nFor roman letters and greek lowercase "
                           "letters, this is already the default."),
    style_record<&kSerif>("serif", "Serif", kSerifKeys,
                          "Serif (roman) font style in math.\n\nThis is already the default."),
    style_record<&kSans>("sans", "Sans Serif", kSansKeys, "Sans-serif font style in math."),
    style_record<&kScr>("scr", "Script Style", kScrKeys,
                        "Script (roundhand) font style in math.\n\nMost math fonts have only "
                        "one calligraphic style; those that have both reach this one through "
                        "a Unicode variation sequence or a font feature."),
    style_record<&kCal>("cal", "Calligraphic", kCalKeys,
                        "Calligraphic (chancery) font style in math.\n\nThis is the default "
                        "calligraphic or script style of most math fonts; `scr` selects the "
                        "other one."),
    style_record<&kFrak>("frak", "Fraktur", kFrakKeys, "Fraktur font style in math."),
    style_record<&kMono>("mono", "Monospace", kMonoKeys, "Monospace font style in math."),
    style_record<&kBb>("bb", "Blackboard Bold", kBbKeys,
                       "Blackboard bold (double-struck) font style in math."),
    style_record<&kDisplay>("display", "Display Size", kDisplayKeys,
                            "Forced display style in math.\n\nThis is the normal size for block "
                            "equations."),
    style_record<&kInline>("inline", "Inline Size", kInlineKeys,
                           "Forced inline (text) style in math.\n\nThis is the normal size for "
                           "inline equations."),
    style_record<&kScript>("script", "Script Size", kScriptKeys,
                           "Forced script style in math.\n\nThis is the smaller size used in "
                           "powers or sub- or superscripts."),
    style_record<&kSscript>("sscript", "Script-Script Size", kSscriptKeys,
                            "Forced second script style in math.\n\nThis is the smallest size, "
                            "used in second-level sub- and superscripts (script of the script)."),
};

}  // namespace

// The span points at constant data with static storage, so callers may keep it.
std::span<const NativeFuncRecord> math_style_records() {
    return kRecords;
}

}  // namespace quorel
