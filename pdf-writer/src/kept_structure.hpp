#pragma once
// The structure elements of a finished document as the next one may take
// them: each element's object with its digest, and what it was written
// from, in a form compared byte by byte.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "identifier.hpp"
#include "pdfw/settings.hpp"

namespace pdfw {

struct KeptStructure::Elements {
    // The settings the objects were written under (other settings may
    // write another object from the same element).
    std::uint64_t settings = 0;
    struct Slot {
        std::string_view body;  // empty: no element of this number
        // What the body was written from: type, parent, pages, kids'
        // numbers and attributes (see ElemWriter::signature); empty where
        // that does not decide the body.
        std::string_view signature;
        DeflatedPages::Digest digest{};
        bool digested = false;  // a body of one piece, whose digest is given
    };
    // By object number. The document's elements are read from here; where
    // an edit renumbers elements their objects change anyway, since they
    // name each other.
    std::vector<Slot> slots;
    // What the views above are into: the shares' texts of this finish and
    // of earlier ones whose elements were taken again.
    std::vector<std::shared_ptr<const std::string>> storage;
    std::size_t stored_bytes = 0, used_bytes = 0;
    std::size_t reused = 0, written = 0;

    // A link annotation as written: what its object was written from (its
    // rectangles, the height of its page, its text and its target, the
    // target page's number and height), and the object, whose body ends
    // with its parent-tree key. Kept by the annotation's place among the
    // document's, whatever number it is given: its body names none.
    struct Annotation {
        std::string signature;
        std::uint32_t parent = 0;  // the parent-tree key + 1 (0: none)
        std::size_t head = 0;      // the body's bytes before the key
        std::shared_ptr<const DeflatedPages::Stream> object;
    };
    std::vector<std::shared_ptr<const Annotation>> annotations;
    std::size_t annotations_reused = 0;

    // Page objects (by page) and outline items (in the outline's order) as
    // written: what each was written from, numbers included, and the object.
    struct Object {
        std::string signature;
        std::shared_ptr<const DeflatedPages::Stream> object;
    };
    std::vector<std::shared_ptr<const Object>> pages, outline;
    std::size_t pages_reused = 0, outline_reused = 0;

    // The file identifier's join, which the next file's goes on from.
    detail::IdentifierJoin identifier;

    const Slot* find(std::uint32_t id) const {
        return id < slots.size() && !slots[id].signature.empty() ? &slots[id] : nullptr;
    }
};

// The settings that an element's object depends on, as one number.
std::uint64_t element_settings(const Settings& settings);

}  // namespace pdfw
