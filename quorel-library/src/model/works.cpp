// Works generation (one memoised run of the citation formatter per document
// and pass) and the lookups of the citation and bibliography show rules; the
// conversion of the formatter's output trees is in works_render.cpp.
#include "quorel/model/works.hpp"

#include <string>
#include <unordered_map>
#include <utility>

#include <csl/driver.hpp>
#include <csl/locale.hpp>

#include "quorel/diag/sink.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/element_fields.hpp"
#include "quorel/foundations/selector.hpp"
#include "quorel/model/bibliography.hpp"
#include "quorel/model/cite.hpp"
#include "quorel/model/footnote_elements.hpp"
#include "quorel/model/link.hpp"
#include "quorel/query/element_index.hpp"
#include "quorel/query/query_functions.hpp"
#include "quorel/query/tracked_index.hpp"
#include "quorel/utils/internal_error.hpp"
#include "quorel/utils/memo.hpp"
#include "quorel/utils/no_destructor.hpp"

// After the index queries it calls.
#include "../query/sequence_memo.hpp"

namespace quorel {

// Succeeds for exactly one bibliography. Both failures are bare messages without a span;
// realize_cite_group attaches the span of its group.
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

// The language falls back to en, and a region adds its two letters: de with region CH gives de-CH,
// and de alone gives de.
std::string locale_code(const std::optional<Lang>& lang, const std::optional<Region>& region) {
    std::string code(lang ? lang_as_str(*lang) : std::string_view("en"));
    if (region) {
        code += '-';
        code += char(region->code[0]);
        code += char(region->code[1]);
    }
    return code;
}

// Reads the fields on the element alone, without a style chain, so values from set rules count
// only if they were stored in these fields beforehand.
template <class E>
std::string element_locale(const E& e) {
    std::optional<Lang> lang;
    if (e.lang.is_set()) lang = e.lang.get();
    std::optional<Region> region;
    if (e.region.is_set()) region = e.region.get();
    return locale_code(lang, region);
}

// What rendering needs of one citation after its request has gone to the driver. Its index equals
// that of the item in the request, which the render callbacks rely on.
struct ItemInfo {
    Label key;
    std::optional<Content> supplement;
    bool hidden = false;
};

// One entry for each group sent to the driver, in the order sent, so entry g belongs to rendered
// citation g.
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
    // Bounds already warned about at a citation. Those reached elsewhere are gathered apart and
    // reported last, at the bibliography.
    csl::BoundsReached in_citations;
    csl::BoundsReached elsewhere = rendered.bounds;
    for (std::size_t g = 0; g < rendered.citations.size(); ++g) {
        const csl::BoundsReached& reached = rendered.citations[g].bounds;
        // Requests beyond the groups are the hidden ones that a full bibliography adds; they have
        // no place in the text to point at.
        if (g >= infos.size()) {
            elsewhere.macro_depth |= reached.macro_depth;
            elsewhere.steps |= reached.steps;
            continue;
        }
        // A bound is masked out once reported: if citations 0 and 2 both reach the step bound,
        // just citation 0 warns of it.
        warn(infos[g].span, csl::BoundsReached{reached.macro_depth && !in_citations.macro_depth,
                                               reached.steps && !in_citations.steps});
        in_citations.macro_depth |= reached.macro_depth;
        in_citations.steps |= reached.steps;
    }
    warn(bibliography, elsewhere);
}

