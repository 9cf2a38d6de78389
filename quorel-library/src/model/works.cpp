// Works generation (one memoised run of the citation formatter per document
// and pass), the conversion of its output trees into content, and the lookups
// of the citation and bibliography show rules.
#include "quorel/model/works.hpp"

#include <string>
#include <unordered_map>
#include <utility>

#include <csl/driver.hpp>
#include <csl/locale.hpp>

#include "quorel/diag/sink.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/element_fields.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/foundations/scope.hpp"
#include "quorel/foundations/selector.hpp"
#include "quorel/layout/container_elements.hpp"
#include "quorel/layout/spacing_elements.hpp"
#include "quorel/model/bibliography.hpp"
#include "quorel/model/cite.hpp"
#include "quorel/model/footnote_elements.hpp"
#include "quorel/model/link.hpp"
#include "quorel/model/markup_elements.hpp"
#include "quorel/query/element_index.hpp"
#include "quorel/query/query_functions.hpp"
#include "quorel/query/tracked_index.hpp"
#include "quorel/text/case.hpp"
#include "quorel/text/deco.hpp"
#include "quorel/text/shift.hpp"
#include "quorel/text/text_elements.hpp"
#include "quorel/utils/internal_error.hpp"
#include "quorel/utils/memo.hpp"
#include "quorel/utils/no_destructor.hpp"

// After the index queries it calls.
#include "../query/sequence_memo.hpp"

namespace quorel {

// ---- Rendering -----------------------------------------------------------

namespace {

const Content& sticky_space() {
    static NoDestructor<Content> space([] {
        HElem h;
        h.amount = Spacing::rel(Relative{});
        h.weak.set(true);
        return make_content(std::move(h));
    }());
    return *space;
}

template <class E>
Content wrap(Content body, bool keep_span) {
    const NodeSpan span = body.span();
    E e;
    e.body = std::move(body);
    Content made = make_content(std::move(e));
    if (keep_span) made.set_span(span);
    return made;
}

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// Drops leading characters of the White_Space property.
std::string_view trim_start(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char b = text[i];
        char32_t c;
        std::size_t n;
        if (b < 0x80) {
            c = b;
            n = 1;
        } else if ((b >> 5) == 0x6 && i + 1 < text.size()) {
            c = ((b & 0x1F) << 6) | (text[i + 1] & 0x3F);
            n = 2;
        } else if ((b >> 4) == 0xE && i + 2 < text.size()) {
            c = ((b & 0x0F) << 12) | ((text[i + 1] & 0x3F) << 6) | (text[i + 2] & 0x3F);
            n = 3;
        } else {
            break;
        }
        if (!is_white_space(c)) break;
        i += n;
    }
    return text.substr(i);
}

Content text_at(std::string_view text, NodeSpan span) {
    Content made = text_content_from_string(SharedString(text));
    made.set_span(span);
    return made;
}

}  // namespace

Content apply_csl_formatting(Content content, const csl::Formatting& f) {
    if (f.font_style == csl::FontStyle::Italic) content = wrap<EmphElem>(std::move(content), true);
    if (f.font_variant == csl::FontVariant::SmallCaps)
        content = wrap<SmallcapsElem>(std::move(content), false);
    if (f.font_weight == csl::FontWeight::Bold)
        content = wrap<StrongElem>(std::move(content), true);
    if (f.font_weight == csl::FontWeight::Light)
        content = wrap<CslLightElem>(std::move(content), false);
    if (f.text_decoration == csl::TextDecoration::Underline)
        content = wrap<UnderlineElem>(std::move(content), true);
    if (f.vertical_align == csl::VerticalAlign::Sup)
        content = content_concat(sticky_space(), wrap<SuperElem>(std::move(content), true));
    if (f.vertical_align == csl::VerticalAlign::Sub)
        content = content_concat(sticky_space(), wrap<SubElem>(std::move(content), true));
    return content;
}

