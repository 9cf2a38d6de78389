// Content and style-entry hashing over the element header as it stands.
// The element header does not carry its label, location, flags and field
// hash yet, nor the element record its hash slot; until they do, the
// allocation stands for the element's fields. That is sound (never equal
// hashes for different content) and only costs cache hits. The content code
// replaces these bodies when the header and record gain their fields.
#include "quorel/foundations/hash.hpp"

namespace quorel {

void hash_content(const Content& content, Hasher128& h) {
    h.write_address(content.record());
    h.write_u64(0);  // no label
    h.write_u64(0);  // no location
    h.write_u64(0);  // inline lifecycle flags
    h.write_length_prefix(0);
    h.write_address(content.header());  // stands in for the field hash
    h.write_u64(0);
    h.write_u64(content.span().bits);
}

Hash128 hash_style(const StyleEntry& entry) {
    static constexpr uint64_t kStyleEntryTag = 0x71726c2d7374796c;
    Hasher128 h;
    h.write_u64(kStyleEntryTag);
    h.write_u64(entry.placeholder);
    return h.finish128();
}

}  // namespace quorel
