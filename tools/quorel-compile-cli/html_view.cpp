/*
 * Turns content into an HTML string, run by the compiler in place of a layout pass. `compile_html`
 * hands `compile` a callback that realizes the root for the HTML target; a `Writer` then walks the
 * result and realizes the body of each non-void element just before writing it. The walk appends
 * to one shared string, feeds tags to the introspection and notes offsets where anchors could go.
 * Only afterwards, when links and anchor names are known, does `place_anchors` splice the ids in.
 * The document shell goes round the body last, since those offsets count from the body's start.
 */
#include "html_view.hpp"

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <string_view>
#include <utility>

#include "quorel/diag/route.hpp"
#include "quorel/diag/sink.hpp"
#include "quorel/foundations/content_elements.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/style_chain.hpp"
#include "quorel/foundations/target.hpp"
#include "quorel/html/elements.hpp"
#include "quorel/html/module.hpp"
#include "quorel/layout/laid_out_document.hpp"
#include "quorel/layout/spacing_elements.hpp"
#include "quorel/model/document_metadata.hpp"
#include "quorel/query/element_index.hpp"
#include "quorel/query/hash128_hash.hpp"
#include "quorel/query/locator.hpp"
#include "quorel/query/locator_split.hpp"
#include "quorel/query/tag.hpp"
#include "quorel/realize/realize.hpp"
#include "quorel/text/text_elements.hpp"

namespace quorel_cli {

namespace {

using namespace quorel;

// Browsers do not decode character references in these elements, so their text is written
// unescaped and checked by `raw_text` instead.
constexpr std::array<std::string_view, 2> kRawTextElements{"script", "style"};

template <std::size_t N>
bool one_of(const std::array<std::string_view, N>& names, std::string_view name) {
    for (std::string_view n : names)
        if (n == name) return true;
    return false;
}

void escape_text(std::string& out, std::string_view text) {
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            default:
                out += c;
        }
    }
}

// Values are written between double quotes, so besides the ampersand only that quote could end one
// early; angle brackets may stay.
void escape_attribute(std::string& out, std::string_view text) {
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
}

// Only `text` is folded, so `lower` must already be in lower case. The size check comes first
// because the index arithmetic is unsigned.
bool contains_ignoring_case(std::string_view text, std::string_view lower) {
    if (text.size() < lower.size()) return false;
    for (std::size_t i = 0; i + lower.size() <= text.size(); ++i) {
        std::size_t k = 0;
        while (k < lower.size() && std::tolower(static_cast<unsigned char>(text[i + k])) ==
                                       static_cast<unsigned char>(lower[k]))
            ++k;
        if (k == lower.size()) return true;
    }
    return false;
}

std::unexpected<DiagnosticList> error_at(NodeSpan span, std::string message) {
    return error_at_span(span, SharedString(std::move(message)));
}

// Where an element's anchor can go: the first element written between its
// tags in the same body, else an empty span at its start tag.
struct AnchorPlace {
    // Number of the element body that held the start tag; 0 is the root.
    std::size_t body = 0;
    // Offset in the output when the start tag was met, where an empty span would go.
    std::size_t tag_at = 0;
    // Offset just behind the element's name, before its attributes, where an id attribute can be
    // inserted.
    std::optional<std::size_t> element_at = std::nullopt;
    bool element_has_id = false;
    // True until the matching end tag; a closed place no longer takes an element.
    bool open = true;
};

struct Writer {
    realize::RealizationArenas& arenas;
    IntrospectorBuilder& introspection;
    std::size_t current_body = 0;
    // The last body number handed out. It never goes down, so two sibling bodies are not mistaken
    // for one.
    std::size_t bodies = 0;
    // Kept in document order, which decides who gets an element's id when several anchors compete;
    // `place_of` maps a location to its index here.
    std::vector<std::pair<Location, AnchorPlace>> places = {};
    absl::flat_hash_map<Location, std::size_t, Hash128Hash> place_of = {};
    // Fragment names that some `href` points to. A link may come before its target, so the set is
    // complete only after the walk.
    absl::flat_hash_set<std::string> linked = {};

