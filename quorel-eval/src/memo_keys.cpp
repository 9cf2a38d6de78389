// Keys of the memoised entries of evaluation and the hash of a closure call's context.
#include "memo.hpp"

#include "quorel/foundations/hash.hpp"
#include "quorel/foundations/value.hpp"

namespace quorel::eval {

// Condenses what the memoised entries depend on into 128-bit hashes: the key functions cover plain
// arguments, and the context answer covers location and styles. Each writes its parts in a fixed
// order, because a changed order changes the hash for the same input.
void hash(Hasher128& h, const WholeCall&) {
    h.write_u8(0);
}

Hash128 source_key(const syntax::SourceFile& source) {
    Hasher128 h;
    hash_source(h, source);
    return h.finish128();
}

Hash128 string_key(std::string_view text, NodeSpan span, EvalMode mode, const Scope& scope) {
    Hasher128 h;
    h.write_str(text);
    // The same text at another span gets a different key.
    h.write_u64(span.bits);
    h.write_u8(static_cast<uint8_t>(mode));
    hash_scope(scope, h);
    return h.finish128();
}

Hash128 closure_key(const Function& function, const Closure& closure, const Arguments& args) {
    Hasher128 h;
    hash_value(Value(function), h);
    h.write_hash(hash_closure_cached(closure));
    h.write_u64(args.span.bits);
    hash_argument_items(args.items(), h);
    return h.finish128();
}

}  // namespace quorel::eval

namespace quorel {

Hash128 TrackTraits<eval::WholeContext>::answer(const eval::WholeContext& whole,
                                                const eval::WholeCall&) {
    const Context& context = *whole.context;
    Hasher128 h;
    h.write_u64(context.location ? 0 : 1);
    if (context.location) h.write_hash(*context.location);
    h.write_u64(context.styles ? 0 : 1);
    if (context.styles) {
        // Each link writes its length, its entries and whether another follows. Links of 2 and 1
        // entries give 2, two hashes, 1, then 1, one hash, 0, so the same entries split
        // differently hash differently.
        for (const StyleChain* link = &*context.styles; link; link = link->tail) {
            h.write_length_prefix(link->len);
            for (std::size_t i = 0; i < link->len; ++i) h.write_hash(link->entries[i].hash());
            h.write_u64(link->tail ? 1 : 0);
        }
    }
    return h.finish128();
}

}  // namespace quorel
