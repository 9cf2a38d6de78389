#pragma once
// What every routine of one compilation pass receives: the routines other
// subsystems offer, the compile host, the previous pass's introspection, the
// span an editor observes, the diagnostic sink and the nesting route. Also the
// call context (location and styles) that native functions and closures get.
//
// The library cannot depend on the evaluator, layout or the driver, so those
// are reached through the function pointers of `RoutineTable`, which the
// driver fills in once per process.
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/diag/file_error.hpp"
#include "quorel/foundations/eval_mode.hpp"
#include "quorel/foundations/styles.hpp"
#include "quorel/syntax/span.hpp"
#include "quorel/utils/hash128.hpp"

// Everything below is named only by reference, pointer or in declarations,
// so the definitions stay out of the many units that include this header.
namespace quorel::syntax {
struct FileId;
class SourceFile;
}  // namespace quorel::syntax

namespace quorel {

using syntax::FileId;
class Value;
struct Bytes;
struct Function;
struct Closure;
class Scope;
class Content;
class DiagnosticSink;
class NestingRoute;
class StandardLibrary;
class Frame;
struct Locator;  // where content sits in the layout tree (query/locator.hpp)
struct LayoutRegion;
class Introspector;  // built by introspection (query/element_index.hpp)
template <class T>
class Tracked;  // quorel/utils/tracked.hpp
// The handle through which a pass asks the previous pass's introspector,
// recording each question (query/tracked_index.hpp).
using TrackedIntrospector = Tracked<Introspector>;
struct Module;
struct Arguments;
struct PassContext;
class NativeRuleMap;
struct FontBook;  // the faces a compilation may use (text/font/font_book.hpp)
class Font;       // one parsed face (text/font/font.hpp)
struct Color;     // visualize/color.hpp

struct ContentWithChain;  // one realized pair (foundations/style_chain.hpp)
namespace realize {       // realization's own types (quorel/realize/realize.hpp)
struct RealizationKind;
class RealizationArenas;
}  // namespace realize

// The 128-bit identity of a located element.
using Location = Hash128;

// What is known where a function runs: the location of the element whose show
// rule runs and the styles in force. Both absent at the top level of a file.
struct Context {
    std::optional<Location> location;
    std::optional<StyleChain> styles;
};

// The span whose values an editor asked to observe.
struct TraceTarget {
    std::optional<NodeSpan> span;
};

// A calendar day in the proleptic Gregorian calendar.
struct HostDate {
    int32_t year = 1970;
    uint8_t month = 1;
    uint8_t day = 1;
};

// What the compiler may ask of the world. One per request; answers must not
// change during a compilation.
class CompileHost {
  public:
    virtual ~CompileHost() = default;
    virtual const StandardLibrary& library() const = 0;
    virtual FileId main_file() const = 0;
    virtual FileLoadResult<syntax::SourceFile> source(FileId id) const = 0;
    virtual FileLoadResult<Bytes> file(FileId id) const = 0;
    // Today in local time, or UTC shifted by `offset_hours`; none when unknown.
    virtual std::optional<HostDate> today(std::optional<int64_t> offset_hours) const = 0;
    // The faces the host offers; a host without fonts answers an empty book.
    virtual const FontBook& font_book() const;
    // The face with this id in the book; none for an id past the book or a
    // face that does not load.
    virtual std::optional<Font> font(std::size_t index) const;
};

// Routines of the evaluator and of layout that the library calls. A slot is
// null until the subsystem that provides it is linked in and registered.
struct RoutineTable {
    // The native show rules per element kind and output target
    // (foundations/native_rules.hpp); none in a table without rules.
    const NativeRuleMap* native_rules = nullptr;
    // Evaluates `text` in `mode` with `scope` pushed once below the library;
    // `route` is the caller's nesting, so that depth limits hold across it.
    DiagResult<Value> (*eval_string)(const RoutineTable& routines, const CompileHost& host,
                                     DiagnosticSink& sink, std::string_view text, NodeSpan span,
                                     EvalMode mode, const Scope& scope,
                                     const NestingRoute* route) = nullptr;
    // Binds the arguments to the closure's parameters and evaluates its body.
    DiagResult<Value> (*eval_closure)(const Function& function, const Closure& closure,
                                      PassContext& engine, const Context& context,
                                      Arguments args) = nullptr;
    // Realizes styled content into the (content, chain) pairs layout consumes.
    DiagResult<std::vector<ContentWithChain>> (*realize)(
        const realize::RealizationKind& kind, PassContext& engine, const Locator& locator,
        realize::RealizationArenas& arenas, const Content& content, StyleChain styles) = nullptr;
    // Lays content out into the one frame of `region` (the tiling constructor
    // measures and draws its tile with it).
    DiagResult<Frame> (*layout_frame)(PassContext& engine, const Content& content,
                                      const Locator& locator, StyleChain styles,
                                      const LayoutRegion& region) = nullptr;
    // The `html` module, for libraries built with the HTML feature.
    Module (*html_module)() = nullptr;
    // Wraps content into an HTML span whose style sets its colour.
    Content (*html_colored_span)(Content content, const Color& color) = nullptr;
};

struct PassContext {
    const RoutineTable* routines = nullptr;
    const CompileHost* host = nullptr;
    // Absent before the first layout: every question answers as the empty
    // introspector would.
    const TrackedIntrospector* introspector = nullptr;
    const TraceTarget* trace = nullptr;
    DiagnosticSink* sink = nullptr;
    const NestingRoute* route = nullptr;
};

// Calls any function value with an argument list it consumes. Errors of the
// callee come back unchanged.
DiagResult<Value> call_function(const Function& function, PassContext& engine,
                                const Context& context, Arguments args);

}  // namespace quorel
