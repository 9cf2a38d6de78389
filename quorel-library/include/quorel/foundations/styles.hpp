#pragma once
// Style lists: the value set and show rules evaluate to and styled content
// carries. A list is outer first; a later entry is more specific than an
// earlier one. Light on purpose: `Value` holds a list, so this header needs
// nothing of values. Show rules live in style_recipe.hpp.
#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>

#include "quorel/foundations/style_value.hpp"
#include "quorel/syntax/span.hpp"
#include "quorel/utils/cached_hash.hpp"
#include "quorel/utils/hash128.hpp"
#include "quorel/utils/rc.hpp"
#include "quorel/utils/shared_vector.hpp"

namespace quorel {

using syntax::NodeSpan;
struct ElementRecord;
struct ShowRule;

// Field index that stands for an element's label.
inline constexpr uint8_t label_field_index = 255;

// One settable field of one element kind.
struct StyleProperty {
    const ElementRecord* element = nullptr;  // compared by identity
    uint8_t field = 0;
    StyleValueBox value;
    NodeSpan span = NodeSpan::detached();
    bool liftable = false;
    bool outside = false;
};

// A shared show rule, whose body (selector, transformation) needs values and
// content and so is defined apart: copying and dropping the handle are out of
// line, where that body is complete.
class ShowRuleRef {
  public:
    ShowRuleRef() noexcept = default;
    explicit ShowRuleRef(Rc<ShowRule> rule) noexcept;
    ShowRuleRef(const ShowRuleRef& other) noexcept;
    ShowRuleRef(ShowRuleRef&& other) noexcept;
    ShowRuleRef& operator=(ShowRuleRef other) noexcept;
    ~ShowRuleRef();
    const ShowRule* get() const noexcept;
    const ShowRule& operator*() const noexcept { return *get(); }
    const ShowRule* operator->() const noexcept { return get(); }

  private:
    Rc<ShowRule> rule_;
};

struct ShowRuleEntry {
    ShowRuleRef rule;
    bool outside = false;
};

// Numbers show rules along a chain, the outermost being 1.
using RecipeIndex = std::size_t;
// Switches off one show rule.
struct Revocation {
    RecipeIndex index = 0;
};

// One entry with its cached 128-bit hash (0 = not computed yet).
class StyleEntry {
  public:
    // The position is what the hash records as the kind.
    enum class Kind : uint8_t { property = 0, show_rule = 1, revocation = 2 };

    StyleEntry(StyleProperty property) : payload_(std::move(property)) {}  // NOLINT
    StyleEntry(ShowRuleEntry rule) : payload_(std::move(rule)) {}          // NOLINT
    StyleEntry(Revocation revocation) : payload_(revocation) {}            // NOLINT
    // A copy keeps the cached hash and clones the boxed value.
    StyleEntry(const StyleEntry& other) : hash_(other.cached()), payload_(other.payload_) {}
    StyleEntry(StyleEntry&& other) noexcept
        : hash_(other.cached()), payload_(std::move(other.payload_)) {}
    StyleEntry& operator=(StyleEntry other) noexcept {
        hash_ = other.cached();
        std::swap(payload_, other.payload_);
        return *this;
    }

    Kind kind() const noexcept { return static_cast<Kind>(payload_.index()); }
    const StyleProperty* property() const noexcept { return std::get_if<StyleProperty>(&payload_); }
    const ShowRuleEntry* show_rule() const noexcept {
        return std::get_if<ShowRuleEntry>(&payload_);
    }
    const Revocation* revocation() const noexcept { return std::get_if<Revocation>(&payload_); }
    // In-place changes forget the cached hash.
    StyleProperty* property_mut() noexcept {
        reset_hash();
        return std::get_if<StyleProperty>(&payload_);
    }
    ShowRuleEntry* show_rule_mut() noexcept {
        reset_hash();
        return std::get_if<ShowRuleEntry>(&payload_);
    }

    // The entry's hash, computed on first use and stored atomically.
    Hash128 hash() const;
    unsigned __int128 cached() const noexcept { return load_cached_hash128(&hash_).to_u128(); }
    void reset_hash() noexcept { store_cached_hash128(&hash_, Hash128{}); }

  private:
    alignas(16) mutable unsigned __int128 hash_ = 0;
    std::variant<StyleProperty, ShowRuleEntry, Revocation> payload_;
};

struct Styles {
    SharedVector<StyleEntry> entries;
};

// The styles in force at one point: the innermost list as a borrowed view
// and the outer link. A chain borrows; it must not outlive the lists and
// links it refers to. Pass by value, never store one.
struct StyleChain {
    const StyleEntry* entries = nullptr;
    std::size_t len = 0;
    const StyleChain* tail = nullptr;

    // A new link with `local` inside this chain, or this chain itself for an
    // empty list. Only from an lvalue: the new link points at this object.
    StyleChain chain(const Styles& local) const& noexcept {
        if (local.entries.empty()) return *this;
        return StyleChain{local.entries.data(), local.entries.size(), this};
    }
    StyleChain chain(const Styles& local) const&& = delete;
    // The chain without its innermost link; the empty chain at the end.
    StyleChain pop() const noexcept { return tail ? *tail : StyleChain{}; }
    std::size_t link_count() const noexcept {
        std::size_t n = 1;
        for (const StyleChain* link = tail; link; link = link->tail) ++n;
        return n;
    }
    // Same storage, same count and the same outer link; entries are not compared.
    friend bool operator==(const StyleChain& a, const StyleChain& b) noexcept {
        return a.entries == b.entries && a.len == b.len && a.tail == b.tail;
    }
};

// A list of exactly one entry.
Styles styles_from_one(StyleEntry entry);
// Appends the source's entries; moved when the source is held only here.
void extend_style_list(Styles& target, Styles source);
// The outer list's entries, then the list's own.
void styles_apply_outer(Styles& styles, Styles outer);
// A new outermost entry.
void styles_insert_front(Styles& styles, StyleEntry entry);
// Puts the span on every property (show rules and revocations keep theirs).
void styles_spanned(Styles& styles, NodeSpan span);
void styles_liftable(Styles& styles);
// Marks every property and show rule as lying outside.
void styles_mark_all(Styles& styles);
// A property's element, or the element an element-selector show rule names.
const ElementRecord* style_entry_element(const StyleEntry& entry);
NodeSpan style_entry_span(const StyleEntry& entry);
void debug_style_entry(const StyleEntry& entry, std::string& out);

}  // namespace quorel
