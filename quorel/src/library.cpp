#include "quorel/driver/library.hpp"

#include <string_view>
#include <utility>

#include "quorel/eval/eval.hpp"
#include "quorel/foundations/array_methods.hpp"
#include "quorel/foundations/content_elements.hpp"
#include "quorel/foundations/dict.hpp"
#include "quorel/foundations/native_rules.hpp"
#include "quorel/foundations/scope_define.hpp"
#include "quorel/foundations/text_constructors.hpp"
#include "quorel/html/module.hpp"
#include "quorel/layout/align.hpp"
#include "quorel/layout/align_element.hpp"
#include "quorel/layout/container_elements.hpp"
#include "quorel/layout/dir.hpp"
#include "quorel/layout/flow/fragment.hpp"
#include "quorel/layout/geometry_scope.hpp"
#include "quorel/layout/grid/grid_elems.hpp"
#include "quorel/layout/grid/table_elems.hpp"
#include "quorel/layout/hide_element.hpp"
#include "quorel/layout/measure.hpp"
#include "quorel/layout/pad_element.hpp"
#include "quorel/layout/page.hpp"
#include "quorel/layout/pagebreak.hpp"
#include "quorel/layout/placement_elements.hpp"
#include "quorel/layout/rules/paged_rules.hpp"
#include "quorel/layout/spacing_elements.hpp"
#include "quorel/layout/stack_element.hpp"
#include "quorel/layout/transform_elements.hpp"
#include "quorel/loading/csv.hpp"
#include "quorel/loading/data_functions.hpp"
#include "quorel/loading/xml.hpp"
#include "quorel/math/module.hpp"
#include "quorel/model/bibliography.hpp"
#include "quorel/model/cite.hpp"
#include "quorel/model/document_element.hpp"
#include "quorel/model/figure.hpp"
#include "quorel/model/footnote_elements.hpp"
#include "quorel/model/markup_elements.hpp"
#include "quorel/model/numbering.hpp"
#include "quorel/model/outline.hpp"
#include "quorel/model/quote.hpp"
#include "quorel/model/structure_elements.hpp"
#include "quorel/model/title_element.hpp"
#include "quorel/pdf/mod.hpp"
#include "quorel/query/layout_function.hpp"
#include "quorel/query/metadata.hpp"
#include "quorel/query/query_functions.hpp"
#include "quorel/realize/realize.hpp"
#include "quorel/symbols/symbol_modules.hpp"
#include "quorel/text/case.hpp"
#include "quorel/text/deco.hpp"
#include "quorel/text/shift.hpp"
#include "quorel/text/text_elements.hpp"
#include "quorel/utils/internal_error.hpp"
#include "quorel/visualize/color_named.hpp"
#include "quorel/visualize/color_scope.hpp"
#include "quorel/visualize/curve_elements.hpp"
#include "quorel/visualize/image/image_elem.hpp"
#include "quorel/visualize/shape_elements.hpp"

