// The paged rules of citations, the bibliography and the display elements of
// formatted citations.
#include "bibliography_rules.hpp"

#include <algorithm>
#include <initializer_list>
#include <utility>
#include <vector>

#include "../flow/fields.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/element_fields.hpp"
#include "quorel/foundations/native_rules.hpp"
#include "quorel/layout/container_elements.hpp"
#include "quorel/layout/grid/cellgrid_resolve.hpp"
#include "quorel/layout/grid/grid_elems.hpp"
#include "quorel/layout/grid/grid_layout.hpp"
#include "quorel/layout/pad_element.hpp"
#include "quorel/layout/spacing_elements.hpp"
#include "quorel/model/bibliography.hpp"
#include "quorel/model/cite.hpp"
#include "quorel/model/structure_elements.hpp"
#include "quorel/model/works.hpp"
#include "quorel/pdf/marker_tag.hpp"
#include "quorel/text/text_props.hpp"

namespace quorel::layout {

namespace {

// The delta is relative: the body is set 100 lighter than the weight around it, not at a fixed
// weight.
DiagResult<Content> csl_light_rule(const Content& content, PassContext&, const StyleChain&) {
    Styles added;
    push_style_text_weight_delta(added, WeightDelta{-100}, content.span());
    return content_with_styles(content_as<CslLightElem>(content)->body, std::move(added));
}

// No side is set: the amount comes from the `pad` settings in force.
DiagResult<Content> csl_indent_rule(const Content& content, PassContext&, const StyleChain&) {
    PadElem pad;
    pad.body = content_as<CslIndentElem>(content)->body;
    return make_content(std::move(pad));
}

DiagResult<Content> cite_group_rule(const Content& content, PassContext& engine,
                                    const StyleChain&) {
    return realize_cite_group(content, engine);
}

// Sets the side a line starts from and leaves the other three as they were. With 1.5em,
// left-to-right text gets it on the left and right-to-left text on the right.
void set_start_side(SidesRel& sides, Direction dir, Relative amount) {
    switch (dir) {
        case Direction::LTR:
            sides.left = amount;
            break;
        case Direction::RTL:
            sides.right = amount;
            break;
        case Direction::TTB:
            sides.top = amount;
            break;
        case Direction::BTT:
            sides.bottom = amount;
            break;
    }
}

// The cell carries the span its caller passes, here the whole bibliography's, not one taken from
// the body.
Content grid_cell(Content body, NodeSpan span) {
    GridCell cell;
    cell.body = std::move(body);
    Content made = make_content(std::move(cell));
    made.set_span(span);
    return made;
}

TrackSizings tracks(std::initializer_list<SizeSpec> sizes) {
    TrackSizings out;
    for (const SizeSpec& size : sizes) out.sizes.push_back(size);
    return out;
}

// Labels and entries in two columns when the style sets a first field apart.
DiagResult<Content> labelled_references(const std::vector<ReferenceEntry>& references,
                                        PassContext& engine, const StyleChain& styles,
                                        NodeSpan span) {
    // Rows stand as far apart as paragraphs do under the styles in force.
    const Length row_gutter = style_get<ParElem, element_field_id<ParElem>("spacing")>(styles);
    GridElem grid;
    // Two cells for each reference, label then entry: three references give six children.
    grid.children = SharedVector<GridChildInput>::with_capacity(references.size() * 2);
    for (const ReferenceEntry& entry : references) {
        // An entry without a prefix still gets an empty label. Leaving the cell out would shift
        // each later cell by one and put entries in the label column. The backlink's location sits
        // on the label here, while the list form puts it on the entry's body.
        Content label =
            content_with_location(entry.prefix ? *entry.prefix : empty_content(), entry.backlink);
        grid.children.push_back(GridChildInput::of_item(GridItemInput{
            GridItemInput::Kind::Cell, grid_cell(mark_list_item_part(std::move(label)), span)}));
        grid.children.push_back(GridChildInput::of_item(
            GridItemInput{GridItemInput::Kind::Cell, grid_cell(mark_bib_entry(entry.body), span)}));
    }
    // With two columns the children fill the rows in the order they were pushed, so each row is
    // one reference.
    grid.columns.set(tracks({SizeSpec::automatic(), SizeSpec::automatic()}));
    grid.column_gutter.set(tracks({SizeSpec::rel(Relative::from_length(Length::ems(0.65)))}));
    grid.row_gutter.set(tracks({SizeSpec::rel(Relative::from_length(row_gutter))}));
    Content made = make_content(std::move(grid));
    made.set_span(span);
    // Only failure matters here: the resolved grid is dropped, and an error ends the rule before
    // the grid is wrapped for layout.
    QTRY(cellgrid_for_grid(made, engine, styles));
    return mark_bibliography(block_multi_layouter(std::move(made), &layout_grid), true);
}

// One block per entry, the first line hanging out by 1.5em when the style
// asks for it.
Content listed_references(const std::vector<ReferenceEntry>& references, bool hanging,
                          const StyleChain& styles, NodeSpan span) {
    std::vector<Content> blocks;
    blocks.reserve(references.size());
    for (const ReferenceEntry& entry : references) {
        // Located and marked before the negative space is put in front, so that space stays
        // outside the entry's mark.
        Content realized = mark_bib_entry(content_with_location(entry.body, entry.backlink));
        BlockElem block;
        if (hanging) {
            // The inset moves the whole block in by 1.5em and this space pulls the first line
            // back: it starts at 1.5 - 1.5 = 0em, the lines after it at 1.5em. The two amounts
            // must change together.
            HElem back;
            back.amount = Spacing::rel(Relative::from_length(Length::ems(-1.5)));
            realized = content_concat(make_content(std::move(back)), std::move(realized));
            SidesRel inset;
            // The inset has to be on the side where lines start, or the negative space would push
            // the first line out of the block in right-to-left text.
            set_start_side(inset, fields::text_direction(styles),
                           Relative::from_length(Length::ems(1.5)));
            block.inset.set(inset);
        }
        block.body.set(BlockBody{std::move(realized)});
        Content made = make_content(std::move(block));
        made.set_span(span);
        blocks.push_back(std::move(made));
    }
    return mark_bibliography(sequence_from_items(std::move(blocks)), false);
}

// Puts the heading, if there is one, before the references, which form a grid or a list. An error
// from loading the works, checking the style or resolving the grid is returned in place of the
// content, so no partial bibliography comes out.
DiagResult<Content> bibliography_rule(const Content& content, PassContext& engine,
                                      const StyleChain& styles) {
    const NodeSpan span = content.span();
    std::vector<Content> seq;
    if (std::optional<Content> heading = bibliography_heading(content, styles))
        seq.push_back(std::move(*heading));
    auto works = bibliography_works(engine);
    // The failure is reported at the bibliography element's span.
    if (!works) return error_at_span(span, std::move(works).error());
    std::vector<ReferenceEntry> references =
        QTRY(check_bibliography_style(**works, content, styles));
    // One prefix is enough to choose the grid for all references; those without one get an empty
    // label. The hanging indent is consulted only for the list, so it has no effect once a label
    // exists.
    const bool labelled = std::any_of(references.begin(), references.end(),
                                      [](const ReferenceEntry& e) { return e.prefix.has_value(); });
    if (labelled)
        seq.push_back(QTRY(labelled_references(references, engine, styles, span)));
    else
        seq.push_back(listed_references(references, (*works)->hanging_indent, styles, span));
    return sequence_from_items(std::move(seq));
}

}  // namespace

// Binds each element to its rule for the paged target only. The table is local, but the records
// and functions it points to are what gets registered.
void register_bibliography_rules(NativeRuleMap& map) {
    const std::pair<const ElementRecord*, NativeRuleFn> rows[] = {
        {&CslLightElem::record(), &csl_light_rule},
        {&CslIndentElem::record(), &csl_indent_rule},
        {&CiteGroup::record(), &cite_group_rule},
        {&BibliographyElem::record(), &bibliography_rule},
    };
    for (const auto& [element, rule] : rows)
        register_native_rule(map, *element, Target::Paged, rule);
}

}  // namespace quorel::layout
