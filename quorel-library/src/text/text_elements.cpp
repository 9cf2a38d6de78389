// Text, symbol, smart quote and raw elements.
#include "quorel/text/text_elements.hpp"

#include "quorel/foundations/element_define.hpp"
#include "quorel/text/field_types.hpp"
#include "quorel/text/raw/field_ops.hpp"
#include "quorel/text/text_props.hpp"
#include "quorel/visualize/paint.hpp"

namespace quorel {

QUOREL_DEFINE_ELEMENT(TextElem)
QUOREL_DEFINE_ELEMENT(SymbolElem)
QUOREL_DEFINE_ELEMENT(SmartQuoteElem)
QUOREL_DEFINE_ELEMENT(RawElem)

const void* RawElem::capability(CapabilityId id) { return locatable_tagged_capability(id); }

namespace {

void text_plain_text(const Content& content, std::string& out) {
    out += content_as<TextElem>(content)->text.view();
}
constexpr PlainTextCapability text_plain{&text_plain_text};

void symbol_plain_text(const Content& content, std::string& out) {
    out += content_as<SymbolElem>(content)->text.view();
}
constexpr PlainTextCapability symbol_plain{&symbol_plain_text};

// Until the full set routine of `text` lands, only the size and the fill
// can be set, each also positionally: `text(red)`, `text(12pt)`.
DiagResult<void> set_text_size(Styles& styles, const TakenArgument& taken) {
    Length size = QTRY(result_at_span(FieldOps<Length>::from(taken.value), taken.span));
    push_style_text_size(styles, TextSize{size}, taken.span);
    return {};
}

DiagResult<void> set_text_fill(Styles& styles, const TakenArgument& taken) {
    Paint fill = QTRY(hinted_result_at_span(cast_paint(taken.value), taken.span));
    push_style_text_fill(styles, std::move(fill), taken.span);
    return {};
}

}  // namespace

DiagResult<Styles> TextElem::set(PassContext&, Arguments& args) {
    Styles styles;
    if (auto taken = element_find_positional(args, [](const Value& v) { return v.is<Length>(); }))
        QTRY(set_text_size(styles, *taken));
    if (auto taken = element_take_named(args, "size")) QTRY(set_text_size(styles, *taken));
    if (auto taken = element_find_positional(args, &is_paint_value))
        QTRY(set_text_fill(styles, *taken));
    if (auto taken = element_take_named(args, "fill")) QTRY(set_text_fill(styles, *taken));
    return styles;
}

DiagResult<Content> TextElem::construct(PassContext& engine, Arguments& args) {
    Styles styles = QTRY(set(engine, args));
    auto body = element_take_positional(args);
    if (!body) return std::unexpected(single_diagnostic_list(missing_argument_error(args, "body")));
    Content content = QTRY(result_at_span(content_from_value(body->value), body->span));
    return content_with_styles(std::move(content), std::move(styles));
}

const void* TextElem::capability(CapabilityId id) {
    return id == capability::plain_text ? &text_plain : nullptr;
}

bool TextElem::eq(const Content& a, const Content& b) {
    return content_as<TextElem>(a)->text.view() == content_as<TextElem>(b)->text.view();
}

std::string TextElem::repr(const Content& content, const ReprHooks&) {
    return "[" + content_as<TextElem>(content)->text.str() + "]";
}

const void* SymbolElem::capability(CapabilityId id) {
    return id == capability::plain_text ? &symbol_plain : nullptr;
}

std::string SymbolElem::repr(const Content& content, const ReprHooks&) {
    return "[" + content_as<SymbolElem>(content)->text.str() + "]";
}

Content text_content_from_string(SharedString text) {
    return make_content(TextElem{std::move(text)});
}

RawText raw_text_from_lines(SharedVector<std::pair<SharedString, NodeSpan>> lines) {
    std::string joined;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) joined += '\n';
        joined += lines[i].first.view();
    }
    return RawText{SharedString(joined), std::move(lines)};
}

}  // namespace quorel
