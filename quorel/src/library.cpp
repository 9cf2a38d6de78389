/*
 * Fills one global scope step by step, wraps it as the module `global`, and bundles it with the
 * math module, a `std` binding and the feature set into a `StandardLibrary`. Grouped definitions
 * go through `section`, which holds a category on the scope while they are added; the rest are
 * written to the scope directly. Two statics built on first use sit on top: the routine table,
 * which `build_standard_library` passes to the builder, and the default library, whose first use
 * therefore needs the table as well.
 */
#include "quorel/driver/library.hpp"

#include <string_view>
#include <utility>

#include "library_sections.hpp"
#include "quorel/eval/eval.hpp"
#include "quorel/foundations/array_methods.hpp"
#include "quorel/foundations/dict.hpp"
#include "quorel/foundations/native_rules.hpp"
#include "quorel/foundations/scope_define.hpp"
#include "quorel/html/module.hpp"
#include "quorel/layout/align.hpp"
#include "quorel/layout/dir.hpp"
#include "quorel/layout/flow/fragment.hpp"
#include "quorel/layout/geometry_scope.hpp"
#include "quorel/layout/rules/paged_rules.hpp"
#include "quorel/loading/csv.hpp"
#include "quorel/loading/data_functions.hpp"
#include "quorel/loading/xml.hpp"
#include "quorel/math/module.hpp"
#include "quorel/pdf/mod.hpp"
#include "quorel/query/metadata.hpp"
#include "quorel/query/query_functions.hpp"
#include "quorel/realize/realize.hpp"
#include "quorel/symbols/symbol_modules.hpp"
#include "quorel/utils/internal_error.hpp"
#include "quorel/visualize/color_named.hpp"
#include "quorel/visualize/color_scope.hpp"

namespace quorel {

namespace library_sections {

void define_types(Scope& scope, std::initializer_list<NativeTypeId> ids) {
    for (NativeTypeId id : ids) scope_define_native_type(scope, native_type(id));
}

// Binds each type as an ordinary value under its record's name, where `define_types` leaves the
// binding to `scope_define_native_type`.
void define_type_values(Scope& scope, std::initializer_list<NativeTypeId> ids) {
    for (NativeTypeId id : ids) {
        const NativeTypeRecord& record = native_type(id);
        scope_define_value(scope, record.name, Value(Type(record)));
    }
}

}  // namespace library_sections

namespace {

using library_sections::define_element;
using library_sections::define_type_values;

// Each section stamps its category on what it adds and leaves none behind.
template <class Fill>
void section(Scope& scope, Category category, Fill fill) {
    scope.set_category(category);
    fill(scope);
    scope.clear_category();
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

// Searches the array type's method records by name, so the global `range` is the very record that
// the array type lists. Finding none throws, as no document could cause that.
const NativeFuncRecord& range_record() {
    for (const NativeFuncRecord& record : array_method_records())
        if (record.name == "range") return record;
    throw InternalError("the array type has no range");
}

// Called after the last `section` has cleared the category, so these names are added with none
// set.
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
    // Copied because the config is const; the copy is then moved into `foundations_define`. Absent
    // inputs become an empty dictionary.
    Dictionary inputs = config.inputs ? *config.inputs : dictionary_new();

    Scope global;
    global.set_deduplicate(true);
    global.clear_category();

    foundations_define(global, std::move(inputs), config.features);
    // The sections hold what exists so far and fill as the rest arrives.
    section(global, Category::model, library_sections::define_model);
    section(global, Category::text, library_sections::define_text);
    section(global, Category::layout, library_sections::define_layout);
    section(global, Category::visualize, library_sections::define_visualize);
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

    // `math` is copied here and moved into the library at the end, so both come from the one
    // `math_module()` call.
    scope_define_value(global, "math", Value(math));
    scope_define_value(global, "pdf", Value(pdf_module_scope(config.features)));
    // Only this branch reads `routines`, so a config without the feature may leave it null. With
    // the feature set, a null table or a null `html_module` throws before the call.
    if (config.features.contains(html_feature)) {
        if (!config.routines || !config.routines->html_module)
            throw InternalError("the HTML feature needs the HTML module routine");
        scope_define_value(global, "html", Value(config.routines->html_module()));
    }
    define_prelude(global);

    // The scope is moved away here, so every global definition has to come before this line.
    Module global_module = named_module(std::move(global), "global");
    // A second reference to the same body, so that `std.red` reaches the
    // prelude when a document shadows `red`.
    Binding std_binding{Value(global_module)};
    // `Styles{}` adds no styles of the library's own, so the chain built in `compile_until_stable`
    // holds just the target's styles in front of an empty base.
    return StandardLibrary(std::move(global_module), std::move(math), std::move(std_binding),
                           Styles{}, config.features);
}

const RoutineTable& process_routines() {
    static const RoutineTable routines = [] {
        // The table keeps a pointer to this map, which must therefore be static: a plain local
        // would be gone once the lambda returned. Being finished before the table, it is also
        // destroyed after it.
        static const NativeRuleMap rules = [] {
            NativeRuleMap map = new_native_rule_map();
            layout::register_paged_rules(map);
            html::register_html_rules(map);
            return map;
        }();
        // The evaluator's routines are the base, and the assignments below set the entries that
        // come from the HTML, realization and layout code.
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
    // `inputs` is left out and stays `nullopt`, which gives an empty dictionary.
    return build_library(LibraryConfig{.routines = &process_routines(), .features = features});
}

const StandardLibrary& default_library() {
    // The empty feature set skips the `html` branch, so this library has no `html` module.
    static const StandardLibrary library = build_standard_library(InlineBitSet());
    return library;
}

}  // namespace quorel
