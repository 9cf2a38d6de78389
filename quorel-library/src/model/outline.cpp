// The outline, its entries and the prefix widths they publish: records,
// casts, the listing of entries, the built-in styles and the operations
// behind the entry's methods.
#include "quorel/model/outline.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>

#include "quorel/foundations/args.hpp"
#include "quorel/foundations/castable.hpp"
#include "quorel/foundations/content_elements.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/context.hpp"
#include "quorel/foundations/element_define.hpp"
#include "quorel/foundations/library_routines.hpp"
#include "quorel/foundations/param_info.hpp"
#include "quorel/foundations/scope_define.hpp"
#include "quorel/layout/container_elements.hpp"
#include "quorel/layout/container_field_types.hpp"
#include "quorel/layout/grid/grid_field_types.hpp"
#include "quorel/layout/layout_field_types.hpp"
#include "quorel/layout/page_field_types.hpp"
#include "quorel/layout/placement_elements.hpp"
#include "quorel/layout/spacing_elements.hpp"
#include "quorel/model/heading.hpp"
#include "quorel/model/location_field_ops.hpp"
#include "quorel/model/par_field_ops.hpp"
#include "quorel/model/referenceable.hpp"
#include "quorel/model/structure_elements.hpp"
#include "quorel/pdf/marker_tag.hpp"
#include "quorel/query/locator.hpp"
#include "quorel/query/query_functions.hpp"
#include "quorel/query/tracked_index.hpp"
#include "quorel/text/field_types.hpp"
#include "quorel/text/lang/terms.hpp"
#include "quorel/text/text_direction.hpp"
#include "quorel/text/text_elements.hpp"
#include "quorel/text/text_props.hpp"
#include "quorel/utils/memo.hpp"
#include "quorel/utils/no_destructor.hpp"
#include "quorel/visualize/shape_field_types.hpp"