namespace quorel {

namespace {

// Each section stamps its category on what it adds and leaves none behind.
template <class Fill>
void section(Scope& scope, Category category, Fill fill) {
    scope.set_category(category);
    fill(scope);
    scope.clear_category();
}

void define_types(Scope& scope, std::initializer_list<NativeTypeId> ids) {
    for (NativeTypeId id : ids) scope_define_native_type(scope, native_type(id));
}

// Types that the section names itself, by their short names.
void define_type_values(Scope& scope, std::initializer_list<NativeTypeId> ids) {
    for (NativeTypeId id : ids) {
        const NativeTypeRecord& record = native_type(id);
        scope_define_value(scope, record.name, Value(Type(record)));
    }
}

// An element's constructor, bound under the name documents call it by.
template <class Elem>
void define_element(Scope& scope, std::string_view name) {
    scope_define_value(scope, name,
                       Value(Function{FunctionRepr(&Elem::record()), NodeSpan::detached()}));
}

// The document structure elements that exist so far, in their scope order.
void define_model(Scope& scope) {
    define_element<DocumentElem>(scope, "document");
    define_element<ParElem>(scope, "par");
    define_element<ParbreakElem>(scope, "parbreak");
    define_element<StrongElem>(scope, "strong");
    define_element<EmphElem>(scope, "emph");
    define_element<ListElem>(scope, "list");
    define_element<EnumElem>(scope, "enum");
    define_element<TermsElem>(scope, "terms");
    define_element<LinkElem>(scope, "link");
    define_element<TitleElem>(scope, "title");
    define_element<HeadingElem>(scope, "heading");
    define_element<FigureElem>(scope, "figure");
    define_element<QuoteElem>(scope, "quote");
    define_element<FootnoteElem>(scope, "footnote");
    define_element<OutlineElem>(scope, "outline");
    define_element<RefElem>(scope, "ref");
    define_element<CiteElem>(scope, "cite");
    define_element<BibliographyElem>(scope, "bibliography");
    define_element<TableElem>(scope, "table");
    scope_define_native_func(scope, numbering_record());
}

void define_text(Scope& scope) {
    define_element<TextElem>(scope, "text");
    define_element<LinebreakElem>(scope, "linebreak");
    define_element<SmartQuoteElem>(scope, "smartquote");
    define_element<SubElem>(scope, "sub");
    define_element<SuperElem>(scope, "super");
    define_element<UnderlineElem>(scope, "underline");
    define_element<OverlineElem>(scope, "overline");
    define_element<StrikeElem>(scope, "strike");
    define_element<HighlightElem>(scope, "highlight");
    define_element<SmallcapsElem>(scope, "smallcaps");
    define_element<RawElem>(scope, "raw");
    scope_define_native_func(scope, lower_record());
    scope_define_native_func(scope, upper_record());
    scope_define_native_func(scope, lorem_record());
}

void define_layout(Scope& scope) {
    define_types(scope, {NativeTypeId::length, NativeTypeId::angle, NativeTypeId::ratio,
                         NativeTypeId::relative, NativeTypeId::fraction, NativeTypeId::direction,
                         NativeTypeId::alignment});
    // The elements in their scope order; the others arrive between them.
    define_element<PageElem>(scope, "page");
    define_element<PagebreakElem>(scope, "pagebreak");
    define_element<VElem>(scope, "v");
    define_element<HElem>(scope, "h");
    define_element<BoxElem>(scope, "box");
    define_element<BlockElem>(scope, "block");
    define_element<StackElem>(scope, "stack");
    define_element<GridElem>(scope, "grid");
    define_element<ColumnsElem>(scope, "columns");
    define_element<ColbreakElem>(scope, "colbreak");
    define_element<PlaceElem>(scope, "place");
    define_element<AlignElem>(scope, "align");
    define_element<PadElem>(scope, "pad");
    define_element<RepeatElem>(scope, "repeat");
    define_element<MoveElem>(scope, "move");
    define_element<ScaleElem>(scope, "scale");
    define_element<RotateElem>(scope, "rotate");
    define_element<SkewElem>(scope, "skew");
    define_element<HideElem>(scope, "hide");
    // Last in the section.
    scope_define_native_func(scope, measure_record());
    scope_define_native_func(scope, layout_function_record());
}

void define_visualize(Scope& scope) {
    define_type_values(scope, {NativeTypeId::color, NativeTypeId::gradient, NativeTypeId::tiling,
                               NativeTypeId::stroke});
    define_element<ImageElem>(scope, "image");
    define_element<LineElem>(scope, "line");
    define_element<RectElem>(scope, "rect");
    define_element<SquareElem>(scope, "square");
    define_element<EllipseElem>(scope, "ellipse");
    define_element<CircleElem>(scope, "circle");
    define_element<PolygonElem>(scope, "polygon");
    define_element<CurveElem>(scope, "curve");
    Binding& path = scope_define_value(
        scope, "path", Value(Function{FunctionRepr(&PathElem::record()), NodeSpan::detached()}));
    path.deprecation = Deprecation{SharedString(kPathDeprecation), std::nullopt};
    Binding& pattern =
        scope_define_value(scope, "pattern", Value(Type(native_type(NativeTypeId::tiling))));
    pattern.deprecation =
        Deprecation{SharedString("the name `pattern` is deprecated, use `tiling` instead"),
                    SharedString("0.15.0")};
}

void define_introspection(Scope& scope) {
    define_type_values(scope, {NativeTypeId::location, NativeTypeId::counter, NativeTypeId::state});
    define_element<MetadataElem>(scope, "metadata");
    scope_define_native_func(scope, here_record());
    scope_define_native_func(scope, query_record());
    scope_define_native_func(scope, locate_record());
}

Module named_module(Scope scope, std::string_view name) {
    return module_with_name(module_new_from_scope(std::move(scope)), SharedString(name));
}

const NativeFuncRecord& range_record() {
    for (const NativeFuncRecord& record : array_method_records())
        if (record.name == "range") return record;
    throw InternalError("the array type has no range");
}

void define_prelude(Scope& scope) {
    for (const NamedColor& named : kNamedColors)
        scope_define_value(scope, named.name, Value(named.color));
    for (ColorSpace space : {ColorSpace::D65Gray, ColorSpace::Oklab, ColorSpace::Oklch,
                             ColorSpace::Srgb, ColorSpace::Cmyk})
        scope_define_native_func(scope, color_constructor_record(space));
    scope_define_native_func(scope, range_record());
    for (const DirectionConstant& constant : kDirectionConstants)
        scope_define_value(scope, constant.name, direction_value(constant.value));
    for (const AlignmentConstant& constant : kAlignmentConstants)
        scope_define_value(scope, constant.name, alignment_value(constant.value));
}

}  // namespace

StandardLibrary build_library(const LibraryConfig& config) {
    Module math = math_module();
    Dictionary inputs = config.inputs ? *config.inputs : dictionary_new();

    Scope global;
    global.set_deduplicate(true);
    global.clear_category();

    foundations_define(global, std::move(inputs), config.features);
    // The sections hold what exists so far and fill as the rest arrives.
    section(global, Category::model, define_model);
    section(global, Category::text, define_text);
    section(global, Category::layout, define_layout);
    section(global, Category::visualize, define_visualize);
    section(global, Category::introspection, define_introspection);
    section(global, Category::data_loading, [](Scope& scope) {
        scope_define_native_func(scope, read_record());
        scope_define_native_func(scope, csv_record());
        scope_define_native_func(scope, json_record());
        scope_define_native_func(scope, toml_record());
        scope_define_native_func(scope, yaml_record());
        scope_define_native_func(scope, cbor_record());
        scope_define_native_func(scope, xml_record());
    });
    section(global, Category::symbols, define_symbol_modules);

    scope_define_value(global, "math", Value(math));
    scope_define_value(global, "pdf", Value(pdf_module_scope(config.features)));
    if (config.features.contains(html_feature)) {
        if (!config.routines || !config.routines->html_module)
            throw InternalError("the HTML feature needs the HTML module routine");
        scope_define_value(global, "html", Value(config.routines->html_module()));
    }
    define_prelude(global);

    Module global_module = named_module(std::move(global), "global");
    // A second reference to the same body, so that `std.red` reaches the
    // prelude when a document shadows `red`.
    Binding std_binding{Value(global_module)};
    return StandardLibrary(std::move(global_module), std::move(math), std::move(std_binding),
                           Styles{}, config.features);
}

const RoutineTable& process_routines() {
    static const RoutineTable routines = [] {
        static const NativeRuleMap rules = [] {
            NativeRuleMap map = new_native_rule_map();
            layout::register_paged_rules(map);
            html::register_html_rules(map);
            return map;
        }();
        RoutineTable table = eval::routines();
        table.native_rules = &rules;
        table.html_module = &html::html_module;
        table.html_colored_span = &html::html_colored_span;
        table.realize = &realize::realize;
        table.layout_frame = &layout::layout_frame_routine;
        return table;
    }();
    return routines;
}

StandardLibrary build_standard_library(const InlineBitSet& features) {
    return build_library(LibraryConfig{.routines = &process_routines(), .features = features});
}

const StandardLibrary& default_library() {
    static const StandardLibrary library = build_standard_library(InlineBitSet());
    return library;
}

}  // namespace quorel
