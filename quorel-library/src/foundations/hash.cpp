/*
 * Feeds values, functions, scopes, modules and syntax nodes into a 128-bit hasher, and compares
 * functions and byte buffers, partly by such digests. hash_value is the centre: it writes the
 * index of the kind, then the payload, and the helpers for compound kinds lead back to it for
 * their members. The sequence of writes defines the digest, so a change in order, width or count
 * changes the result. Directly nested arrays and `.with` chains are walked in loops, while several
 * other nesting kinds recurse through with_stack. Byte buffers and closure bodies contribute
 * cached digests, so repeated hashing does not walk them again.
 */
#include "quorel/foundations/hash.hpp"
#include "quorel/foundations/dict.hpp"

#include "quorel/foundations/args_type.hpp"
#include "quorel/foundations/binding.hpp"
#include "quorel/symbols/symbol_scope.hpp"
#include "quorel/utils/internal_error.hpp"
#include "quorel/utils/stack_growth.hpp"
#include "quorel/visualize/gradient.hpp"
#include "quorel/visualize/tiling.hpp"

#include <unordered_map>
#include <vector>

namespace quorel {

namespace {

// Goes before an optional part. Without it, an absent part followed by some data could produce the
// same writes as a present part holding that data.
void write_presence(Hasher128& h, bool present) {
    h.write_u64(present ? 1 : 0);
}

void write_span(Hasher128& h, NodeSpan span) {
    h.write_u64(span.bits);
}

// Both parts are written even when zero, so a purely absolute length and a purely em-based one
// differ in which slot is filled.
void write_length(Hasher128& h, const Length& length) {
    h.write_f64(length.abs.to_raw());
    h.write_f64(length.em.get());
}

// A date packs year and day of the year (at most 366, nine bits) into one
// signed word; a time packs its fields into one unsigned word, the nanosecond
// (below 2^30) lowest.
int32_t date_word(const Datetime& datetime) {
    // Day 60 of 2024 gives 2024 * 512 + 60 = 1036348. As the day stays below 512, two different
    // dates never share a word. Multiplying instead of shifting also works for negative years. The
    // optionals are dereferenced unchecked, so call this only for kinds that have a date.
    return *datetime.year() * 512 + static_cast<int32_t>(*datetime.ordinal());
}
// 01:02:03 with 4 nanoseconds becomes 0x0001020300000004. Each field stays within its own bits, so
// the parts cannot overlap. The value must have a time, since the optionals are dereferenced
// unchecked.
uint64_t time_word(const Datetime& datetime) {
    return uint64_t{*datetime.hour()} << 48 | uint64_t{*datetime.minute()} << 40 |
           uint64_t{*datetime.second()} << 32 | uint64_t{*datetime.nanosecond()};
}

// The kind goes first, so a date, a time and a combination of both are told apart even where their
// words agree.
void hash_datetime(const Datetime& datetime, Hasher128& h) {
    h.write_u64(static_cast<uint64_t>(datetime.kind()));
    switch (datetime.kind()) {
        case DatetimeKind::date:
            h.write_i32(date_word(datetime));
            break;
        case DatetimeKind::time:
            h.write_u64(time_word(datetime));
            break;
        case DatetimeKind::datetime:
            // One 128-bit word: the time low, the date sign-extended high.
            h.write_u64(time_word(datetime));
            h.write_i64(date_word(datetime));
            break;
    }
}

void hash_symbol(const Symbol& symbol, Hasher128& h) {
    hash(h, symbol);
}

// Each entry adds its own digest, in list order, so the same entries in another order give another
// result.
void hash_styles(const Styles& styles, Hasher128& h) {
    h.write_length_prefix(styles.entries.size());
    for (const StyleEntry& entry : styles.entries) h.write_hash(entry.hash());
}

// The call's span is part of the digest, so equal arguments written at two places in a document
// hash differently.
void hash_arguments(const Arguments& arguments, Hasher128& h) {
    write_span(h, arguments.span);
    const auto& items = arguments.items();
    h.write_length_prefix(items.size());
    hash_argument_items(std::span<const ArgumentItem>(items.data(), items.size()), h);
}

void hash_category(const std::optional<Category>& category, Hasher128& h) {
    write_presence(h, category.has_value());
    if (category) h.write_u64(static_cast<uint64_t>(*category));
}

// Declared ahead because hash_value and hash_array call each other. The definition follows in a
// later unnamed namespace, which is the same one within this translation unit.
void hash_array(const Array& array, Hasher128& h);

}  // namespace

// The kind is written before the four components, so equal numbers in two colour spaces do not
// collide.
void hash_color(const Color& color, Hasher128& h) {
    h.write_u64(static_cast<uint64_t>(color.kind));
    for (float x : color_components4(color)) h.write_f32(x);
}

// Only the length and the viewed bytes count. Whether the buffer holds text or raw bytes is not
// written, so both give one digest for the same content, which bytes_equal relies on.
void hash(Hasher128& hasher, const ByteBuffer& buffer) {
    std::span<const uint8_t> data = buffer.view();
    hasher.write_length_prefix(data.size());
    hasher.write(data.data(), data.size());
}

// Covers the captured scope and the default values besides the syntax, so the same source closed
// over a different value of x gives a different digest. The node's spans count too, so identical
// text at another place also differs.
void hash(Hasher128& h, const ClosureBody& body) {
    h.write_u64(body.syntax_form);
    hash_syntax_node(body.node, h);
    const auto& defaults = body.defaults;
    h.write_length_prefix(defaults.size());
    for (const Value& value : defaults) hash_value(value, h);
    hash_scope(body.captured, h);
    h.write_u64(body.positional_count);
}

// The index of the kind goes first, which keeps the int 1 apart from the float 1.0, and is all
// there is for none and auto.
void hash_value(const Value& value, Hasher128& h) {
    h.write_u64(value.index());
    switch (value.kind()) {
        case ValueKind::none:
        case ValueKind::auto_:
            break;
        case ValueKind::bool_:
            h.write_bool(value.get<bool>());
            break;
        case ValueKind::int_:
            h.write_i64(value.get<int64_t>());
            break;
        case ValueKind::float_:
            h.write_f64(value.get<double>());
            break;
        case ValueKind::length:
            write_length(h, value.get<Length>());
            break;
        case ValueKind::angle:
            h.write_f64(value.get<Angle>().to_rad());
            break;
        case ValueKind::ratio:
            h.write_f64(value.get<Ratio>().get());
            break;
        case ValueKind::relative: {
            const auto& relative = value.get<Relative>();
            h.write_f64(relative.ratio.get());
            write_length(h, relative.length);
            break;
        }
        case ValueKind::fraction:
            h.write_f64(value.get<Fraction>().get());
            break;
        case ValueKind::color:
            hash_color(value.get<Color>(), h);
            break;
        case ValueKind::gradient:
            hash_gradient(value.get<Gradient>(), h);
            break;
        case ValueKind::tiling:
            hash_tiling(value.get<Tiling>(), h);
            break;
        case ValueKind::symbol:
            hash_symbol(value.get<Symbol>(), h);
            break;
        case ValueKind::version: {
            const auto& components = value.get<Version>().components;
            // The count makes version 1 and version 1.0 hash differently.
            h.write_length_prefix(components.size());
            // One write of the little-endian words.
            for (uint32_t c : components) h.write_u32(c);
            break;
        }
        case ValueKind::str:
            h.write_str(value.get<SharedString>().view());
            break;
        case ValueKind::bytes:
            // Feeds the digest cached with the shared buffer, so a large file is not read again
            // for each value that refers to it.
            h.write_hash(hash_bytes_cached(value.get<Bytes>()));
            break;
        case ValueKind::label:
            h.write_u64(value.get<Label>().name.value());
            // Hashes the number behind the name, not its characters.
            break;
        case ValueKind::datetime:
            hash_datetime(value.get<Datetime>(), h);
            break;
        case ValueKind::decimal: {
            auto serial = value.get<Decimal>().serial_bytes();
            h.write_length_prefix(serial.size());
            h.write(serial.data(), serial.size());
            break;
        }
        case ValueKind::duration: {
            const auto& duration = value.get<Duration>();
            h.write_i64(duration.seconds());
            h.write_i32(duration.nanoseconds());
            // Pads the 8 bytes of seconds and 4 of nanoseconds to 16. It carries no information,
            // but dropping it would change the digest of every duration.
            h.write_u32(0);
            break;
        }
        case ValueKind::content:
            // Content can hold values that hold content again, so the recursion goes through
            // with_stack, as for the kinds below that can lead back here.
            with_stack([&] { hash_content(value.get<Content>(), h); });
            break;
        case ValueKind::styles:
            hash_styles(value.get<Styles>(), h);
            break;
        case ValueKind::array:
            // Needs no with_stack, since hash_array handles arrays directly inside arrays without
            // recursion.
            hash_array(value.get<Array>(), h);
            break;
        case ValueKind::dictionary:
            with_stack([&] { hash_dictionary(value.get<Dictionary>(), h); });
            break;
        case ValueKind::function:
            with_stack([&] { hash_function_value(value.get<Function>(), h); });
            break;
        case ValueKind::arguments:
            with_stack([&] { hash_arguments(value.get<Arguments>(), h); });
            break;
        case ValueKind::type:
            // Types are identified by the address of their record. Addresses can change from one
            // run to the next, so a digest that involves one must not be stored and compared
            // across runs. The same holds for native and element functions.
            h.write_address(&value.get<Type>().record());
            break;
        case ValueKind::module:
            with_stack([&] { hash_module(value.get<Module>(), h); });
            break;
        case ValueKind::dynamic:
            with_stack([&] { value.get<DynamicValue>()->hash(h); });
            break;
    }
}

namespace {

// Arrays inside arrays are hashed with an explicit stack rather than by
// recursion: a document can nest them deeper than any thread's stack allows.
// A nested array is fed as its own digest, computed once per allocation, so
// that an array holding the same array many times over (as `c = (c, c)`
// repeated builds) costs its distinct arrays, not its paths.
void hash_array(const Array& array, Hasher128& h) {
    // One array in progress: its items, borrowed from the value being hashed, the index of the
    // next one to feed, and the hasher that collects its digest. The bottom level leaves its
    // hasher unused, because its items go straight to the caller's.
    struct Level {
        const SharedVector<Value>* items;
        std::size_t next;
        Hasher128 hasher;
    };
    const auto& top_items = array.items();
    h.write_length_prefix(top_items.size());
    bool nested = false;
    for (const Value& item : top_items) nested |= item.kind() == ValueKind::array;
    // A flat array, including an empty one, needs neither the map nor the stack. It writes the
    // same sequence that the loop below would.
    if (!nested) {
        for (const Value& item : top_items) hash_value(item, h);
        return;
    }
    // Keyed by the address of the item buffer, so arrays sharing storage share one entry. The keys
    // stay valid because the outer array keeps all nested ones alive during the walk. Doubling `c
    // = (c, c)` 30 times makes about 30 distinct arrays but 2^30, over a billion, paths.
    std::unordered_map<const Value*, Hash128> digests;
    std::vector<Level> stack;
    stack.push_back({&top_items, 0, Hasher128{}});
    while (!stack.empty()) {
        Level& top = stack.back();
        Hasher128& out = stack.size() == 1 ? h : top.hasher;
        if (top.next == top.items->size()) {
            if (stack.size() == 1) return;
            // The digest and the key have to be taken before pop_back, which destroys the level
            // that top refers to. The digest then goes to the parent, which becomes the top.
            Hash128 digest = top.hasher.finish128();
            digests.emplace(top.items->data(), digest);
            stack.pop_back();
            (stack.size() == 1 ? h : stack.back().hasher).write_hash(digest);
            continue;
        }
        const Value& item = (*top.items)[top.next++];
        if (item.kind() != ValueKind::array) {
            hash_value(item, out);
            continue;
        }
        // Writes the kind as hash_value would, then the digest in place of the contents. For b =
        // (a, a) that is the length 2, then index and digest of a twice. The walk finishes the
        // first a before it reaches the second, so the second is found in the map.
        out.write_u64(item.index());
        const auto& items = item.get<Array>().items();
        if (auto known = digests.find(items.data()); known != digests.end()) {
            out.write_hash(known->second);
            continue;
        }
        // push_back can reallocate the stack, so top and out must not be used after it; the next
        // round fetches them again. The parent's next was already advanced, so it resumes behind
        // this item once the nested level is popped.
        Level level{&items, 0, Hasher128{}};
        level.hasher.write_length_prefix(items.size());
        stack.push_back(std::move(level));
    }
}

}  // namespace

Hash128 hash128_value(const Value& value) {
    Hasher128 h;
    hash_value(value, h);
    return h.finish128();
}

// Entries are fed in the scope's own order, so the same definitions made in another order give
// another digest. The deduplicate flag and the current category count as well.
void hash_scope(const Scope& scope, Hasher128& h) {
    h.write_length_prefix(scope.size());
    for (const Scope::Entry& entry : scope.entries()) {
        h.write_str(entry.name.view());
        hash_binding(entry.binding, h);
    }
    h.write_bool(scope.deduplicate());
    hash_category(scope.category(), h);
}

void hash_binding(const Binding& binding, Hasher128& h) {
    hash_value(binding.value, h);
    // A normal binding writes the single word 0. A captured one writes 1 and then which capture it
    // is: 0 for a closure, 1 for a context.
    switch (binding.kind) {
        case BindingKind::normal:
            h.write_u64(0);
            break;
        case BindingKind::captured_by_closure:
            h.write_u64(1);
            h.write_u64(0);
            break;
        case BindingKind::captured_by_context:
            h.write_u64(1);
            h.write_u64(1);
            break;
    }
    write_span(h, binding.span);
    hash_category(binding.category, h);
    write_presence(h, binding.deprecation.has_value());
    // The presence of until is written only inside a deprecation, so a binding without one adds a
    // single word here.
    if (binding.deprecation) {
        h.write_str(binding.deprecation->message.view());
        write_presence(h, binding.deprecation->until.has_value());
        if (binding.deprecation->until) h.write_str(binding.deprecation->until->view());
    }
}

// Each form starts with its own tag, 0, 1 or 2, because the fields that follow differ. Spans are
// included throughout, so the same text parsed at another position gives a different digest.
void hash_syntax_node(const syntax::SyntaxNode& node, Hasher128& h) {
    using Form = syntax::SyntaxNode::Form;
    switch (node.form()) {
        case Form::Leaf:
            h.write_u64(0);
            h.write_u8(static_cast<uint8_t>(node.kind()));
            h.write_str(node.text().view());
            write_span(h, node.span());
            break;
        case Form::Inner: {
            h.write_u64(1);
            h.write_u8(static_cast<uint8_t>(node.kind()));
            h.write_u64(node.len());
            write_span(h, node.span());
            h.write_u64(node.descendant_count());
            h.write_bool(node.has_errors());
            h.write_u64(node.upper_bound());
            auto children = node.children();
            h.write_length_prefix(children.size());
            for (const auto& child : children) hash_syntax_node(child, h);
            break;
        }
        case Form::Error: {
            h.write_u64(2);
            h.write_str(node.text().view());
            // Dereferenced unchecked, as only the Error form gets here.
            const syntax::NodeError& error = *node.error_data();
            write_span(h, error.span);
            h.write_str(error.message.view());
            // hash_str_slice writes no count of its own, so it has to be written here.
            h.write_length_prefix(error.hints.size());
            hash_str_slice(std::span<const SharedString>(error.hints.data(), error.hints.size()),
                           h);
            break;
        }
    }
}

void hash_package_spec(const syntax::PackageSpec& spec, Hasher128& h) {
    h.write_str(spec.namespace_.view());
    h.write_str(spec.name.view());
    h.write_u32(spec.version.major);
    h.write_u32(spec.version.minor);
    h.write_u32(spec.version.patch);
}

// Writes only the strings. A caller that feeds a list of varying length has to write the count
// first.
void hash_str_slice(std::span<const SharedString> strings, Hasher128& h) {
    for (const SharedString& s : strings) h.write_str(s.view());
}

// As with hash_str_slice, the count is left to the caller, and hash_arguments writes it. The
// presence word separates a positional item from a named one.
void hash_argument_items(std::span<const ArgumentItem> items, Hasher128& h) {
    for (const ArgumentItem& item : items) {
        write_span(h, item.span);
        write_presence(h, item.name.has_value());
        if (item.name) h.write_str(item.name->view());
        hash_value(item.value, h);
        write_span(h, item.value_span);
    }
}

void hash_word_list(std::span<const uint64_t> words, Hasher128& h) {
    h.write_length_prefix(words.size());
    for (uint64_t w : words) h.write_u64(w);
}

// Returns the digest kept with the body, so hashing or comparing a closure again does not walk its
// syntax and captured scope another time.
Hash128 hash_closure_cached(const Closure& closure) {
    return closure.body.hash();
}

namespace {

// One function that is not a `.with` wrapper: its kind, its body and its span.
void hash_unwrapped_function(const Function& function, Hasher128& h) {
    h.write_u64(function.repr.index());
    // The numbers given to std::get follow the order of alternatives in FunctionRepr: native,
    // element, closure, plugin, with. hash_function_value and functions_equal depend on the same
    // order, so a reordering has to be carried through all three.
    switch (function.kind()) {
        case FunctionKind::native:
            h.write_address(std::get<0>(function.repr));
            break;
        case FunctionKind::element:
            h.write_address(std::get<1>(function.repr));
            break;
        case FunctionKind::closure: {
            const auto& closure = std::get<2>(function.repr);
            if (!closure) throw_internal_error("a closure value without its body");
            h.write_hash(hash_closure_cached(*closure));
            break;
        }
        case FunctionKind::plugin: {
            const PluginFunction* plugin = std::get<3>(function.repr).get();
            if (!plugin) throw_internal_error("a plugin function without its body");
            hash_plugin_module(plugin->plugin.get(), h);
            h.write_str(plugin->name.view());
            break;
        }
        case FunctionKind::with:
            // hash_function_value strips the wrappers before it calls this function, so getting
            // here is a programming error.
            throw_internal_error("a with function hashed as an unwrapped one");
    }
    write_span(h, function.span);
}

}  // namespace

// A wrapper feeds its kind, the function it wraps, its arguments and its span.
// A document can wrap a function in `.with` more often than any stack allows
// recursion, so the chain is walked in a loop: kinds on the way in, the
// wrappers' arguments and spans on the way out.
void hash_function_value(const Function& function, Hasher128& h) {
    // For `f.with(1).with(2)` the writes are the with index twice, then f, then the arguments and
    // span of the inner wrapper (1), then those of the outer one (2). That is the sequence a
    // recursive version would give. The pointers refer into the chain that the passed function
    // keeps alive.
    std::vector<const Function*> wrappers;
    const Function* current = &function;
    while (current->kind() == FunctionKind::with) {
        const auto& with = std::get<4>(current->repr);
        if (!with) throw_internal_error("a with function without its body");
        h.write_u64(current->repr.index());
        wrappers.push_back(current);
        current = &with->inner;
    }
    hash_unwrapped_function(*current, h);
    for (auto it = wrappers.rbegin(); it != wrappers.rend(); ++it) {
        // Not checked for null again, since the loop above did so for each wrapper it recorded.
        const FunctionWith& with = *std::get<4>((*it)->repr);
        hash_arguments(Arguments::from_items(with.span, with.items), h);
        write_span(h, (*it)->span);
    }
}

// A null module hashes like a default-built one, matching plugin_modules_equal, which treats the
// two as equal. The key separates modules that share the same bytes but differ in state.
void hash_plugin_module(const PluginModule* module, Hasher128& h) {
    static const PluginModule empty{};
    if (!module) module = &empty;
    h.write_hash(hash_bytes_cached(module->bytes));
    h.write_hash(module->key);
}

void hash_module(const Module& module, Hasher128& h) {
    write_presence(h, module.has_name());
    if (module.has_name()) h.write_str(module.name.view());
    hash_scope(module.scope(), h);
    hash_content(module.content(), h);
    // File value 0 stands for no file, so it writes only the presence word.
    const bool has_file = module.file().value != 0;
    write_presence(h, has_file);
    if (has_file) h.write_u16(module.file().value);
}

namespace {

// Equal bytes (the same buffer or equal cached hashes) and the same state key.
bool plugin_modules_equal(const PluginModule* a, const PluginModule* b) {
    static const PluginModule empty{};
    if (!a) a = &empty;
    if (!b) b = &empty;
    // The key is tested first because that is cheap, while bytes_equal may have to compute two
    // digests.
    return a == b || (a->key == b->key && bytes_equal(a->bytes, b->bytes));
}

}  // namespace

// Functions of different kinds are never equal. Native and element functions compare by identity,
// plugin functions by module and name, and closures by a shared body or equal digests.
bool functions_equal(const Function& a, const Function& b) {
    if (a.repr.index() != b.repr.index()) return false;
    switch (a.kind()) {
        case FunctionKind::native:
            return std::get<0>(a.repr) == std::get<0>(b.repr);
        case FunctionKind::element:
            return std::get<1>(a.repr) == std::get<1>(b.repr);
        case FunctionKind::closure: {
            const Closure* x = std::get<2>(a.repr).get();
            const Closure* y = std::get<2>(b.repr).get();
            if (x == y) return true;
            // x and y differ at this point, so if one is null the other is not, and they cannot be
            // equal.
            if (!x || !y) return false;
            return hash_closure_cached(*x) == hash_closure_cached(*y);
        }
        case FunctionKind::plugin: {
            const PluginFunction* x = std::get<3>(a.repr).get();
            const PluginFunction* y = std::get<3>(b.repr).get();
            if (x == y) return true;
            if (!x || !y) return false;
            return plugin_modules_equal(x->plugin.get(), y->plugin.get()) &&
                   x->name.view() == y->name.view();
        }
        case FunctionKind::with: {
            // Wrapper by wrapper in a loop: the chains can be longer than
            // recursion could follow.
            const Function* fa = &a;
            const Function* fb = &b;
            while (fa->kind() == FunctionKind::with && fb->kind() == FunctionKind::with) {
                const FunctionWith* x = std::get<4>(fa->repr).get();
                const FunctionWith* y = std::get<4>(fb->repr).get();
                // Both chains have reached the same wrapper body, so everything further in is
                // shared. The layers outside it have already matched, which settles the whole
                // comparison.
                if (x == y) return true;
                if (!x || !y) return false;
                if (!arguments_equal(Arguments::from_items(x->span, x->items),
                                     Arguments::from_items(y->span, y->items)))
                    return false;
                fa = &x->inner;
                fb = &y->inner;
            }
            // The chains differ in length. Comparing `f.with(1)` with `f.with(1).with(1)`, one
            // side has reached f after the first round while the other is still a wrapper.
            if (fa->kind() == FunctionKind::with || fb->kind() == FunctionKind::with) return false;
            // Neither side is a wrapper any more, so this recursion goes one level deep at most.
            return functions_equal(*fa, *fb);
        }
    }
    return false;
}

// The source was just made and has no other owner, so make_mut changes it in place. The buffer is
// filled before anything can ask for its digest.
Bytes bytes_from_vector(std::vector<uint8_t> bytes) {
    auto source = Rc<ByteSource>::make();
    source.make_mut().buffer.get_mut().bytes = std::move(bytes);
    return Bytes{std::move(source)};
}

// Keeps the string itself and marks the buffer as text, so bytes_text can hand it back without
// decoding.
Bytes bytes_from_text(SharedString text) {
    auto source = Rc<ByteSource>::make();
    ByteBuffer& buffer = source.make_mut().buffer.get_mut();
    buffer.text = std::move(text);
    buffer.is_text = true;
    return Bytes{std::move(source)};
}

// Gives null when there is no source and also when the buffer was not made from text, even if its
// bytes would read as text. The pointer refers into the shared buffer and is valid only as long as
// that lives.
const SharedString* bytes_text(const Bytes& bytes) {
    if (!bytes.source || !bytes.source->buffer->is_text) return nullptr;
    return &bytes.source->buffer->text;
}

// A missing source reads as an empty span. Otherwise the span borrows from the buffer and must not
// outlive it.
std::span<const uint8_t> bytes_data(const Bytes& bytes) {
    if (!bytes.source) return {};
    return bytes.source->buffer->view();
}

// Reinterprets the bytes without checking their encoding, so the view may hold arbitrary data.
std::string_view bytes_chars(const Bytes& bytes) {
    auto data = bytes_data(bytes);
    return {reinterpret_cast<const char*>(data.data()), data.size()};
}

// Stores the span without copying, so the data has to outlive every Bytes that shares this source,
// as static storage does.
Bytes bytes_from_static(std::span<const uint8_t> data) {
    auto source = Rc<ByteSource>::make();
    source.make_mut().buffer.get_mut().borrowed = data;
    return Bytes{std::move(source)};
}

// The digest for a missing source is computed once from a default-built buffer, so both forms of
// empty bytes agree and compare equal in bytes_equal.
Hash128 hash_bytes_cached(const Bytes& bytes) {
    if (bytes.source) return bytes.source->buffer.hash();
    // No buffer is an empty one.
    static const Hash128 empty = CachedHash<ByteBuffer>(ByteBuffer{}).hash();
    return empty;
}

// Goes from cheap to costly: same source, then size, then the cached digests. Buffers of different
// length are told apart without being hashed, and equal content is recognised by its 128-bit
// digest, not byte by byte.
bool bytes_equal(const Bytes& a, const Bytes& b) {
    if (a.source.get() == b.source.get()) return true;
    auto x = bytes_data(a), y = bytes_data(b);
    if (x.size() != y.size()) return false;
    return hash_bytes_cached(a) == hash_bytes_cached(b);
}

}  // namespace quorel
