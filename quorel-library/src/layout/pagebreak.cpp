// The page-break element: its record, constructor, set rule and shared
// instances, and the parity casts.
#include "quorel/layout/pagebreak.hpp"

#include <utility>

#include "quorel/foundations/args.hpp"
#include "quorel/foundations/cast.hpp"
#include "quorel/layout/page_field_types.hpp"
#include "quorel/utils/no_destructor.hpp"

namespace quorel {

QUOREL_DEFINE_ELEMENT(PagebreakElem)

namespace {

constexpr FieldId kWeak = element_field_id<PagebreakElem>("weak");
constexpr FieldId kTo = element_field_id<PagebreakElem>("to");

// Feeds the error messages of both casts, so its strings have to stay the same as those in
// parity_of.
AcceptedInput parity_input() {
    return union_of_accepted_inputs(
        AcceptedInput::of_string("even", "Next page will be an even page."),
        AcceptedInput::of_string("odd", "Next page will be an odd page."));
}

// Matches exactly, so "Even" is no parity. Anything else gives an empty result, and the casts
// build their own errors from that.
std::optional<Parity> parity_of(const Value& value) {
    if (const SharedString* text = value.get_if<SharedString>()) {
        if (text->view() == "even") return Parity::Even;
        if (text->view() == "odd") return Parity::Odd;
    }
    return std::nullopt;
}

struct ToCast {
    using Output = std::optional<Parity>;
    // Accepts everything, so that a bad value reaches the cast and gets its message listing the
    // accepted inputs.
    static bool can_cast(const Value&) { return true; }
    static HintedMessageResult<Output> cast_from_value(Value value) {
        return cast_optional_parity(std::move(value));
    }
};

struct PagebreakArgs {
    std::optional<bool> weak;
    // The outer optional says whether the argument was given, the inner one whether it was none.
    // An explicit none can thus override a parity set further out, while a missing argument leaves
    // it alone.
    std::optional<std::optional<Parity>> to;
};

// Shared by construct and set, so both take the same arguments with the same errors.
DiagResult<PagebreakArgs> read_pagebreak_args(Arguments& args) {
    PagebreakArgs out;
    out.weak = QTRY(take_named<Castable<bool>>(args, "weak"));
    out.to = QTRY(take_named<ToCast>(args, "to"));
    return out;
}

Content make_shared_break(bool boundary) {
    PagebreakElem e;
    e.weak.set(true);
    // Left unset for the ordinary break, which pagebreak_is_boundary reads the same as false.
    if (boundary) e.boundary.set(true);
    return make_content(std::move(e));
}

}  // namespace

HintedMessageResult<Parity> cast_parity(Value value) {
    if (auto parity = parity_of(value)) return *parity;
    return std::unexpected(describe_cast_error(parity_input(), value));
}

// Differs from cast_parity in taking none, both as a value and in the list its error gives.
HintedMessageResult<std::optional<Parity>> cast_optional_parity(Value value) {
    if (value.is<NoneValue>()) return std::optional<Parity>();
    if (auto parity = parity_of(value)) return std::optional<Parity>(*parity);
    return std::unexpected(describe_cast_error(
        union_of_accepted_inputs(parity_input(), AcceptedInput::of_type(NativeTypeId::none)),
        value));
}

DiagResult<Content> PagebreakElem::construct(PassContext&, Arguments& args) {
    PagebreakArgs read = QTRY(read_pagebreak_args(args));
    PagebreakElem e;
    // Only given arguments are set on the element; the other fields stay unset.
    if (read.weak) e.weak.set(*read.weak);
    if (read.to) e.to.set(*read.to);
    return make_content(std::move(e));
}

DiagResult<Styles> PagebreakElem::set(PassContext&, Arguments& args) {
    PagebreakArgs read = QTRY(read_pagebreak_args(args));
    Styles styles;
    if (read.weak) push_style<PagebreakElem, kWeak>(styles, *read.weak);
    if (read.to) push_style<PagebreakElem, kTo>(styles, *read.to);
    return styles;
}

// Built on the first call and handed out again on later ones. The wrapper skips destruction at
// exit, so the instance outlives other static objects that may still hold it.
Content PagebreakElem::shared_weak() {
    static NoDestructor<Content> instance(make_shared_break(false).uncounted());
    return *instance;
}

Content PagebreakElem::shared_weak_boundary() {
    static NoDestructor<Content> instance(make_shared_break(true).uncounted());
    return *instance;
}

// Other elements give false, because content_as then yields null.
bool pagebreak_is_boundary(const Content& content) {
    const PagebreakElem* e = content_as<PagebreakElem>(content);
    return e && e->boundary.is_set() && e->boundary.get();
}

}  // namespace quorel

// The field readers that other files call.
namespace quorel {
QUOREL_FIELD_READER(PagebreakElem, "to");
QUOREL_FIELD_READER(PagebreakElem, "weak");
}  // namespace quorel
