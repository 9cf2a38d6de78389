// Content hashing goes through the element records (the content code); style
// entries are still placeholders and hash by their word.
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/hash.hpp"

namespace quorel {

void hash_content(const Content& content, Hasher128& h) { hash_content(h, content); }

Hash128 hash_style(const StyleEntry& entry) {
    static constexpr uint64_t kStyleEntryTag = 0x71726c2d7374796c;
    Hasher128 h;
    h.write_u64(kStyleEntryTag);
    h.write_u64(entry.placeholder);
    return h.finish128();
}

}  // namespace quorel