MessageResult<Content> render_element_children(const RenderContext& context,
                                               const std::vector<csl::Element>& elements,
                                               std::optional<Content>* prefix, bool citation) {
    std::vector<Content> pieces;
    pieces.reserve(elements.size());
    for (std::size_t i = 0; i < elements.size(); ++i)
        pieces.push_back(
            QTRY(render_element_child(context, elements[i], prefix, citation && i == 0)));
    return sequence_from_items(std::move(pieces));
}

MessageResult<Content> render_element_child(const RenderContext& context,
                                            const csl::Element& element,
                                            std::optional<Content>* prefix, bool citation) {
    if (const auto* text = std::get_if<csl::Text>(&element.value)) {
        std::string_view s = citation ? trim_start(text->text) : std::string_view(text->text);
        return apply_csl_formatting(text_at(s, context.span), text->formatting);
    }
    if (const auto* container = std::get_if<csl::Container>(&element.value)) {
        const bool own_block =
            container->display == csl::Display::Block || container->display == csl::Display::Indent;
        Content content = QTRY(render_element_children(
            context, container->children, own_block ? nullptr : prefix, citation && !own_block));
        if (container->display == csl::Display::Block) {
            content = block_with_body(block_new(), BlockBody{std::move(content)});
        } else if (container->display == csl::Display::Indent) {
            CslIndentElem indent;
            indent.body = std::move(content);
            content = make_content(std::move(indent));
        } else if (container->display == csl::Display::LeftMargin && prefix) {
            *prefix =
                content_concat(*prefix ? std::move(**prefix) : empty_content(), std::move(content));
            return empty_content();
        }
        if (content.span().is_detached()) content.set_span(context.span);
        if (container->cited_item && context.link)
            if (std::optional<Location> target = context.link(*container->cited_item)) {
                const NodeSpan span = content.span();
                DirectLinkElem link;
                link.loc = *target;
                link.alt.set(SharedString(content_plain_text(content)));
                link.body = std::move(content);
                content = make_content(std::move(link));
                content.set_span(span);
            }
        return content;
    }
    if (const auto* math = std::get_if<csl::Math>(&element.value)) {
        if (context.routines && context.routines->eval_string && context.host) {
            DiagnosticSink sink;
            auto value =
                context.routines->eval_string(*context.routines, *context.host, sink, math->text,
                                              context.span, EvalMode::math, Scope(), nullptr);
            if (value) return display_value(std::move(*value));
        }
        return text_at(math->text, context.span);
    }
    if (const auto* link = std::get_if<csl::Link>(&element.value)) {
        Url url = QTRY(make_url(link->url));
        Content body = apply_csl_formatting(text_at(link->text, context.span), link->formatting);
        LinkElem made;
        made.dest = LinkDest(LinkTarget(LinkUrl{url}));
        made.body = std::move(body);
        Content content = make_content(std::move(made));
        content.set_span(context.span);
        return content;
    }
    const auto& transparent = std::get<csl::Transparent>(element.value);
    std::optional<Content> supplement =
        context.supplement ? context.supplement(transparent.item) : std::nullopt;
    return apply_csl_formatting(supplement ? std::move(*supplement) : empty_content(),
                                transparent.formatting);
}

// ---- Generation ----------------------------------------------------------

MessageResult<Content> find_bibliography(PassContext& engine) {
    ContentList found =
        introspector_query(engine_introspector(engine), Selector::elem(BibliographyElem::record()));
    if (found.empty())
        return std::unexpected(SharedString("the document does not contain a bibliography"));
    if (found.size() > 1)
        return std::unexpected(SharedString("multiple bibliographies are not yet supported"));
    return found[0];
}