    void tag(const Tag& tag, const std::string& out) {
        introspection.add_tag(tag);
        if (tag.as_start()) {
            // Only the first start tag of a location sets its place; a repeated one leaves the
            // earlier offset alone.
            if (place_of.try_emplace(tag.location(), places.size()).second)
                places.push_back({tag.location(), AnchorPlace{current_body, out.size()}});
        } else if (auto found = place_of.find(tag.location()); found != place_of.end()) {
            places[found->second].second.open = false;
        }
    }

    void element_opened(std::size_t at, bool has_id) {
        // Several open places can take the same element; `place_anchors` settles which of them
        // gets the id. An element in a nested body is passed over, as its body number differs.
        for (auto& [location, place] : places)
            if (place.open && place.body == current_body && !place.element_at) {
                place.element_at = at;
                place.element_has_id = has_id;
            }
    }

    // Realizes an element's body as a container under the next child
    // locator of `split`.
    DiagResult<std::vector<realize::RealizedPair>> realize_body(PassContext& engine,
                                                                LocatorSplit& split,
                                                                const Content& body,
                                                                StyleChain chain) {
        realize::ContainerContentKind kind = realize::ContainerContentKind::HasBlocks;
        // The constant keeps this key apart from the one `element` derives from the same split for
        // writing the body, even where the spans are equal.
        const Locator locator = locator_derive_next(split, Hash128{body.span().bits, 0x68746d6c});
        return engine.routines->realize(realize::HtmlContainer{&kind, &html::html_is_inline},
                                        engine, locator, arenas, body, chain);
    }

    DiagResult<void> pairs(PassContext& engine, const Locator& locator,
                           std::span<const realize::RealizedPair> realized, std::string& out) {
        // One split serves all siblings, so each child's locator depends on those derived before
        // it.
        LocatorSplit split(locator);
        for (const realize::RealizedPair& pair : realized)
            QTRY(one(engine, split, *pair.content, pair.chain, out));
        return {};
    }

    DiagResult<void> one(PassContext& engine, LocatorSplit& split, const Content& content,
                         StyleChain chain, std::string& out) {
        if (const Tag* found = content_tag(content)) {
            tag(*found, out);
        } else if (const TextElem* text = content_as<TextElem>(content)) {
            escape_text(out, text->text.view());
        } else if (content_is<SpaceElem>(content)) {
            out += ' ';
        } else if (content_is<LinebreakElem>(content)) {
            out += "<br>";
        } else if (const SmartQuoteElem* quote = content_as<SmartQuoteElem>(content)) {
            // A setting on the quote itself wins over the style chain, and double is the default.
            // The output is a plain straight quote.
            const bool double_ = quote->double_.is_set()
                                     ? quote->double_.get()
                                     : style_get_typed<bool>(chain, SmartQuoteElem::record(),
                                                             SmartQuoteElem::double_field, true);
            out += double_ ? '"' : '\'';
        } else if (content_is<HElem>(content) || content_is<VElem>(content)) {
            // Spacing has no HTML form.
        } else if (const html::HtmlElem* elem = content_as<html::HtmlElem>(content)) {
            return element(engine, split, content, *elem, chain, out);
        } else if (engine.sink) {
            // Content without an HTML form costs a warning, not the export: it is left out and the
            // walk goes on.
            engine.sink->warn(Diagnostic{content.span(),
                                         {},
                                         {},
                                         SharedString("`" + std::string(content.element().name) +
                                                      "` was ignored during HTML export"),
                                         Severity::warning});
        }
        return {};
    }

