// The registration of the HTML rules, the rules that need no file of their
// own, and the names and helpers every rule shares.
#include <utility>

#include "quorel/foundations/content_ops.hpp"
#include "quorel/html/module.hpp"
#include "quorel/layout/container_elements.hpp"
#include "quorel/layout/grid/table_elems.hpp"
#include "quorel/model/bibliography.hpp"
#include "quorel/model/cite.hpp"
#include "quorel/model/figure.hpp"
#include "quorel/model/footnote_elements.hpp"
#include "quorel/model/heading.hpp"
#include "quorel/model/link.hpp"
#include "quorel/model/markup_elements.hpp"
#include "quorel/model/outline.hpp"
#include "quorel/model/quote.hpp"
#include "quorel/model/reference.hpp"
#include "quorel/model/structure_elements.hpp"
#include "quorel/model/title_element.hpp"
#include "quorel/text/case.hpp"
#include "quorel/text/deco.hpp"
#include "quorel/text/raw/raw.hpp"
#include "quorel/text/shift.hpp"
#include "quorel/visualize/image/image_elem.hpp"
#include "rule_support.hpp"

namespace quorel::html {

// Built on the first call and kept until the program ends, so callers can hold the reference. The
// language guarantees that a function's static is initialised once, even when several threads
// arrive together.
const RuleNames& rule_names() {
    static const RuleNames names = [] {
        // Two short helpers keep tags and attributes apart by type, since some words, such as
        // `cite` or `span`, could be read as either.
        auto t = [](std::string_view text) { return HtmlTag::constant(text); };
        auto a = [](std::string_view text) { return HtmlAttr::constant(text); };
        // Designated initialisers must follow the order in which RuleNames declares its members,
        // so a new name goes to the same place in both lists. Some members differ from the text
        // they stand for: `class` is a C++ keyword, and `aria-level` and `data-lang` contain a
        // hyphen.
        return RuleNames{.p = t("p"),
                         .strong = t("strong"),
                         .em = t("em"),
                         .sub = t("sub"),
                         .sup = t("sup"),
                         .s = t("s"),
                         .mark = t("mark"),
                         .span = t("span"),
                         .div = t("div"),
                         .ul = t("ul"),
                         .ol = t("ol"),
                         .li = t("li"),
                         .dl = t("dl"),
                         .dt = t("dt"),
                         .dd = t("dd"),
                         .figure = t("figure"),
                         .figcaption = t("figcaption"),
                         .blockquote = t("blockquote"),
                         .nav = t("nav"),
                         .section = t("section"),
                         .a = t("a"),
                         .h1 = t("h1"),
                         .h2 = t("h2"),
                         .h3 = t("h3"),
                         .h4 = t("h4"),
                         .h5 = t("h5"),
                         .h6 = t("h6"),
                         .table = t("table"),
                         .thead = t("thead"),
                         .tbody = t("tbody"),
                         .tfoot = t("tfoot"),
                         .tr = t("tr"),
                         .th = t("th"),
                         .td = t("td"),
                         .img = t("img"),
                         .pre = t("pre"),
                         .code = t("code"),
                         .style = a("style"),
                         .class_ = a("class"),
                         .role = a("role"),
                         .aria_level = a("aria-level"),
                         .reversed = a("reversed"),
                         .start = a("start"),
                         .value = a("value"),
                         .cite = a("cite"),
                         .href = a("href"),
                         .colspan = a("colspan"),
                         .rowspan = a("rowspan"),
                         .src = a("src"),
                         .alt = a("alt"),
                         .data_lang = a("data-lang")};
    }();
    return names;
}

// Turns the element into content that other rules can nest or return. Callers pass a span when
// errors about the result should point to the source, and leave it out otherwise.
Content html_content(HtmlElem elem, NodeSpan span) {
    Content made = make_content(std::move(elem));
    // A detached span says nothing about the source, so it is not written over what make_content
    // left.
    if (!span.is_detached()) made.set_span(span);
    return made;
}

// Short form for elements that need no attributes; rules that set some build the HtmlElem
// themselves and call html_content. The body is optional and goes on as given. with_body returns a
// reference to the temporary, and the move hands that element over instead of copying it.
Content html_wrap(HtmlTag tag, std::optional<Content> body, NodeSpan span) {
    return html_content(std::move(HtmlElem::of(tag).with_body(std::move(body))), span);
}

namespace {

// In paged output a frame is its body; inside a frame the target is paged,
// so nested frames show their bodies too.
DiagResult<Content> frame_rule(const Content& content, PassContext&, const StyleChain&) {
    // Registered for the paged target, unlike the other rules here, so it applies where a frame's
    // content is laid out.
    return content_as<FrameElem>(content)->body;
}

// It only marks that the default rule made the footnote.
DiagResult<Content> footnote_marker_rule(const Content&, PassContext&, const StyleChain&) {
    // Empty content satisfies the need for a rule while the marker leaves nothing in the output.
    return empty_content();
}

// Adds no HTML of its own. What a reference looks like is decided in show_reference, and its
// errors pass through with no change.
DiagResult<Content> ref_rule(const Content& content, PassContext& engine,
                             const StyleChain& styles) {
    return show_reference(content, engine, styles);
}

// A line adds no markup around its body. The breaks between lines and the surrounding `code`
// element come from raw_rule, so adding either here would double them.
DiagResult<Content> raw_line_rule(const Content& content, PassContext&, const StyleChain&) {
    return content_as<RawLineElem>(content)->body;
}

}  // namespace

// Fills the map with one rule for each element type. An element type added to the HTML export
// needs a row here as well as its declaration in rule_support.hpp, or a definition above if the
// rule is local to this file.
void register_html_rules(NativeRuleMap& map) {
    // Pairs the address of an element's record with its rule. The array lives only for this call,
    // but the records and functions it points to are not part of it.
    const std::pair<const ElementRecord*, NativeRuleFn> rows[] = {
        {&ParElem::record(), &par_rule},
        {&StrongElem::record(), &strong_rule},
        {&EmphElem::record(), &emph_rule},
        {&ListElem::record(), &list_rule},
        {&EnumElem::record(), &enum_rule},
        {&TermsElem::record(), &terms_rule},
        {&LinkElem::record(), &link_rule},
        {&DirectLinkElem::record(), &direct_link_rule},
        {&TitleElem::record(), &title_rule},
        {&HeadingElem::record(), &heading_rule},
        {&FigureElem::record(), &figure_rule},
        {&FigureCaptionElem::record(), &caption_rule},
        {&QuoteElem::record(), &quote_rule},
        {&FootnoteElem::record(), &footnote_rule},
        {&FootnoteMarkerElem::record(), &footnote_marker_rule},
        {&FootnoteContainer::record(), &footnote_container_rule},
        {&FootnoteEntryElem::record(), &footnote_entry_rule},
        {&OutlineElem::record(), &outline_rule},
        {&OutlineEntryElem::record(), &outline_entry_rule},
        {&RefElem::record(), &ref_rule},
        {&CiteGroup::record(), &cite_group_rule},
        {&BibliographyElem::record(), &bibliography_rule},
        {&CslLightElem::record(), &csl_light_rule},
        {&CslIndentElem::record(), &csl_indent_rule},
        {&TableElem::record(), &table_rule},
        {&SubElem::record(), &sub_rule},
        {&SuperElem::record(), &super_rule},
        {&UnderlineElem::record(), &underline_rule},
        {&OverlineElem::record(), &overline_rule},
        {&StrikeElem::record(), &strike_rule},
        {&HighlightElem::record(), &highlight_rule},
        {&SmallcapsElem::record(), &smallcaps_rule},
        {&RawElem::record(), &raw_rule},
        {&RawLineElem::record(), &raw_line_rule},
        {&BlockElem::record(), &block_rule},
        {&BoxElem::record(), &box_rule},
        {&ImageElem::record(), &image_rule},
    };
    // All the rows are for the HTML target, which is why the rows themselves name none.
    for (const auto& [element, rule] : rows)
        register_native_rule(map, *element, Target::Html, rule);
    // Kept out of the rows because its target differs: as a row it would be registered for HTML
    // and do nothing for paged layout.
    register_native_rule(map, FrameElem::record(), Target::Paged, &frame_rule);
}

}  // namespace quorel::html