namespace {

std::string locale_code(const std::optional<Lang>& lang, const std::optional<Region>& region) {
    std::string code(lang ? lang_as_str(*lang) : std::string_view("en"));
    if (region) {
        code += '-';
        code += char(region->code[0]);
        code += char(region->code[1]);
    }
    return code;
}

template <class E>
std::string element_locale(const E& e) {
    std::optional<Lang> lang;
    if (e.lang.is_set()) lang = e.lang.get();
    std::optional<Region> region;
    if (e.region.is_set()) region = e.region.get();
    return locale_code(lang, region);
}

struct ItemInfo {
    Label key;
    std::optional<Content> supplement;
    bool hidden = false;
};

struct GroupInfo {
    Location location;
    NodeSpan span;
    bool footnote = false;
    std::vector<ItemInfo> items;
};

Location location_of(const Content& content, std::string_view what) {
    std::optional<Location> location = content_location(content);
    if (!location) throw_internal_error(std::string(what) + " without a location");
    return *location;
}

// A style that reached one of the formatter's bounds left out the rest of
// what it rendered there: one warning for each bound at the first citation
// that reached it, and one for the bibliography (its entries and sorting,
// and the citations the document does not show).
void warn_of_bounds(PassContext& engine, const csl::Rendered& rendered,
                    const std::vector<GroupInfo>& infos, NodeSpan bibliography) {
    if (!engine.sink) return;
    auto warn = [&](NodeSpan span, const csl::BoundsReached& reached) {
        for (std::string& message : csl::bound_warnings(reached))
            engine.sink->warn(
                Diagnostic{span, {}, {}, SharedString(std::move(message)), Severity::warning});
    };
    csl::BoundsReached in_citations;
    csl::BoundsReached elsewhere = rendered.bounds;
    for (std::size_t g = 0; g < rendered.citations.size(); ++g) {
        const csl::BoundsReached& reached = rendered.citations[g].bounds;
        if (g >= infos.size()) {
            elsewhere.macro_depth |= reached.macro_depth;
            elsewhere.steps |= reached.steps;
            continue;
        }
        warn(infos[g].span, csl::BoundsReached{reached.macro_depth && !in_citations.macro_depth,
                                               reached.steps && !in_citations.steps});
        in_citations.macro_depth |= reached.macro_depth;
        in_citations.steps |= reached.steps;
    }
    warn(bibliography, elsewhere);
}

MessageResult<Rc<FormattedWorks>> generate_works(PassContext& engine) {
    const Content bibliography = QTRY(find_bibliography(engine));
    const BibliographyElem& bib = *content_as<BibliographyElem>(bibliography);
    const Location bib_location = location_of(bibliography, "a bibliography");
    const LoadedBibliography loaded = bib.sources.loaded;
    const CslStyle bib_style =
        bib.style.is_set() ? bib.style.get().style : default_bibliography_style().style;
    const csl::LocaleList& locales = csl::archive_locales();

    ContentList groups =
        introspector_query(engine_introspector(engine), Selector::elem(CiteGroup::record()));
    std::vector<GroupInfo> infos;
    infos.reserve(groups.size());
    std::unordered_map<Location, DiagResult<Content>, LocationHasher> failures;
    csl::Driver driver;
    // The styles the requests borrow stay alive until the driver is done.
    std::vector<CslStyle> held;

    for (const Content& group_content : groups) {
        const CiteGroup* group = content_as<CiteGroup>(group_content);
        if (!group) throw_internal_error("a queried cite-group of another kind");
        const Location location = location_of(group_content, "a cite-group");
        if (group->children.empty()) continue;
        bool normal = true;
        DiagnosticList errors;
        std::vector<ItemInfo> items;
        std::vector<csl::CitationItem> request_items;
        items.reserve(group->children.size());
        for (const Content& child : group->children) {
            const CiteElem& cite = *content_as<CiteElem>(child);
            const csl::Entry* entry = loaded.find(cite.key);
            if (!entry) {
                errors.push_back(
                    Diagnostic{child.span(),
                               {},
                               {},
                               SharedString("key `" + std::string(cite.key.name.resolve().view()) +
                                            "` does not exist in the bibliography"),
                               Severity::error});
                continue;
            }
            std::optional<Content> supplement;
            if (cite.supplement.is_set()) supplement = cite.supplement.get();
            const std::optional<CitationForm> form =
                cite.form.is_set() ? cite.form.get()
                                   : std::optional<CitationForm>(CitationForm::normal);
            csl::CitationItem item;
            item.entry = entry;
            if (supplement) item.locator = csl::Locator{csl::Locator::Kind::Custom, "", ""};
            item.hidden = !form.has_value();
            if (form && *form != CitationForm::normal) {
                normal = false;
                switch (*form) {
                    case CitationForm::prose:
                        item.purpose = csl::Purpose::Prose;
                        break;
                    case CitationForm::full:
                        item.purpose = csl::Purpose::Full;
                        break;
                    case CitationForm::author:
                        item.purpose = csl::Purpose::Author;
                        break;
                    case CitationForm::year:
                        item.purpose = csl::Purpose::Year;
                        break;
                    case CitationForm::normal:
                        break;
                }
            }
            items.push_back(ItemInfo{cite.key, std::move(supplement), item.hidden});
            request_items.push_back(std::move(item));
        }
        if (!errors.empty()) {
            failures.emplace(location, std::unexpected(std::move(errors)));
            continue;
        }
        const CiteElem& first = *content_as<CiteElem>(group->children[0]);
        CslStyle style = bib_style;
        if (first.style.is_set() && first.style.get()) style = first.style.get()->style;
        held.push_back(style);
        const bool footnote = normal && style.style().is_note_style();
        csl::CitationRequest request;
        request.items = std::move(request_items);
        request.style = &held.back().style();
        request.locale = element_locale(first);
        request.locales = &locales;
        infos.push_back(GroupInfo{location, group->children[0].span(), footnote, std::move(items)});
        driver.citation(std::move(request));
    }

    const std::string bib_locale = element_locale(bib);
    if (bibliography_full(bib)) {
        for (const csl::Entry& entry : loaded.data->entries) {
            csl::CitationRequest request;
            csl::CitationItem item;
            item.entry = &entry;
            item.hidden = true;
            request.items.push_back(std::move(item));
            request.style = &bib_style.style();
            request.locale = bib_locale;
            request.locales = &locales;
            driver.citation(std::move(request));
        }
    }
    csl::BibliographyRequest bib_request;
    bib_request.style = &bib_style.style();
    bib_request.locale = bib_locale;
    bib_request.locales = &locales;
    csl::Rendered rendered = driver.finish(bib_request);
    warn_of_bounds(engine, rendered, infos, bibliography.span());

    // Rendering.
    FormattedWorks works;
    std::unordered_map<std::string, Location> links;
    if (rendered.bibliography)
        for (std::size_t k = 0; k < rendered.bibliography->items.size(); ++k)
            links.emplace(rendered.bibliography->items[k].key,
                          location_derive(bib_location, k + 1));
    works.citations = std::move(failures);
    const std::size_t pairs = std::min(infos.size(), rendered.citations.size());
    for (std::size_t g = 0; g < pairs; ++g) {
        const GroupInfo& info = infos[g];
        RenderContext context;
        context.routines = engine.routines;
        context.host = engine.host;
        context.span = info.span;
        context.supplement = [&info](std::size_t i) -> std::optional<Content> {
            if (i >= info.items.size()) return std::nullopt;
            return info.items[i].supplement;
        };
        context.link = [&info, &links](std::size_t i) -> std::optional<Location> {
            if (i >= info.items.size()) return std::nullopt;
            auto it = links.find(std::string(info.items[i].key.name.resolve().view()));
            if (it == links.end()) return std::nullopt;
            return it->second;
        };
        Content content;
        const bool all_hidden = std::all_of(info.items.begin(), info.items.end(),
                                            [](const ItemInfo& item) { return item.hidden; });
        if (all_hidden) {
            content = empty_content();
        } else {
            content = QTRY(
                render_element_children(context, rendered.citations[g].elements, nullptr, true));
            if (info.footnote) {
                FootnoteElem note;
                note.body = NoteOrReference{std::move(content)};
                content = make_content(std::move(note));
            }
        }
        works.citations.insert_or_assign(info.location, DiagResult<Content>(std::move(content)));
    }

    if (rendered.bibliography) {
        std::unordered_map<std::string, Location> first_seen;
        for (const GroupInfo& info : infos)
            for (const ItemInfo& item : info.items)
                first_seen.emplace(std::string(item.key.name.resolve().view()), info.location);
        std::vector<ReferenceEntry> references;
        references.reserve(rendered.bibliography->items.size());
        RenderContext context;
        context.routines = engine.routines;
        context.host = engine.host;
        context.span = bibliography.span();
        for (std::size_t k = 0; k < rendered.bibliography->items.size(); ++k) {
            const csl::BibliographyItem& item = rendered.bibliography->items[k];
            ReferenceEntry entry;
            entry.backlink = location_derive(bib_location, k + 1);
            if (item.first_field)
                entry.prefix =
                    QTRY(render_element_child(context, *item.first_field, nullptr, false));
            // In its own grid cell, a body's leading space would show as an indent.
            entry.body = QTRY(render_element_children(context, item.content, &entry.prefix,
                                                      item.first_field.has_value()));
            if (entry.prefix) {
                auto seen = first_seen.find(item.key);
                if (seen != first_seen.end()) {
                    NodeSpan span = entry.prefix->span();
                    if (span.is_detached()) span = bibliography.span();
                    DirectLinkElem link;
                    link.loc = seen->second;
                    link.alt.set(SharedString(content_plain_text(*entry.prefix)));
                    link.body = std::move(*entry.prefix);
                    Content linked = make_content(std::move(link));
                    linked.set_span(span);
                    entry.prefix = std::move(linked);
                }
            }
            references.push_back(std::move(entry));
        }
        works.references = std::move(references);
        works.hanging_indent = rendered.bibliography->hanging_indent;
    }
    return make_rc<FormattedWorks>(std::move(works));
}

}  // namespace