    DiagResult<void> element(PassContext& engine, LocatorSplit& split, const Content& content,
                             const html::HtmlElem& elem, StyleChain chain, std::string& out) {
        ResolvedName tag_name = elem.tag.resolve();
        const std::string tag(tag_name.view());
        out += '<';
        out += tag;
        const html::HtmlAttrs attrs = html::html_elem_attrs(elem, chain);
        bool has_id = false;
        // Looked up ahead of the writing loop, because the place has to be recorded while the
        // output still ends at the element's name.
        for (const auto& [name, value] : attrs.pairs) has_id |= name.resolve().view() == "id";
        element_opened(out.size(), has_id);
        for (const auto& [name, value] : attrs.pairs) {
            ResolvedName attr = name.resolve();
            // For example, `href="#intro"` records `intro`, the form in which anchors are compared
            // later.
            if (attr.view() == "href" && value.view().starts_with("#"))
                linked.insert(std::string(value.view().substr(1)));
            out += ' ';
            out += attr.view();
            out += "=\"";
            escape_attribute(out, value.view());
            out += '"';
        }
        out += '>';
        std::optional<Content> body = html::html_elem_body(elem, chain);
        if (html::html_tag_is_void(elem.tag)) {
            // An empty sequence counts as no content. A void element returns here, before any end
            // tag is written.
            const SequenceElem* seq = body ? content_as<SequenceElem>(*body) : nullptr;
            if (body && !(seq && seq->children.empty()))
                return error_at(content.span(),
                                "HTML void element `" + tag + "` may not have content");
            return {};
        }
        if (body) {
            // A body is one level deeper on the route, as a nested layout is.
            NestingRoute route(engine.route, std::nullopt, 1);
            if (auto depth = route.check_layout_depth(); !depth)
                return hinted_error_at_span(content.span(), std::move(depth).error());
            // The deeper route goes into a copy of the context, so the siblings that follow still
            // see the outer depth.
            PassContext inner = engine;
            inner.route = &route;
            std::vector<realize::RealizedPair> realized =
                QTRY(realize_body(inner, split, *body, chain));
            if (one_of(kRawTextElements, tag)) {
                QTRY(raw_text(content.span(), tag, realized, out));
            } else {
                Locator locator =
                    locator_derive_next(split, Hash128{content.span().bits, 0x626f6479});
                const std::size_t outer = current_body;
                // Elements inside this body must not be taken for the anchor places of the
                // enclosing one.
                current_body = ++bodies;
                auto written = pairs(inner, locator, realized, out);
                // Restored before the result is checked, so an error on the way out leaves the
                // number right as well.
                current_body = outer;
                QTRY(std::move(written));
            }
        }
        // Reached without a body too, so an empty `div` still becomes `<div></div>`.
        out += "</";
        out += tag;
        out += '>';
        return {};
    }

    // Text only, and none that would end the element early.
    DiagResult<void> raw_text(NodeSpan span, const std::string& tag,
                              std::span<const realize::RealizedPair> realized, std::string& out) {
        std::string text;
        bool text_only = true;
        for (const realize::RealizedPair& pair : realized) {
            if (const TextElem* t = content_as<TextElem>(*pair.content)) {
                text += t->text.view();
            } else if (content_is<SpaceElem>(*pair.content)) {
                text += ' ';
            } else if (const Tag* tag_item = content_tag(*pair.content)) {
                // Tags print nothing and do not count as foreign content, but the introspection
                // still needs them.
                this->tag(*tag_item, out);
            } else {
                text_only = false;
            }
        }
        // The search has no closing bracket and ignores case: in a `script`, the text `</SCRIPT`
        // is refused whatever follows it.
        if (!text_only || contains_ignoring_case(text, "</" + tag))
            return error_at(span, "HTML raw text element `" + tag +
                                      "` may only hold text that cannot close it");
        out += text;
        return {};
    }
};

