// The constructor and set rule of `raw`, which load its syntaxes and theme
// when the arguments are read, and the field types they store.
#include <fmt/format.h>

#include "quorel/foundations/array.hpp"
#include "quorel/foundations/pass_context.hpp"
#include "quorel/text/field_types.hpp"
#include "quorel/text/raw/field_ops.hpp"
#include "quorel/utils/internal_error.hpp"

namespace quorel {

namespace {

Value value_of(const PathOrBytes& source) {
    return std::visit([](const auto& v) { return Value(v); }, source.source);
}

bool same_value(const Value& a, const Value& b) {
    return FieldOps<Value>::eq(a, b);
}

}  // namespace

Value FieldOps<RawSyntaxList>::into(const RawSyntaxList& v) {
    return Value(Array::from_items(v.sources));
}
void FieldOps<RawSyntaxList>::hash(Hasher128& h, const RawSyntaxList& v) {
    h.write_length_prefix(v.sources.size());
    for (const Value& source : v.sources) hash_value(source, h);
    for (const RawSyntax& syntax : v.derived) quorel::hash(h, syntax);
}
bool FieldOps<RawSyntaxList>::eq(const RawSyntaxList& a, const RawSyntaxList& b) {
    if (a.sources.size() != b.sources.size()) return false;
    for (size_t i = 0; i < a.sources.size(); ++i)
        if (!same_value(a.sources[i], b.sources[i])) return false;
    return true;
}
void FieldOps<RawSyntaxList>::debug(std::string& out, const RawSyntaxList& v) {
    out += "Derived { source: ";
    FieldOps<Value>::debug(out, into(v));
    out += fmt::format(", derived: {} syntaxes }}", v.derived.size());
}

Value FieldOps<RawThemeValue>::into(const RawThemeValue& v) {
    if (const auto* loaded = std::get_if<RawThemeSource>(&v)) return value_of(loaded->source);
    if (std::holds_alternative<NoneValue>(v)) return Value(NoneValue{});
    return Value(AutoValue{});
}
void FieldOps<RawThemeValue>::hash(Hasher128& h, const RawThemeValue& v) {
    h.write_length_prefix(v.index());
    if (const auto* loaded = std::get_if<RawThemeSource>(&v)) {
        hash_value(value_of(loaded->source), h);
        quorel::hash(h, loaded->derived);
    }
}
bool FieldOps<RawThemeValue>::eq(const RawThemeValue& a, const RawThemeValue& b) {
    if (a.index() != b.index()) return false;
    const auto* x = std::get_if<RawThemeSource>(&a);
    const auto* y = std::get_if<RawThemeSource>(&b);
    return !x || same_value(value_of(x->source), value_of(y->source));
}
void FieldOps<RawThemeValue>::debug(std::string& out, const RawThemeValue& v) {
    if (!std::holds_alternative<RawThemeSource>(v)) {
        FieldOps<Value>::debug(out, into(v));
        return;
    }
    out += "Derived { source: ";
    FieldOps<Value>::debug(out, into(v));
    out += ", derived: theme }";
}

namespace {

template <class T>
DiagResult<void> take_setting(Arguments& args, std::string_view name, Settable<T>& into) {
    if (auto taken = element_take_named(args, name))
        into.set(QTRY(result_at_span(FieldOps<T>::from(taken->value), taken->span)));
    return {};
}

const CompileHost& host_of(const PassContext& engine) {
    if (!engine.host) throw_internal_error("raw: loading without a compile host");
    return *engine.host;
}

// The named settings in their order; the syntaxes and the theme are loaded
// as they are read, so that a bad file is an error of this call.
DiagResult<void> read_settings(PassContext& engine, Arguments& args, RawElem& e) {
    QTRY(take_setting(args, "block", e.block));
    QTRY(take_setting(args, "lang", e.lang));
    QTRY(take_setting(args, "align", e.align));
    if (auto taken = element_take_named(args, "syntaxes"))
        e.syntaxes.set(QTRY(load_raw_syntax_list({taken->value, taken->span}, host_of(engine))));
    if (auto taken = element_take_named(args, "theme"))
        e.theme.set(QTRY(load_raw_theme({taken->value, taken->span}, host_of(engine))));
    QTRY(take_setting(args, "tab-size", e.tab_size));
    return {};
}

template <class T>
void push_setting(Styles& styles, FieldId field, const Settable<T>& value) {
    if (value.is_set()) push_style_property(styles, RawElem::record(), field, value.get());
}

}  // namespace

DiagResult<Content> RawElem::construct(PassContext& engine, Arguments& args) {
    RawElem e;
    auto text = element_take_positional(args);
    if (!text) return std::unexpected(single_diagnostic_list(missing_argument_error(args, "text")));
    e.text = QTRY(result_at_span(FieldOps<RawText>::from(text->value), text->span));
    QTRY(read_settings(engine, args, e));
    return make_content(std::move(e));
}

DiagResult<Styles> RawElem::set(PassContext& engine, Arguments& args) {
    RawElem e;
    QTRY(read_settings(engine, args, e));
    Styles styles;
    push_setting(styles, element_field_id<RawElem>("block"), e.block);
    push_setting(styles, element_field_id<RawElem>("lang"), e.lang);
    push_setting(styles, element_field_id<RawElem>("align"), e.align);
    push_setting(styles, element_field_id<RawElem>("syntaxes"), e.syntaxes);
    push_setting(styles, element_field_id<RawElem>("theme"), e.theme);
    push_setting(styles, element_field_id<RawElem>("tab-size"), e.tab_size);
    return styles;
}

}  // namespace quorel
