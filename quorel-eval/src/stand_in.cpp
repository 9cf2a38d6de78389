/*
 * Supplies a small library and a host with a single source text, enough to run the evaluator. The
 * global scope gathers a few elements, `repr`, `calc` and two colours; it is wrapped in a module
 * and built once per process. The host keeps a pointer to whichever library it is given and
 * answers requests by file id, with a not-found error for anything but its one source.
 */
#include "quorel/eval/stand_in.hpp"

#include "quorel/foundations/args.hpp"
#include "quorel/foundations/calc.hpp"
#include "quorel/foundations/castable.hpp"
#include "quorel/foundations/content_elements.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/math/equation.hpp"
#include "quorel/math/lr.hpp"
#include "quorel/model/markup_elements.hpp"
#include "quorel/syntax/package.hpp"
#include "quorel/syntax/project_path.hpp"
#include "quorel/text/text_elements.hpp"
#include "quorel/utils/no_destructor.hpp"
#include "quorel/visualize/color.hpp"

namespace quorel::eval {
namespace {

// Takes the value from the positional arguments; if that fails, the error is returned before any
// text is made.
DiagResult<Value> repr_entry(PassContext&, const Context&, Arguments& args) {
    Value value = QTRY(expect_positional<Castable<Value>>(args, "value"));
    return Value(repr_value(value));
}
const NativeFuncRecord repr_record{.name = "repr",
                                   .title = "Representation",
                                   .docs = "Returns the string representation of a value.",
                                   .keywords = {},
                                   .call = &repr_entry,
                                   .params = nullptr,
                                   .returns = nullptr,
                                   .scope = nullptr,
                                   .contextual = false};

// Stores the address of the element's record in a function value, the same pointer that
// `eval_set_rule` takes out again. The span is detached because no source text defines the
// element.
template <class E>
void define_element(Scope& scope, std::string_view name) {
    scope.define(name, Value(Function{FunctionRepr(&E::record()), NodeSpan::detached()}));
}

Scope global_scope() {
    Scope scope;
    define_element<TextElem>(scope, "text");
    define_element<StrongElem>(scope, "strong");
    define_element<EmphElem>(scope, "emph");
    define_element<HeadingElem>(scope, "heading");
    define_element<LinkElem>(scope, "link");
    define_element<RawElem>(scope, "raw");
    define_element<EquationElem>(scope, "equation");
    scope.define_native_function(repr_record);
    scope.define("calc", Value(build_calc_module()));
    scope.define("red", Value(Color::rgb(1.0f, 0.2549f, 0.2118f)));
    scope.define("black", Value(Color::luma(0.0f)));
    return scope;
}

}  // namespace

// The static is initialised on the first call, even with several threads, and later calls return
// the same object. `NoDestructor` keeps it from being destroyed at exit, so the reference stays
// valid until the process ends.
const StandardLibrary& stand_in_library() {
    static NoDestructor<StandardLibrary> library([] {
        Module global = module_with_name(module_new_from_scope(global_scope()), "global");
        Scope math_scope;
        define_element<LrElem>(math_scope, "lr");
        Module math = module_with_name(module_new_from_scope(std::move(math_scope)), "math");
        // Made from the same module as `global`, so both give access to the same definitions.
        Binding std_binding{Value(global)};
        return StandardLibrary(global, math, std::move(std_binding));
    }());
    return *library;
}

// The library is held by address and must outlive the host. The path is normalised before it is
// interned, and `source` compares against the resulting id.
StandInHost::StandInHost(std::string text, std::string_view path, const StandardLibrary& library)
    : main_(*syntax::FileId::intern(std::nullopt, syntax::ProjectPath::normalize(path)),
            SharedString(text)),
      library_(&library) {}

FileLoadResult<syntax::SourceFile> StandInHost::source(FileId id) const {
    if (id == main_.id()) return main_;
    return std::unexpected(FileLoadError{FileLoadError::NotFound{SharedString(id.path().text())}});
}

// Fails for the main file's id too: the text can be had only through `source`.
FileLoadResult<Bytes> StandInHost::file(FileId id) const {
    return std::unexpected(FileLoadError{FileLoadError::NotFound{SharedString(id.path().text())}});
}

}  // namespace quorel::eval