// Only anchors that a link names get into the output, from the back so
// that earlier positions stay valid.
void place_anchors(std::string& out, const Writer& writer, const Introspector& index) {
    std::vector<std::pair<std::size_t, std::string>> inserts;
    // Two anchors that meet at one element: the later one takes a span.
    absl::flat_hash_set<std::size_t> given;
    for (const auto& [location, place] : writer.places) {
        const SharedString* anchor = index.anchor_of(location);
        if (!anchor || !writer.linked.contains(std::string(anchor->view()))) continue;
        std::string text;
        // With a tag at 0 before `<p>Hi</p>`, the element's offset is 2 and the result is `<p
        // id="a">Hi</p>`; without a usable element, `<span id="a"></span>` goes in at 0. The
        // `given` test stands last so that an element is claimed only when it can really take the
        // id.
        if (place.element_at && !place.element_has_id && given.insert(*place.element_at).second) {
            text = " id=\"";
            escape_attribute(text, anchor->view());
            text += '"';
            inserts.emplace_back(*place.element_at, std::move(text));
        } else {
            text = "<span id=\"";
            escape_attribute(text, anchor->view());
            text += "\"></span>";
            inserts.emplace_back(place.tag_at, std::move(text));
        }
    }
    // At equal offsets the order of the places is kept, so the later anchor is inserted last and
    // ends up in front.
    std::stable_sort(inserts.begin(), inserts.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [at, text] : inserts) out.insert(at, text);
}

// A root that is one `html` element is the whole document.
const html::HtmlElem* whole_document(std::span<const realize::RealizedPair> realized) {
    const html::HtmlElem* root = nullptr;
    for (const realize::RealizedPair& pair : realized) {
        // Tags leave no markup, so they may stand beside the root. Text, a second element or an
        // empty list means that the shell is still needed.
        if (content_tag(*pair.content)) continue;
        const html::HtmlElem* elem = content_as<html::HtmlElem>(*pair.content);
        if (root || !elem || elem->tag != html::HtmlTag::constant("html")) return nullptr;
        root = elem;
    }
    return root;
}

DiagResult<LaidOutDocument> html_pass(std::string& output, PassContext& engine,
                                      const Content& content, StyleChain styles) {
    const Styles target = target_styles(Target::Html);
    const StyleChain chain = styles.chain(target);
    const Locator root;
    realize::RealizationArenas arenas;
    // Realizing the root fills this in through a pointer, so the title can be read only after that
    // call.
    DocumentMetadata metadata;
    // The endnotes follow the content.
    const Content with_notes = content_concat(content, make_content(html::FootnoteContainer{}));
    std::vector<realize::RealizedPair> realized =
        QTRY(engine.routines->realize(realize::HtmlRoot{&metadata, &html::html_is_inline}, engine,
                                      root, arenas, with_notes, chain));
    IntrospectorBuilder introspection;
    introspection.set_anchor_elements(true);
    Writer writer{arenas, introspection};
    std::string body;
    QTRY(writer.pairs(engine, root, realized, body));
    // Consumes the builder that the writer refers to, so the walk has to be finished; `anchor_of`
    // is available only on the result.
    Introspector index = std::move(introspection).finalize();
    place_anchors(body, writer, index);
    std::string out = "<!DOCTYPE html>";
    // Such a document brings its own head, so neither the charset nor the metadata title is added.
    if (whole_document(realized)) {
        out += body;
    } else {
        out += "<html><head><meta charset=\"utf-8\">";
        if (metadata.title) {
            out += "<title>";
            escape_text(out, metadata.title->view());
            out += "</title>";
        }
        out += "</head><body>";
        out += body;
        out += "</body></html>";
    }
    // Assigned only once the pass has succeeded, and as a whole, so a further run replaces the
    // text instead of adding to it.
    output = std::move(out);
    return LaidOutDocument{{}, std::move(metadata), std::move(index)};
}

}  // namespace

WithWarnings<std::string> compile_html(const CompileHost& host) {
    std::string output;
    // The pass can return only a laid-out document, so the HTML leaves through the captured
    // string, which outlives the `compile` call.
    LayoutDocumentFn pass = [&output](PassContext& engine, const Content& content,
                                      StyleChain styles) {
        return html_pass(output, engine, content, styles);
    };
    WithWarnings<LaidOutDocument> result = compile(host, pass);
    // On failure the text is dropped, but the warnings gathered so far still reach the caller.
    if (!result.output) return {std::unexpected(result.output.error()), std::move(result.warnings)};
    return {std::move(output), std::move(result.warnings)};
}

}  // namespace quorel_cli
