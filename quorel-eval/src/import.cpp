// Imports and includes: a path or package becomes an evaluated module, whose
// scope then lends names to the current scope.
#include <string>
#include <string_view>

#include "evaluator.hpp"
#include "quorel/diag/route.hpp"

#include "quorel/diag/file_error.hpp"
#include "quorel/eval/eval.hpp"
#include "quorel/foundations/bytes_ops.hpp"
#include "quorel/foundations/func_scope.hpp"
#include "quorel/foundations/hash.hpp"
#include "quorel/foundations/module.hpp"
#include "quorel/loading/package_manifest.hpp"
#include "quorel/syntax/file_id.hpp"
#include "quorel/syntax/package.hpp"
#include "quorel/syntax/project_path.hpp"

namespace quorel::eval {
namespace {

Diagnostic warning_at(NodeSpan span, std::string message) {
    Diagnostic warning;
    warning.severity = Severity::warning;
    warning.span = span;
    warning.message = SharedString(message);
    return warning;
}

std::string type_long_name(const Value& value) {
    return std::string(Type(value_type(value)).long_name());
}

// Built from a FileLoadError so that a refusal made here is worded by the same function as a
// failure reported by the host.
SharedString access_denied() {
    return file_error_message(FileLoadError{FileLoadError::AccessDenied{}});
}

// A path that climbs above its root would read outside the project or the
// package: refused whatever the host would do with it.
bool leaves_root(const FileId& file) {
    // Looking at the first component is enough only for normalised paths, where a `..` that could
    // not be resolved is left in front. An empty path passes.
    auto components = file.path().components();
    return !components.empty() && components.front() == "..";
}

// Both ends are inclusive: 10..20 lies within 10..20, while 9..20 does not. A missing inner range
// counts as outside.
bool lies_within(std::optional<std::pair<std::size_t, std::size_t>> inner,
                 std::pair<std::size_t, std::size_t> outer) {
    return inner && inner->first >= outer.first && inner->second <= outer.second;
}

std::optional<std::pair<std::size_t, std::size_t>> range_through_host(const CompileHost& host,
                                                                      NodeSpan span) {
    // A span that carries its own range needs no source. Any other is looked up in its file
    // through the host, and the result is empty if the span has no file or the source cannot be
    // had.
    if (auto raw = span.raw_range()) return raw;
    auto id = span.file_id();
    if (!id) return std::nullopt;
    auto source = host.source(*id);
    if (!source) return std::nullopt;
    return source->range_of(span);
}

// Errors from inside the imported file get an entry that points at the import.
DiagnosticList with_import_trace(const CompileHost& host, DiagnosticList errors, NodeSpan span) {
    auto outer = range_through_host(host, span);
    // Without a range for the import there is nothing to compare against, so the errors go back
    // unchanged.
    if (!outer) return errors;
    DiagnosticList out;
    for (Diagnostic error : errors) {
        // Files are compared first because ranges from two files say nothing about each other: an
        // error at 5..9 of the imported file would otherwise seem to lie inside an import at
        // 0..20.
        bool inside = error.span.file_id() == span.file_id() &&
                      lies_within(range_through_host(host, error.span), *outer);
        // Appended at the end, so in a chain of imports the innermost one comes first in the
        // trace.
        if (!inside) error.trace.push_back({TraceEntry{TraceKind::import, std::nullopt}, span});
        out.push_back(std::move(error));
    }
    return out;
}

std::unexpected<DiagnosticList> message_error(NodeSpan span, SharedString message) {
    return error_at_span(span, std::move(message));
}

// Reads the package's manifest, checks it and evaluates its entrypoint as an ordinary file.
// Failures up to that point are all reported at `span`, the place of the import, since nothing
// here has a span into the manifest.
DiagResult<Module> import_package(const PassContext& engine, std::string_view path, NodeSpan span) {
    auto spec = syntax::PackageSpec::parse(path);
    if (!spec) return message_error(span, spec.error());
    // The file id carries the package spec, so the path is looked up in the package and not in the
    // project.
    auto manifest_file = FileId::intern(*spec, syntax::ProjectPath::normalize("quorel.toml"));
    if (!manifest_file) return message_error(span, manifest_file.error());
    auto bytes = engine.host->file(*manifest_file);
    if (!bytes) return message_error(span, file_error_message(bytes.error()));
    std::span<const uint8_t> raw = bytes_data(*bytes);
    // `text` only borrows from `bytes`, which has to stay alive while the manifest is parsed.
    std::string_view text(reinterpret_cast<const char*>(raw.data()), raw.size());
    if (!is_valid_utf8(text))
        return message_error(span, file_error_message(FileLoadError{FileLoadError::InvalidUtf8{}}));
    auto manifest = parse_package_manifest(text);
    if (!manifest)
        return message_error(span, SharedString("package manifest is malformed (" +
                                                std::string(manifest.error().view()) + ")"));
    const PackageInfo& package = manifest->package;
    syntax::PackageManifestInfo info{package.name, package.version, package.compiler};
    // The manifest has to pass against the spec that was asked for before its entrypoint is used.
    auto valid = syntax::validate_manifest(info, *spec);
    if (!valid) return message_error(span, valid.error());
    // Joined from `quorel.toml`, so the entrypoint is read relative to the directory of the
    // manifest.
    auto entry = manifest_file->join(package.entrypoint.view());
    if (!entry) return message_error(span, entry.error());
    if (leaves_root(*entry)) return message_error(span, access_denied());
    Module module = QTRY(import_file_module(engine, *entry, span));
    // eval_source names a module after its file, so an entrypoint `src/main.q` would yield a
    // module called `main`. The package's name takes its place.
    return module_with_name(std::move(module), info.name);
}

}  // namespace

// Project files and package entrypoints both come through here. The host and, for the evaluation,
// the routines and the sink must be set in `engine`; trace and route may be null.
DiagResult<Module> import_file_module(const PassContext& engine, FileId file, NodeSpan span) {
    if (leaves_root(file)) return message_error(span, access_denied());
    auto source = engine.host->source(file);
    if (!source) return message_error(span, file_error_message(source.error()));
    // Has to come before the evaluation, where eval_source_uncached treats a file already on the
    // route as an internal error and not as a diagnostic for the user.
    if (engine.route && engine.route->contains_file(file))
        return error_at_span(span, SharedString("cyclic import"));
    // Each module evaluates on the route of the one importing it: a chain
    // of imports nests like calls, and as deep.
    if (engine.route && !engine.route->within(max_call_depth))
        return error_at_span(span, SharedString("maximum import depth exceeded"));
    // eval_source takes trace and route by reference, so a context lacking either needs an object
    // to pass. `outermost` has no parent and no file.
    static const TraceTarget nothing{};
    NestingRoute outermost(nullptr, std::nullopt, 0);
    // This call is memoised, so a repeated import of an unchanged file can reuse the earlier run.
    auto module =
        eval_source(*engine.routines, *engine.host, engine.trace ? *engine.trace : nothing,
                    *engine.sink, engine.route ? *engine.route : outermost, *source);
    if (!module)
        return std::unexpected(with_import_trace(*engine.host, std::move(module).error(), span));
    return module;
}

DiagResult<Module> resolve_import_source(const PassContext& engine, std::string_view path,
                                         NodeSpan span) {
    // The `@` stays part of the path that the package spec is parsed from. Other paths are
    // resolved by the span, relative to the file it belongs to.
    if (path.starts_with('@')) return import_package(engine, path, span);
    auto file = span.resolve_path(path);
    if (!file) return message_error(span, file.error());
    return import_file_module(engine, *file, span);
}

DiagResult<Value> eval_module_import(EvalState& state, ast::ModuleImport node) {
    // Set up front because the bare and wildcard imports below write to the current scope
    // directly, without EvalState::bind, which would set it.
    state.touched_scopes = true;
    ast::Expression source_expr = node.source();
    NodeSpan source_span = source_expr.span();
    Value source = QTRY(eval_expression(state, source_expr));
    // Remembers that the source was a path, since `source` itself is replaced by the module. The
    // naming rules for a bare import depend on it.
    bool from_string = false;
    if (auto* text = source.get_if<SharedString>()) {
        source = Value(QTRY(resolve_import_source(state.engine, text->view(), source_span)));
        from_string = true;
    } else if (source.is<Module>() || source.is<Type>()) {
    } else if (auto* function = source.get_if<Function>()) {
        // Functions without a scope of their own are turned away here, which is why a missing
        // scope further down is an internal error.
        if (!function_scope(*function))
            return error_at_span(source_span,
                                 SharedString("cannot import from user-defined functions"));
    } else {
        return error_at_span(source_span,
                             SharedString("expected path, module, function, or type, found " +
                                          type_long_name(source)));
    }

    auto new_name = node.new_name();
    if (new_name) {
        if (source_expr.kind() == SyntaxKind::Ident &&
            source_expr.to<ast::Ident>().text() == new_name->text())
            state.warn(warning_at(new_name->span(), "unnecessary import rename to same name"));
        // The new name is bound even when items are listed: `import "m.q" as m: a` defines both
        // `m` and `a`.
        state.define(*new_name, source);
    }

    const Scope* scope = value_scope(source);
    if (!scope) throw_internal_error("an importable value without a scope");
    Scope own = *scope;  // the source value may be the binding replaced below
    auto imports = node.imports();
    if (!imports) {
        if (new_name) return Value(NoneValue{});
        auto name = ast::bare_import_name(node);
        bool literal = source_expr.kind() == SyntaxKind::Str;
        // A name is taken over only from a literal path or from a value that was not a path. With
        // `"a" + ".q"` the source is a string but no literal, so an explicit name is required.
        if (name && (literal || !from_string)) {
            if (source_expr.kind() == SyntaxKind::Ident)
                state.warn(warning_at(source_span, "this import has no effect"));
            // Bound directly and at the span of the source, as there is no identifier node to give
            // to EvalState::bind.
            state.scopes.current.define_binding(name->view(),
                                                Binding(std::move(source), source_span));
            return Value(NoneValue{});
        }
        // `name.error()` is read only when there is no name. A name that exists at this point
        // belongs to a computed path, so it gets the same message as a dynamic source.
        if (name || name.error() == ast::BareNameError::Dynamic)
            return hinted_error_at_span(
                source_span, HintedMessage{SharedString("dynamic import requires an explicit name"),
                                           SharedString("you can name the import with `as`")});
        return hinted_error_at_span(
            source_span, HintedMessage{SharedString("module name would not be a valid identifier"),
                                       SharedString("you can rename the import with `as`")});
    }
    if (imports->kind() == ast::ImportSelection::Kind::Wildcard) {
        // Bindings are copied whole and keep what the module recorded in them, such as their
        // spans.
        for (const Scope::Entry& entry : own.entries())
            state.scopes.current.define_binding(entry.name.view(), entry.binding);
        return Value(NoneValue{});
    }

    // Errors are gathered over all items, so one import reports each item that fails. Items that
    // resolve are still bound before the errors are returned.
    DiagnosticList errors;
    auto fail = [&](NodeSpan at, std::string message) {
        Diagnostic d;
        d.span = at;
        d.message = SharedString(message);
        errors.push_back(std::move(d));
    };
    for (ast::ImportItem item : imports->items()->items()) {
        const Scope* walk = &own;
        std::vector<ast::Ident> path;
        for (ast::Ident segment : item.path().segments()) path.push_back(segment);
        std::optional<Binding> found;
        bool ok = true;
        // Follows a path one segment at a time. For `a.b.c`, `a` is looked up in the source's
        // scope, `b` in the scope of `a`, and `c` in that of `b`; the binding of `c` is the
        // result.
        for (std::size_t i = 0; i < path.size(); ++i) {
            const Binding* binding = walk->get(path[i].text().view());
            if (!binding) {
                fail(path[i].span(), "unresolved import");
                ok = false;
                break;
            }
            // The last segment is taken before a scope is asked for, so it may be any value; only
            // the segments ahead of it need a scope.
            if (i + 1 == path.size()) {
                found = *binding;
                break;
            }
            walk = value_scope(binding->value);
            if (!walk) {
                fail(path[i].span(), binding->value.is<Function>()
                                         ? "cannot import from user-defined functions"
                                         : "expected module, function, or type, found " +
                                               type_long_name(binding->value));
                ok = false;
                break;
            }
        }
        // `found` is also empty for a path without segments, so `path.back()` below always has an
        // element.
        if (!ok || !found) continue;
        ast::Ident bound = item.bound_name();
        if (item.kind() == ast::ImportItem::Kind::Renamed && bound.text() == path.back().text())
            state.warn(warning_at(bound.span(), "unnecessary import rename to same name"));
        // Passes the binding on instead of defining a fresh one from its value, so what it
        // recorded at its origin is kept.
        state.bind(bound, std::move(*found));
    }
    if (!errors.empty()) return std::unexpected(std::move(errors));
    return Value(NoneValue{});
}

// Shares path resolution with imports, and with it the checks for cycles and depth, but defines no
// names: only the module's content is used. Functions and types, which an import accepts, are
// errors here.
DiagResult<Content> eval_module_include(EvalState& state, ast::ModuleInclude node) {
    ast::Expression source_expr = node.source();
    Value source = QTRY(eval_expression(state, source_expr));
    if (auto* text = source.get_if<SharedString>())
        return module_into_content(
            QTRY(resolve_import_source(state.engine, text->view(), source_expr.span())));
    if (auto* module = source.get_if<Module>()) return module_into_content(*module);
    return error_at_span(source_expr.span(),
                         SharedString("expected path or module, found " + type_long_name(source)));
}

}  // namespace quorel::eval
