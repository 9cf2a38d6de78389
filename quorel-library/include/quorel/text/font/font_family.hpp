#pragma once
// Font families as the text property `font` holds them: a lower-cased name,
// optionally restricted to some code points, in a non-empty priority list;
// and the sequence of families that font selection walks for a style chain.
#include <cstddef>
#include <iterator>
#include <optional>
#include <span>
#include <string_view>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/dynamic.hpp"
#include "quorel/foundations/element.hpp"
#include "quorel/foundations/styles.hpp"
#include "quorel/utils/hasher128.hpp"
#include "quorel/utils/shared_string.hpp"
#include "quorel/utils/shared_vector.hpp"

namespace quorel {

class Regex;

// Which code points a family may be used for: all but those that Latin fonts
// have and CJK fonts should supply ("latin-in-cjk"), or those matching a
// regex applied to one character at a time.
class CoverageSelector {
  public:
    enum class Kind : uint8_t { LatinInCjk = 0, Regex = 1 };

    static CoverageSelector latin_in_cjk() { return CoverageSelector(); }
    // `regex` holds a regex value.
    static CoverageSelector of_regex(DynamicValue regex) {
        return CoverageSelector(std::move(regex));
    }

    Kind kind() const { return regex_ ? Kind::Regex : Kind::LatinInCjk; }
    // The user's regex value; nullptr for LatinInCjk.
    const DynamicValue* regex_value() const { return regex_ ? &*regex_ : nullptr; }

  private:
    CoverageSelector() = default;
    explicit CoverageSelector(DynamicValue regex) : regex_(std::move(regex)) {}
    std::optional<DynamicValue> regex_;
};

struct FontFamily {
    SharedString name;  // lower-cased by the constructors
    std::optional<CoverageSelector> covers;
};

FontFamily font_family_with_covers(std::string_view name, std::optional<CoverageSelector> covers);
FontFamily font_family_new(std::string_view name);
std::string_view font_family_name(const FontFamily& family);
// None without a selector; the shared expression for LatinInCjk.
const Regex* font_family_covers(const FontFamily& family);

// "[^·–—‘’“”‥-‧⸺]", compiled once per process.
const Regex& latin_in_cjk_regex();

// Never empty.
struct FontList {
    SharedVector<FontFamily> families;
};

// "font fallback list must not be empty" for no families.
MessageResult<FontList> font_list_from_families(SharedVector<FontFamily> families);
// Each name lower-cased, without coverage, in the same order.
SharedVector<FontFamily> font_families_from_names(std::span<const std::string_view> names);

// The families tried after the `font` list when `fallback` is on:
// "libertinus serif", then four colour emoji families.
const SharedVector<FontFamily>& default_font_list();
// The default of the `font` property: "libertinus serif".
const FontList& default_text_font();

void hash(Hasher128& hasher, const CoverageSelector& selector);
void hash(Hasher128& hasher, const FontFamily& family);
void hash(Hasher128& hasher, const FontList& list);
bool font_families_equal(const FontFamily& a, const FontFamily& b);
bool font_lists_equal(const FontList& a, const FontList& b);
void debug_font_list(std::string& out, const FontList& list);

// The `font` list, then (when `fallback` is on) the fallback families: two
// slices walked one after the other. Copy it to walk again. The slices
// borrow from the style chain's lists or from process-wide values.
class FontFamilySequence {
  public:
    class iterator {
      public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = FontFamily;
        using difference_type = std::ptrdiff_t;
        using pointer = const FontFamily*;
        using reference = const FontFamily&;

        iterator() = default;
        iterator(std::span<const FontFamily> head, std::span<const FontFamily> tail, std::size_t at)
            : head_(head), tail_(tail), at_(at) {}
        reference operator*() const {
            return at_ < head_.size() ? head_[at_] : tail_[at_ - head_.size()];
        }
        pointer operator->() const { return &**this; }
        iterator& operator++() {
            ++at_;
            return *this;
        }
        iterator operator++(int) {
            iterator before = *this;
            ++at_;
            return before;
        }
        friend bool operator==(const iterator& a, const iterator& b) { return a.at_ == b.at_; }

      private:
        std::span<const FontFamily> head_, tail_;
        std::size_t at_ = 0;
    };

    FontFamilySequence(std::span<const FontFamily> list, std::span<const FontFamily> fallback)
        : list_(list), fallback_(fallback) {}
    iterator begin() const { return {list_, fallback_, 0}; }
    iterator end() const { return {list_, fallback_, list_.size() + fallback_.size()}; }
    std::size_t size() const { return list_.size() + fallback_.size(); }

  private:
    std::span<const FontFamily> list_, fallback_;
};

// For the properties stored under these fields of `element` (a `FontList`
// and a bool); the chain must outlive the sequence.
FontFamilySequence style_font_families_of(const StyleChain& chain, const ElementRecord& element,
                                          FieldId font_field, FieldId fallback_field);
// For the `font` and `fallback` properties of `text`.
FontFamilySequence style_font_families(const StyleChain& chain);

}  // namespace quorel