MessageResult<Rc<FormattedWorks>> bibliography_works(PassContext& engine) {
    using Result = DiagResult<Rc<FormattedWorks>>;
    auto compute = [](PassContext& inner) -> Result {
        auto works = generate_works(inner);
        if (!works)
            return std::unexpected(single_diagnostic_list(
                Diagnostic{NodeSpan::detached(), {}, {}, works.error(), Severity::error}));
        return std::move(*works);
    };
    Result result;
    if (!engine.host || !engine.trace || !engine.sink || !engine.route) {
        result = compute(engine);
    } else {
        using Cache =
            MemoCache<Result, Tracked<CompileHost>, TrackedIntrospector, Tracked<TraceTarget>,
                      Tracked<NestingRoute>, TrackedMut<DiagnosticSink>>;
        static NoDestructor<Cache> cache;
        Hasher128 key;
        key.write_bytes("bibliography works", 18);
        result = memoized_sequence(*cache, key.finish128(), engine, compute);
    }
    if (!result) return std::unexpected(result.error()[0].message);
    return std::move(*result);
}

// ---- Lookups of the show rules --------------------------------------------

DiagResult<Content> realize_cite_group(const Content& group, PassContext& engine) {
    const Location location = location_of(group, "a realized cite-group");
    auto works = bibliography_works(engine);
    if (!works) return error_at_span(group.span(), std::move(works).error());
    auto it = (*works)->citations.find(location);
    if (it == (*works)->citations.end()) {
        HintedMessage message;
        message.push_back(SharedString("cannot format citation in isolation"));
        message.push_back(SharedString(
            "check whether this citation is measured without being inserted into the document"));
        return hinted_error_at_span(group.span(), std::move(message));
    }
    return it->second;
}

DiagResult<std::vector<ReferenceEntry>> check_bibliography_style(const FormattedWorks& works,
                                                                 const Content& bibliography,
                                                                 const StyleChain& styles) {
    if (works.references) return *works.references;
    const DerivedCslStyle style =
        style_get_bibliography_style(*content_as<BibliographyElem>(bibliography), styles);
    std::string message = "CSL style is not suitable for bibliographies";
    if (const auto* builtin = std::get_if<CslBuiltinSource>(&style.source.source))
        message = "CSL style \"" + std::string(builtin_style_full_title(builtin->style)) +
                  "\" is not suitable for bibliographies";
    return error_at_span(bibliography.span(), SharedString(message));
}

}  // namespace quorel
