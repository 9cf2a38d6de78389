// The output target: its element, its field type and the `target` function.
#include "quorel/foundations/target.hpp"

#include <string>
#include <vector>

#include "quorel/foundations/args.hpp"
#include "quorel/foundations/element_define.hpp"
#include "quorel/foundations/param_info.hpp"
#include "quorel/foundations/style_chain.hpp"
#include "quorel/foundations/value.hpp"

namespace quorel {

namespace {
std::string_view target_name(Target target) {
    return target == Target::Html ? "html" : "paged";
}
}  // namespace

// Tells the generic field code how to convert, hash, print and compare a Target. The names written
// by into are the ones from reads, so a value survives the round trip.
template <>
struct FieldOps<Target> {
    static Value into(Target v) { return Value(SharedString(target_name(v))); }
    static MessageResult<Target> from(const Value& v) {
        // Matching is exact, so "HTML" is refused. A wrong string gets a message listing the two
        // choices, while a value of another type gets the general cast error built from accepts().
        if (const SharedString* s = v.get_if<SharedString>()) {
            if (s->view() == "paged") return Target::Paged;
            if (s->view() == "html") return Target::Html;
            return std::unexpected(SharedString("expected \"paged\" or \"html\""));
        }
        return std::unexpected(field_cast_error(accepts(), v));
    }
    static std::span<const NativeTypeId> accepts() {
        static constexpr NativeTypeId ids[] = {NativeTypeId::str};
        return ids;
    }
    static void hash(Hasher128& h, Target v) { h.write_u8(static_cast<uint8_t>(v)); }
    static void debug(std::string& out, Target v) {
        out += target_name(v) == "html" ? "Html" : "Paged";
    }
    static bool eq(Target a, Target b) { return a == b; }
};

constexpr auto TargetElem::fields() {
    return std::tuple{field<&TargetElem::target>(
        "target", "The compilation target.", field_flag::settable, [] { return Target::Paged; })};
}

DiagResult<Content> TargetElem::construct(PassContext&, Arguments& args) {
    TargetElem elem;
    // The argument is optional; without it the element keeps the value it was created with. A
    // failed conversion is reported at the span of the argument, not of the whole call.
    if (auto given = element_take_named(args, "target"))
        elem.target = QTRY(result_at_span(FieldOps<Target>::from(given->value), given->span));
    return make_content(std::move(elem));
}

QUOREL_DEFINE_ELEMENT(TargetElem)

Styles target_styles(Target target) {
    Styles styles;
    // The 0 is the position of target in TargetElem::fields(). It has to agree with the index in
    // target_of_chain, or the value written here would not be found there.
    push_style_property(styles, TargetElem::record(), 0, target);
    return styles;
}

// A chain that sets no target counts as paged, the same default the field itself declares.
Target target_of_chain(const StyleChain& styles) {
    return style_get_typed<Target>(styles, TargetElem::record(), 0, Target::Paged);
}

HintedMessageResult<Target> target_of_context(const Context& context) {
    // Null styles mean the call was made outside any context. That is reported as an error rather
    // than answered with the paged default, which could be wrong for the place where the result is
    // used.
    if (!context.styles) {
        HintedMessage message;
        message.push_back(SharedString("can only be used when context is known"));
        message.push_back(SharedString("try wrapping this in a `context` expression"));
        message.push_back(SharedString(
            "the `context` expression should wrap everything that depends on this function"));
        return std::unexpected(std::move(message));
    }
    return target_of_chain(*context.styles);
}

namespace {

DiagResult<Value> target_entry(PassContext&, const Context& context, Arguments& args) {
    // The span is copied out first because the next line moves args away, and the context error
    // still needs it.
    NodeSpan span = args.span;
    // The function takes no parameters, so the list is finished at once, and an error from that is
    // returned before the context is looked at.
    QTRY(finish_arguments(std::move(args)));
    Target target = QTRY(hinted_result_at_span(target_of_context(context), span));
    return Value(SharedString(target_name(target)));
}

const std::vector<ParameterInfo>& no_params() {
    // A static local gives the returned reference an object that lives on after the call.
    static const std::vector<ParameterInfo> params;
    return params;
}

// The contextual flag goes with target_entry, which reads the style chain from the context it is
// given.
constexpr NativeFuncRecord target_record{
    .name = "target",
    .title = "Target",
    .docs =
        "Returns the current export target.\n\n"
        "This is \"paged\" for paged, fully laid-out content and \"html\" for HTML "
        "export. The function is contextual, as the target can change within one "
        "compilation: inside `html.frame` during HTML export it is \"paged\".\n\n"
        "```example\n#let kbd(it) = context {\n  if target() == \"html\" { html.elem(\"kbd\", it) "
        "}\n"
        "  else { box(stroke: 0.5pt, inset: 2pt, it) }\n}\n```",
    .call = &target_entry,
    .params = &no_params,
    .returns = &returns_type<NativeTypeId::str>,
    .contextual = true,
};

}  // namespace

const NativeFuncRecord& target_function_record() {
    return target_record;
}

}  // namespace quorel