// Works in three stages: each usable cite group becomes a request, the driver formats them all
// together, and its output is rendered to content stored by group location. Formatting is joint
// because numbers and disambiguation in a style can depend on the other citations.
MessageResult<Rc<FormattedWorks>> generate_works(PassContext& engine) {
    const Content bibliography = QTRY(find_bibliography(engine));
    const BibliographyElem& bib = *content_as<BibliographyElem>(bibliography);
    const Location bib_location = location_of(bibliography, "a bibliography");
    // Request items hold pointers to entries found through this object, so it has to stay alive
    // until the driver has finished.
    const LoadedBibliography loaded = bib.sources.loaded;
    const CslStyle bib_style =
        bib.style.is_set() ? bib.style.get().style : default_bibliography_style().style;
    const csl::LocaleList& locales = csl::archive_locales();

    ContentList groups =
        introspector_query(engine_introspector(engine), Selector::elem(CiteGroup::record()));
    std::vector<GroupInfo> infos;
    infos.reserve(groups.size());
    // Groups with unknown keys fail on their own: their errors are stored under their location,
    // and the other groups are still formatted.
    std::unordered_map<Location, DiagResult<Content>, LocationHasher> failures;
    csl::Driver driver;
    // The styles the requests borrow stay alive until the driver is done.
    std::vector<CslStyle> held;

    for (const Content& group_content : groups) {
        const CiteGroup* group = content_as<CiteGroup>(group_content);
        if (!group) throw_internal_error("a queried cite-group of another kind");
        const Location location = location_of(group_content, "a cite-group");
        // An empty group has nothing to format, and the code below reads children[0].
        if (group->children.empty()) continue;
        bool normal = true;
        DiagnosticList errors;
        std::vector<ItemInfo> items;
        std::vector<csl::CitationItem> request_items;
        items.reserve(group->children.size());
        for (const Content& child : group->children) {
            const CiteElem& cite = *content_as<CiteElem>(child);
            const csl::Entry* entry = loaded.find(cite.key);
            // The loop goes on after a missing key, so a group with two unknown keys reports both.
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
            // An unset form means normal. A form set to none is a different case: the item is
            // still sent to the formatter, but marked as hidden.
            const std::optional<CitationForm> form =
                cite.form.is_set() ? cite.form.get()
                                   : std::optional<CitationForm>(CitationForm::normal);
            csl::CitationItem item;
            item.entry = entry;
            // The locator carries no text because the supplement is content, not a string;
            // context.supplement hands that content over by item index at rendering.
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
            // Both lists grow side by side so that they share their indexes. A missing key skips
            // both.
            items.push_back(ItemInfo{cite.key, std::move(supplement), item.hidden});
            request_items.push_back(std::move(item));
        }
        // A group with an error never reaches the driver and gets no entry in infos.
        if (!errors.empty()) {
            failures.emplace(location, std::unexpected(std::move(errors)));
            continue;
        }
        // The first citation speaks for the whole group: its locale, its span and its style. If it
        // has no style, the bibliography's applies.
        const CiteElem& first = *content_as<CiteElem>(group->children[0]);
        CslStyle style = bib_style;
        if (first.style.is_set() && first.style.get()) style = first.style.get()->style;
        held.push_back(style);
        // A note style puts a group in a footnote, but one prose, full, author or year form in it
        // keeps the whole group in the text. Hidden items do not count against it.
        const bool footnote = normal && style.style().is_note_style();
        csl::CitationRequest request;
        request.items = std::move(request_items);
        request.style = &held.back().style();
        request.locale = element_locale(first);
        request.locales = &locales;
        // The info and the request are added together; one without the other would shift the
        // pairing of all later groups.
        infos.push_back(GroupInfo{location, group->children[0].span(), footnote, std::move(items)});
        driver.citation(std::move(request));
    }

    const std::string bib_locale = element_locale(bib);
    // A full bibliography lists uncited entries too, so each entry is also requested as hidden.
    // These requests go last and so leave the indexes of the real groups as they are.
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
    // Maps a key to the location of its bibliography entry, derived from the bibliography's own
    // with k + 1, so the first item uses 1. The backlink below is derived the same way, and the
    // two must match for links to arrive.
    std::unordered_map<std::string, Location> links;
    if (rendered.bibliography)
        for (std::size_t k = 0; k < rendered.bibliography->items.size(); ++k)
            links.emplace(rendered.bibliography->items[k].key,
                          location_derive(bib_location, k + 1));
    works.citations = std::move(failures);
    // Leaves out the hidden requests of a full bibliography: 3 groups and 10 entries give 13
    // rendered citations, of which the first 3 are used.
    const std::size_t pairs = std::min(infos.size(), rendered.citations.size());
    for (std::size_t g = 0; g < pairs; ++g) {
        const GroupInfo& info = infos[g];
        RenderContext context;
        context.routines = engine.routines;
        context.host = engine.host;
        context.span = info.span;
        // Both callbacks refer to locals and are meant for this pass of the loop alone. An index
        // outside the group gives nothing instead of reading past the items.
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
        // A hidden group is stored as empty content and not skipped, since realize_cite_group
        // treats a missing location as an error.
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
        // emplace keeps an existing entry, so a key cited in groups 1 and 4 maps to group 1.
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
            // Tested after the body is rendered, because that call is handed the prefix's address.
            // The prefix links back to the first citation of its key; an entry that no group cites
            // keeps a plain prefix.
            if (entry.prefix) {
                auto seen = first_seen.find(item.key);
                if (seen != first_seen.end()) {
                    // The span and the plain text are read before the prefix is moved into the
                    // link.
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
        // references stays unset when the formatter returns no bibliography, and
        // check_bibliography_style turns that into its error.
        works.references = std::move(references);
        works.hanging_indent = rendered.bibliography->hanging_indent;
    }
    return make_rc<FormattedWorks>(std::move(works));
}

}  // namespace

// Runs generate_works or reuses its cached result, so the cite groups of one pass can share a
// single formatting run.
MessageResult<Rc<FormattedWorks>> bibliography_works(PassContext& engine) {
    using Result = DiagResult<Rc<FormattedWorks>>;
    auto compute = [](PassContext& inner) -> Result {
        auto works = generate_works(inner);
        // The message is wrapped in a diagnostic to fit the cached type and unwrapped again below.
        // The detached span is lost on the way, as just the message goes on.
        if (!works)
            return std::unexpected(single_diagnostic_list(
                Diagnostic{NodeSpan::detached(), {}, {}, works.error(), Severity::error}));
        return std::move(*works);
    };
    Result result;
    // The cache tracks its inputs through these parts, so if one is absent the result is computed
    // directly.
    if (!engine.host || !engine.trace || !engine.sink || !engine.route) {
        result = compute(engine);
    } else {
        using Cache =
            MemoCache<Result, Tracked<CompileHost>, TrackedIntrospector, Tracked<TraceTarget>,
                      Tracked<NestingRoute>, TrackedMut<DiagnosticSink>>;
        static NoDestructor<Cache> cache;
        // The key is the same for each call; the tracked inputs are what tell one document or pass
        // from another. 18 is the byte length of the text and has to follow it.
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
    // Groups are found by location, so one that the document index did not list when the works
    // were made, such as a group that is just measured, ends here.
    if (it == (*works)->citations.end()) {
        HintedMessage message;
        message.push_back(SharedString("cannot format citation in isolation"));
        message.push_back(SharedString(
            "check whether this citation is measured without being inserted into the document"));
        return hinted_error_at_span(group.span(), std::move(message));
    }
    // This may be a stored failure, such as an unknown key, which is then reported for this group.
    return it->second;
}

DiagResult<std::vector<ReferenceEntry>> check_bibliography_style(const FormattedWorks& works,
                                                                 const Content& bibliography,
                                                                 const StyleChain& styles) {
    // Set references mean that the style produced a bibliography; the rest of the function only
    // builds the error.
    if (works.references) return *works.references;
    const DerivedCslStyle style =
        style_get_bibliography_style(*content_as<BibliographyElem>(bibliography), styles);
    std::string message = "CSL style is not suitable for bibliographies";
    // A built-in style has a full title to name; other sources get the general message.
    if (const auto* builtin = std::get_if<CslBuiltinSource>(&style.source.source))
        message = "CSL style \"" + std::string(builtin_style_full_title(builtin->style)) +
                  "\" is not suitable for bibliographies";
    return error_at_span(bibliography.span(), SharedString(message));
}

}  // namespace quorel
