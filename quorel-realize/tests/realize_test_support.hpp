#pragma once
// Builders for the realization tests: text and sequences, list items,
// introspection tags, a boolean style property, and a fixture that realizes
// content with its own arenas.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "quorel/foundations/content_elements.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/model/structure_elements.hpp"
#include "quorel/query/tag.hpp"
#include "quorel/realize/realize.hpp"
#include "quorel/text/text_elements.hpp"

namespace quorel::realize::test {

inline Content text(const char* s) {
    return text_content_from_string(SharedString(s));
}
inline Content seq(std::vector<Content> items) {
    SharedVector<Content> children;
    for (Content& c : items) children.push_back(std::move(c));
    return make_content(SequenceElem{std::move(children)});
}

struct BoolOps {
    static void hash(Hasher128& h, bool v) { h.write_bool(v); }
    static void debug(std::string& out, bool v) { out += v ? "true" : "false"; }
};
inline Styles bool_property(const ElementRecord& element, uint8_t field, bool value) {
    StyleProperty p;
    p.element = &element;
    p.field = field;
    p.value = StyleValueBox::make<bool, BoolOps>(value);
    return styles_from_one(StyleEntry(std::move(p)));
}

// Paragraphs, lists and their items carry accessibility tags; the structure
// tests look past them and keep the introspection tags they build themselves.
inline bool accessibility_tag(const RealizedPair& pair) {
    const Tag* tag = content_tag(*pair.content);
    return tag && tag->flags().tagged;
}

struct Fixture {
    PassContext engine;
    Locator locator;
    RealizationArenas arenas;
    std::vector<RealizedPair> run(const RealizationKind& kind, const Content& content,
                                  StyleChain chain = {}) {
        std::vector<RealizedPair> pairs = run_all(kind, content, chain);
        std::erase_if(pairs, accessibility_tag);
        return pairs;
    }
    // The output may point into the input, which must outlive it: the
    // arenas keep each input (often a temporary of the calling line).
    std::vector<RealizedPair> run_all(const RealizationKind& kind, const Content& input,
                                      StyleChain chain = {}) {
        const Content& content = arenas.store(input);
        auto result = realize(kind, engine, locator, arenas, content, chain);
        EXPECT_TRUE(result.has_value());
        return result ? *result : std::vector<RealizedPair>{};
    }
};

inline Content item(const char* s) {
    return make_content(ListItem{text(s)});
}

inline Content start_tag(uint64_t id) {
    Content element = content_with_location(text("located"), Hash128{id, 0});
    return TagElem::packed(Tag::start(element, TagFlags{true, false}));
}
inline Content end_tag(uint64_t id) {
    return TagElem::packed(Tag::end(Hash128{id, 0}, Hash128{id, 7}, TagFlags{true, false}));
}

}  // namespace quorel::realize::test