namespace quorel {

template <>
struct FieldOps<LocatableSelector> {
    static Value into(const LocatableSelector& v) { return selector_into_value(v.selector); }
    static HintedMessageResult<LocatableSelector> cast(const Value& v) {
        return cast_value_to_locatable_selector(v);
    }
    static MessageResult<LocatableSelector> from(const Value& v) {
        auto result = cast(v);
        if (!result) return std::unexpected(result.error()[0]);
        return *result;
    }
    static std::span<const NativeTypeId> accepts() {
        static constexpr NativeTypeId ids[] = {NativeTypeId::label, NativeTypeId::function,
                                               NativeTypeId::location, NativeTypeId::selector};
        return ids;
    }
    static void hash(Hasher128& h, const LocatableSelector& v) { hash_selector(v.selector, h); }
    static bool eq(const LocatableSelector& a, const LocatableSelector& b) {
        return selectors_equal(a.selector, b.selector);
    }
    static void debug(std::string& out, const LocatableSelector& v) {
        debug_selector(v.selector, out);
    }
};

// auto, a relative length, or a function.
template <>
struct FieldOps<Smart<OutlineIndent>> {
    static Value into(const Smart<OutlineIndent>& v) {
        if (v.is_auto()) return Value(AutoValue{});
        if (const Relative* r = std::get_if<Relative>(&*v.custom)) return Value(*r);
        return Value(std::get<Function>(*v.custom));
    }
    static MessageResult<Smart<OutlineIndent>> from(const Value& v) {
        if (v.is<AutoValue>()) return Smart<OutlineIndent>::automatic();
        if (v.is<Function>()) return Smart<OutlineIndent>::of(OutlineIndent(v.get<Function>()));
        auto rel = cast_relative_length(v);
        if (!rel) return std::unexpected(field_cast_error(accepts(), v));
        return Smart<OutlineIndent>::of(OutlineIndent(*rel));
    }
    static std::span<const NativeTypeId> accepts() {
        static constexpr NativeTypeId ids[] = {NativeTypeId::relative, NativeTypeId::function,
                                               NativeTypeId::auto_};
        return ids;
    }
    static void hash(Hasher128& h, const Smart<OutlineIndent>& v) {
        h.write_u64(v.is_auto() ? 0 : 1 + v.custom->index());
        if (v.is_auto()) return;
        if (const Relative* r = std::get_if<Relative>(&*v.custom))
            FieldOps<Relative>::hash(h, *r);
        else
            hash_function_value(std::get<Function>(*v.custom), h);
    }
    static bool eq(const Smart<OutlineIndent>& a, const Smart<OutlineIndent>& b) {
        if (a.is_auto() || b.is_auto()) return a.is_auto() == b.is_auto();
        if (a.custom->index() != b.custom->index()) return false;
        if (const Relative* r = std::get_if<Relative>(&*a.custom))
            return relatives_equal(*r, std::get<Relative>(*b.custom));
        return functions_equal(std::get<Function>(*a.custom), std::get<Function>(*b.custom));
    }
    static void debug(std::string& out, const Smart<OutlineIndent>& v) {
        if (v.is_auto()) {
            out += "Auto";
            return;
        }
        out += "Custom(";
        if (const Relative* r = std::get_if<Relative>(&*v.custom))
            out += "Rel(" + r->debug() + ")";
        else
            out += "Func(" + debug_function(std::get<Function>(*v.custom)) + ")";
        out += ')';
    }
};

const Content& default_outline_fill();

constexpr auto OutlineElem::fields() {
    return std::tuple{
        field<&OutlineElem::title>("title", "The title of the outline.", field_flag::settable,
                                   [] { return Smart<std::optional<Content>>::automatic(); }),
        field<&OutlineElem::target>(
            "target", "The type of element to include in the outline.", field_flag::settable,
            [] {
                static NoDestructor<LocatableSelector> all{
                    LocatableSelector{Selector::elem(HeadingElem::record())}};
                return *all;
            }),
        field<&OutlineElem::depth>("depth",
                                   "The maximum level up to which elements are included in the "
                                   "outline.",
                                   field_flag::settable,
                                   [] { return std::optional<PositiveInt>(); }),
        field<&OutlineElem::indent>("indent", "How to indent the outline's entries.",
                                    field_flag::settable,
                                    [] { return Smart<OutlineIndent>::automatic(); })};
}

constexpr auto OutlineEntryElem::fields() {
    return std::tuple{
        field<&OutlineEntryElem::level>("level", "The nesting level of this outline entry.",
                                        field_flag::positional | field_flag::required),
        field<&OutlineEntryElem::element>("element", "The element this entry refers to.",
                                          field_flag::positional | field_flag::required),
        field<&OutlineEntryElem::fill>(
            "fill",
            "Content to fill the space between the title and the page "
            "number.",
            field_flag::settable, [] { return std::optional<Content>(default_outline_fill()); })};
}

constexpr auto PrefixInfoElem::fields() {
    return std::tuple{field<&PrefixInfoElem::key>("key", "The location of the outline.",
                                                  field_flag::positional | field_flag::required),
                      internal_field<&PrefixInfoElem::level>("level"),
                      internal_field<&PrefixInfoElem::inset>("inset")};
}

QUOREL_DEFINE_ELEMENT(OutlineElem)
QUOREL_DEFINE_ELEMENT(OutlineEntryElem)
QUOREL_DEFINE_ELEMENT(PrefixInfoElem)

namespace {

namespace outline_field {
inline constexpr FieldId title = element_field_id<OutlineElem>("title");
inline constexpr FieldId target = element_field_id<OutlineElem>("target");
inline constexpr FieldId depth = element_field_id<OutlineElem>("depth");
inline constexpr FieldId indent = element_field_id<OutlineElem>("indent");
inline constexpr FieldId fill = element_field_id<OutlineEntryElem>("fill");
inline constexpr FieldId enclosing = OutlineEntryElem::enclosing_outline_field;
// The heading's field table is its own file's: its indices, in record order.
inline constexpr FieldId heading_numbering_field = 3;
inline constexpr FieldId heading_outlined_field = 5;
inline constexpr FieldId prefix_key = element_field_id<PrefixInfoElem>("key");
}  // namespace outline_field

constexpr ShowSetCapability outline_show_set_capability{&outline_show_set};

const OutlineSourceCapability* outline_source_of(const Content& element) {
    return static_cast<const OutlineSourceCapability*>(
        element.element().capability(capability::outline_source));
}

SharedString cannot_outline(const Content& element) {
    return SharedString("cannot outline " + std::string(element.element().name));
}

AbsoluteLength resolved(const Length& length, const StyleChain& styles) {
    const double raw = length.to_absolute([&] { return text_size_in(styles); }).abs.to_raw();
    return AbsoluteLength::raw(std::isfinite(raw) ? raw : 0.0);
}

Content spacing_h(AbsoluteLength amount) {
    HElem h;
    h.amount = Spacing::rel(Relative::from_length(Length::from_abs(amount)));
    return make_content(std::move(h));
}

Content detached_text(const char* text) {
    return text_content_from_string(SharedString(text));
}

// Every matched element with its entry, its level and whether it is listed.
struct ListedItem {
    Content entry;
    uint64_t level;
    bool included;
};

DiagResult<std::vector<ListedItem>> listed_items(const Content& outline, PassContext& engine,
                                                 const StyleChain& styles) {
    const OutlineElem& e = *content_as<OutlineElem>(outline);
    const LocatableSelector target = resolved_field<OutlineElem, outline_field::target>(e, styles);
    const std::optional<PositiveInt> depth =
        resolved_field<OutlineElem, outline_field::depth>(e, styles);
    std::vector<ListedItem> items;
    for (const Content& element :
         introspector_query(engine_introspector(engine), target.selector)) {
        const OutlineSourceCapability* source = outline_source_of(element);
        if (!source) return error_at_span(outline.span(), cannot_outline(element));
        const uint64_t level = source->level(element);
        OutlineEntryElem entry;
        entry.level = PositiveInt{level};
        entry.element = element;
        Content made = make_content(std::move(entry));
        made.set_span(outline.span());
        const bool included = source->outlined(element) && (!depth || level <= depth->value);
        items.push_back({std::move(made), level, included});
    }
    return items;
}

}  // namespace

SharedString OutlineElem::local_name(std::string_view lang,
                                     std::optional<std::string_view> region) {
    Lang parsed = cast_lang(Value(SharedString(lang))).value_or(Lang{});
    std::optional<Region> parsed_region;
    if (region)
        if (auto r = cast_region(Value(SharedString(*region)))) parsed_region = *r;
    return SharedString(localized_term(parsed, parsed_region, "outline"));
}

Scope OutlineElem::scope() {
    Scope scope;
    scope_define_value(
        scope, "entry",
        Value(Function{FunctionRepr(&OutlineEntryElem::record()), NodeSpan::detached()}));
    return scope;
}

const void* OutlineElem::capability(CapabilityId id) {
    if (id == capability::show_set) return &outline_show_set_capability;
    return locatable_tagged_capability(id);
}

const void* OutlineEntryElem::capability(CapabilityId id) {
    return locatable_tagged_capability(id);
}

const void* PrefixInfoElem::capability(CapabilityId id) {
    if (id == capability::query_exempt) return &marker_capability;
    return locatable_capability(id);
}

const Content& default_outline_fill() {
    static NoDestructor<Content> fill([] {
        RepeatElem repeat;
        repeat.body = detached_text(".");
        repeat.gap.set(Length::ems(0.15));
        return make_content(std::move(repeat));
    }());
    return *fill;
}

std::optional<Content> show_outline(const Content& outline, const StyleChain& styles) {
    const Smart<std::optional<Content>> title = resolved_field<OutlineElem, outline_field::title>(
        *content_as<OutlineElem>(outline), styles);
    const auto lang_region = styles_lang_region(styles);
    return title_heading(title, "outline", lang_region.lang, lang_region.region, outline.span());
}

DiagResult<std::vector<Content>> outline_entries(const Content& outline, PassContext& engine,
                                                 const StyleChain& styles) {
    std::vector<Content> entries;
    for (ListedItem& item : QTRY(listed_items(outline, engine, styles)))
        if (item.included) entries.push_back(std::move(item.entry));
    return entries;
}

DiagResult<std::vector<EntryTreeNode>> outline_entry_tree(const Content& outline,
                                                          PassContext& engine,
                                                          const StyleChain& styles) {
    std::vector<EntryTreeNode> root;
    std::optional<uint64_t> pending;
    for (ListedItem& item : QTRY(listed_items(outline, engine, styles))) {
        if (!item.included) {
            pending = pending ? std::min(*pending, item.level) : item.level;
            continue;
        }
        const uint64_t target = pending ? std::min(*pending, item.level) : item.level;
        std::vector<EntryTreeNode>* list = &root;
        while (!list->empty() && list->back().level < target) list = &list->back().children;
        list->push_back({std::move(item.entry), item.level, {}});
        pending.reset();
    }
    return root;
}

Styles outline_show_set(const Content& content, const StyleChain& styles) {
    Styles out;
    push_style_property<bool>(out, HeadingElem::record(), outline_field::heading_outlined_field,
                              false);
    push_style_property<std::optional<NumberingSpec>>(
        out, HeadingElem::record(), outline_field::heading_numbering_field, std::nullopt);
    push_style<ParElem, element_field_id<ParElem>("justify")>(out, false);
    const Length leading = style_get<ParElem, element_field_id<ParElem>("leading")>(styles);
    push_style<BlockElem, element_field_id<BlockElem>("above")>(
        out, Smart<Spacing>::of(Spacing::rel(Relative::from_length(leading))));
    push_style_property<std::optional<Content>>(
        out, OutlineEntryElem::record(), outline_field::enclosing, std::optional<Content>(content));
    return out;
}

namespace {

std::atomic<uint64_t> prefix_width_runs{0};

}  // namespace

PrefixWidths prefix_widths_by_level(const TrackedIntrospector& introspector,
                                    Location outline_location) {
    // Every entry of an outline asks; one query per pass serves them all.
    static NoDestructor<MemoCache<PrefixWidths, TrackedIntrospector>> cache;
    Hasher128 key;
    key.write_hash(outline_location);
    return cache->call(
        key.finish128(),
        [&](const TrackedIntrospector& tracked) {
            prefix_width_runs.fetch_add(1, std::memory_order_relaxed);
            FieldFilter filter;
            filter.push_back(
                FieldCondition{outline_field::prefix_key, location_into_value(outline_location)});
            const Selector selector = Selector::elem(PrefixInfoElem::record(), std::move(filter));
            PrefixWidths widths;
            for (const Content& found : introspector_query(tracked, selector)) {
                const PrefixInfoElem& info = *content_as<PrefixInfoElem>(found);
                const uint64_t level = info.level.is_set() ? info.level.get() : 1;
                const AbsoluteLength inset =
                    info.inset.is_set() ? info.inset.get().abs : AbsoluteLength();
                if (widths.size() < level) widths.resize(level);
                std::optional<AbsoluteLength>& slot = widths[level - 1];
                slot = slot ? std::max(*slot, inset) : inset;
            }
            return widths;
        },
        introspector);
}

uint64_t prefix_width_query_runs() {
    return prefix_width_runs.load(std::memory_order_relaxed);
}

HintedMessageResult<Location> outline_entry_location(const OutlineEntryElem& entry) {
    if (std::optional<Location> location = content_location(entry.element)) return *location;
    if (outline_source_of(entry.element)) {
        HintedMessage message;
        message.push_back(
            SharedString(std::string(entry.element.element().name) + " must have a location"));
        message.push_back(
            SharedString("try using a show rule to customize the outline.entry instead"));
        return std::unexpected(std::move(message));
    }
    HintedMessage message;
    message.push_back(cannot_outline(entry.element));
    return std::unexpected(std::move(message));
}

MessageResult<Content> outline_entry_body(const OutlineEntryElem& entry) {
    const OutlineSourceCapability* source = outline_source_of(entry.element);
    if (!source) return std::unexpected(cannot_outline(entry.element));
    return source->body(entry.element);
}

DiagResult<std::optional<Content>> outline_entry_prefix(const OutlineEntryElem& entry,
                                                        PassContext& engine, const Context& context,
                                                        NodeSpan span) {
    const OutlineSourceCapability* source = outline_source_of(entry.element);
    if (!source) return error_at_span(span, cannot_outline(entry.element));
    const std::optional<NumberingSpec> numbering = source->numbering(entry.element);
    if (!numbering) return std::optional<Content>();
    const Location location = QTRY(hinted_result_at_span(outline_entry_location(entry), span));
    const StyleChain styles = QTRY(hinted_result_at_span(context_styles(context), span));
    Content number =
        QTRY(source->counter(entry.element).display_at(engine, location, styles, *numbering));
    return std::optional<Content>(source->prefix(entry.element, number));
}

DiagResult<Content> outline_entry_page(const OutlineEntryElem& entry, PassContext& engine,
                                       const Context& context, NodeSpan span) {
    const Location location = QTRY(hinted_result_at_span(outline_entry_location(entry), span));
    const StyleChain styles = QTRY(hinted_result_at_span(context_styles(context), span));
    std::optional<NumberingSpec> numbering =
        introspector_page_numbering(engine_introspector(engine), location);
    if (!numbering) numbering = NumberingSpec{*parse_numbering_pattern("1")};
    return Counter(CounterKey::page()).display_at(engine, location, styles, *numbering);
}

Content outline_entry_compose(const OutlineEntryElem& entry, const StyleChain& styles, Content body,
                              Content page, NodeSpan span) {
    std::vector<Content> items;
    if (text_dir_or_lang_dir(text_dir_in(styles), styles) == Direction::RTL) {
        items.push_back(detached_text("\u202B"));
        items.push_back(std::move(body));
        items.push_back(detached_text("\u202C"));
    } else {
        items.push_back(std::move(body));
    }
    const std::optional<Content> fill =
        resolved_field<OutlineEntryElem, outline_field::fill>(entry, styles);
    if (fill) {
        BoxElem box;
        box.width.set(SizeSpec::fr(Fraction::one()));
        box.body.set(std::optional<Content>(*fill));
        Content boxed = make_content(std::move(box));
        boxed.set_span(span);
        items.push_back(space_shared());
        items.push_back(std::move(boxed));
        items.push_back(space_shared());
    } else {
        HElem h;
        h.amount = Spacing::fr(Fraction::one());
        Content made = make_content(std::move(h));
        made.set_span(span);
        items.push_back(std::move(made));
    }
    items.push_back(detached_text("\u2060"));
    items.push_back(std::move(page));
    return sequence_from_items(std::move(items));
}

DiagResult<Content> outline_entry_indented(const OutlineEntryElem& entry, PassContext& engine,
                                           const StyleChain& styles, std::optional<Content> prefix,
                                           Content inner, Length gap, NodeSpan span) {
    const std::optional<Content> outline =
        style_find_typed<std::optional<Content>>(styles, OutlineEntryElem::record(),
                                                 outline_field::enclosing)
            .value_or(std::nullopt);
    if (!outline)
        return error_at_span(span, SharedString("must be called within the context of an outline"));
    const std::optional<Location> outline_location = content_location(*outline);
    if (!outline_location)
        return error_at_span(span, SharedString("must be called within the context of an outline"));

    std::optional<AbsoluteLength> prefix_width;
    AbsoluteLength prefix_inset;
    if (prefix) {
        if (!engine.routines || !engine.routines->layout_frame)
            return error_at_span(span, SharedString("outline entries cannot be measured here"));
        const LayoutRegion region{{AbsoluteLength::inf(), AbsoluteLength::inf()}, {false, false}};
        Frame frame = QTRY(engine.routines->layout_frame(
            engine, *prefix, Locator{*outline_location, nullptr}, styles, region));
        prefix_width = frame.width();
        prefix_inset = *prefix_width + resolved(gap, styles);
    }

    const Smart<OutlineIndent> indent = resolved_field<OutlineElem, outline_field::indent>(
        *content_as<OutlineElem>(*outline), styles);
    const uint64_t level = entry.level.value;
    Relative base;
    std::optional<AbsoluteLength> hang;
    if (indent.is_auto()) {
        const PrefixWidths widths =
            prefix_widths_by_level(engine_introspector(engine), *outline_location);
        const AbsoluteLength fallback = resolved(Length::ems(1.2), styles);
        auto get = [&](uint64_t i) {
            return i < widths.size() && widths[i] ? *widths[i] : fallback;
        };
        AbsoluteLength sum;
        for (uint64_t i = 0; i + 1 < level; ++i) sum = sum + get(i);
        base = Relative::from_length(Length::from_abs(sum));
        if (prefix) hang = std::max(prefix_inset, get(level - 1));
    } else if (const Relative* step = std::get_if<Relative>(&*indent.custom)) {
        const double n = double(level - 1);
        auto clean = [](double v) { return std::isnan(v) ? 0.0 : v; };
        base.ratio = Ratio::from(clean(step->ratio.get() * n));
        base.length.abs = AbsoluteLength::raw(clean(step->length.abs.to_raw() * n));
        base.length.em = EmLength::from(clean(step->length.em.get() * n));
        if (prefix) hang = prefix_inset;
    } else {
        SharedVector<ArgumentItem> items;
        items.push_back(ArgumentItem{std::nullopt, Value(int64_t(level - 1)), span, span});
        Value result = QTRY(call_function(std::get<Function>(*indent.custom), engine,
                                          Context{std::nullopt, styles},
                                          Arguments::from_items(span, std::move(items))));
        base = QTRY(hinted_result_at_span(cast_relative_length(std::move(result)), span));
        if (prefix) hang = prefix_inset;
    }

    Content body = std::move(inner);
    if (prefix) {
        std::vector<Content> items;
        if (indent.is_auto()) {
            PrefixInfoElem info;
            info.key = *outline_location;
            info.level.set(level);
            info.inset.set(Length::from_abs(prefix_inset));
            items.push_back(make_content(std::move(info)));
        }
        items.push_back(spacing_h(AbsoluteLength::raw(-hang->to_raw())));
        const NodeSpan prefix_span = prefix->span();
        Content marked = pdf_marker(std::move(*prefix), PdfMarkerTagKind::Label);
        marked.set_span(prefix_span);
        items.push_back(std::move(marked));
        items.push_back(spacing_h(*hang - *prefix_width));
        items.push_back(std::move(body));
        body = sequence_from_items(std::move(items));
    }

    Relative start = base;
    if (hang) start.length.abs = start.length.abs + *hang;
    if (std::isnan(start.length.abs.to_raw())) start.length.abs = AbsoluteLength();
    SidesRel inset;
    switch (text_dir_or_lang_dir(text_dir_in(styles), styles)) {
        case Direction::LTR:
            inset.left = start;
            break;
        case Direction::RTL:
            inset.right = start;
            break;
        case Direction::TTB:
            inset.top = start;
            break;
        case Direction::BTT:
            inset.bottom = start;
            break;
    }
    BlockElem block;
    block.inset.set(inset);
    block.body.set(BlockBody{std::move(body)});
    Content made = make_content(std::move(block));
    made.set_span(span);
    return made;
}

// --- The entry's methods ------------------------------------------------------

namespace {

// `self`: content whose element is an outline entry.
struct EntryCast {
    using Output = Content;
    static bool can_cast(const Value&) { return true; }
    static HintedMessageResult<Content> cast_from_value(Value value) {
        Content content = QTRY(Castable<Content>::cast_from_value(std::move(value)));
        if (!content_as<OutlineEntryElem>(content)) {
            HintedMessage message;
            message.push_back(SharedString("expected outline entry"));
            return std::unexpected(std::move(message));
        }
        return content;
    }
};

// The styles of the calling context; the context error at the call without.
DiagResult<StyleChain> calling_styles(const Context& context, NodeSpan span) {
    return hinted_result_at_span(context_styles(context), span);
}

DiagResult<Value> body_entry(PassContext&, const Context&, Arguments& args) {
    const NodeSpan span = args.span;
    Content self = QTRY(expect_positional<EntryCast>(args, "self"));
    QTRY(finish_arguments(std::move(args)));
    return Value(
        QTRY(result_at_span(outline_entry_body(*content_as<OutlineEntryElem>(self)), span)));
}

DiagResult<Value> prefix_entry(PassContext& engine, const Context& context, Arguments& args) {
    const NodeSpan span = args.span;
    Content self = QTRY(expect_positional<EntryCast>(args, "self"));
    QTRY(finish_arguments(std::move(args)));
    std::optional<Content> prefix =
        QTRY(outline_entry_prefix(*content_as<OutlineEntryElem>(self), engine, context, span));
    return prefix ? Value(std::move(*prefix)) : Value(NoneValue{});
}

DiagResult<Value> page_entry(PassContext& engine, const Context& context, Arguments& args) {
    const NodeSpan span = args.span;
    Content self = QTRY(expect_positional<EntryCast>(args, "self"));
    QTRY(finish_arguments(std::move(args)));
    return Value(
        QTRY(outline_entry_page(*content_as<OutlineEntryElem>(self), engine, context, span)));
}

DiagResult<Value> inner_entry(PassContext& engine, const Context& context, Arguments& args) {
    const NodeSpan span = args.span;
    Content self = QTRY(expect_positional<EntryCast>(args, "self"));
    QTRY(finish_arguments(std::move(args)));
    const OutlineEntryElem& entry = *content_as<OutlineEntryElem>(self);
    Content body = QTRY(result_at_span(outline_entry_body(entry), span));
    Content page = QTRY(outline_entry_page(entry, engine, context, span));
    const StyleChain styles = QTRY(calling_styles(context, span));
    return Value(outline_entry_compose(entry, styles, std::move(body), std::move(page), span));
}

DiagResult<Value> indented_entry(PassContext& engine, const Context& context, Arguments& args) {
    const NodeSpan span = args.span;
    Content self = QTRY(expect_positional<EntryCast>(args, "self"));
    std::optional<Content> prefix =
        QTRY(expect_positional<Castable<std::optional<Content>>>(args, "prefix"));
    Content inner = QTRY(expect_positional<Castable<Content>>(args, "inner"));
    std::optional<Length> gap = QTRY(take_named<Castable<Length>>(args, "gap"));
    QTRY(finish_arguments(std::move(args)));
    const StyleChain styles = QTRY(calling_styles(context, span));
    return Value(QTRY(outline_entry_indented(*content_as<OutlineEntryElem>(self), engine, styles,
                                             std::move(prefix), std::move(inner),
                                             gap.value_or(Length::ems(0.5)), span)));
}

const std::vector<ParameterInfo>& indented_params() {
    static const std::vector<ParameterInfo> params{
        receiver_parameter(NativeTypeId::content),
        ParameterInfo{.name = "prefix",
                      .docs = "The `prefix` is aligned with similar prefixes by level.",
                      .input = accepted_types({NativeTypeId::content, NativeTypeId::none}),
                      .positional = true,
                      .required = true},
        ParameterInfo{.name = "inner",
                      .docs = "The formatted inner content of the entry.",
                      .input = AcceptedInput::of_type(NativeTypeId::content),
                      .positional = true,
                      .required = true},
        ParameterInfo{.name = "gap",
                      .docs = "The gap between the prefix and the inner content.",
                      .input = AcceptedInput::of_type(NativeTypeId::length),
                      .default_value = [] { return Value(Length::ems(0.5)); },
                      .named = true}};
    return params;
}

const NativeFuncRecord entry_methods[] = {
    {.name = "indented",
     .title = "Indented",
     .docs = "A helper function for producing an indented entry with a prefix.",
     .call = &indented_entry,
     .params = &indented_params,
     .returns = &returns_type<NativeTypeId::content>,
     .contextual = true},
    {.name = "prefix",
     .title = "Prefix",
     .docs = "The content which is displayed in place of the referred element at its\n"
             "entry in the outline.",
     .call = &prefix_entry,
     .params = &receiver_only_params<NativeTypeId::content>,
     .returns = &returns_any,
     .contextual = true},
    {.name = "inner",
     .title = "Inner",
     .docs = "Creates the default inner content of the entry: the body, the fill and\n"
             "the page number.",
     .call = &inner_entry,
     .params = &receiver_only_params<NativeTypeId::content>,
     .returns = &returns_type<NativeTypeId::content>,
     .contextual = true},
    {.name = "body",
     .title = "Body",
     .docs = "The content which is displayed in place of the referred element at its\n"
             "entry in the outline.",
     .call = &body_entry,
     .params = &receiver_only_params<NativeTypeId::content>,
     .returns = &returns_type<NativeTypeId::content>},
    {.name = "page",
     .title = "Page",
     .docs = "The page number of this entry's element, formatted with the numbering\n"
             "in effect at the element's location.",
     .call = &page_entry,
     .params = &receiver_only_params<NativeTypeId::content>,
     .returns = &returns_type<NativeTypeId::content>,
     .contextual = true},
};

}  // namespace

Scope OutlineEntryElem::scope() {
    return native_func_scope(entry_methods);
}

}  // namespace quorel
