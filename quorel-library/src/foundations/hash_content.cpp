// Content hashing goes through the element records (the content code); a
// style entry hashes its kind and payload through the value's own table.
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/hash.hpp"
#include "quorel/foundations/style_recipe.hpp"

namespace quorel {

// Forwards to the overload that takes the hasher first, so both argument orders feed the same
// input to the hasher.
void hash_content(const Content& content, Hasher128& h) {
    hash_content(h, content);
}

Hash128 hash_style(const StyleEntry& entry) {
    static constexpr uint64_t kStyleEntryTag = 0x71726c2d7374796c;
    Hasher128 h;
    // A fixed tag goes in before any entry data, so an entry's input stream starts with its own
    // marker.
    h.write_u64(kStyleEntryTag);
    h.write_u64(static_cast<uint64_t>(entry.kind()));
    if (const StyleProperty* p = entry.property()) {
        h.write_address(p->element);
        h.write_u8(p->field);
        p->value.hash(h);
        h.write_u64(p->span.bits);
        h.write_bool(p->liftable);
        h.write_bool(p->outside);
    } else if (const ShowRuleEntry* s = entry.show_rule()) {
        const ShowRule& rule = *s->rule;
        // The presence flag keeps a rule without a selector distinct from one whose selector input
        // is followed by the same data.
        h.write_u64(rule.selector ? 1 : 0);
        if (rule.selector) hash_selector(*rule.selector, h);
        // The variant index goes in before the payload, so alternatives whose payloads write equal
        // input still hash differently.
        h.write_u64(rule.transform.index());
        if (auto* content = std::get_if<Content>(&rule.transform)) {
            hash_content(h, *content);
        } else if (auto* function = std::get_if<Function>(&rule.transform)) {
            hash_function_value(*function, h);
        } else {
            hash_styles(h, std::get<Styles>(rule.transform));
        }
        h.write_u64(rule.span.bits);
        h.write_bool(s->outside);
    } else {
        // Whatever is neither a property nor a show rule is dereferenced here as a revocation, so
        // a new entry kind needs its own branch above.
        h.write_u64(entry.revocation()->index);
    }
    return h.finish128();
}

}  // namespace quorel
