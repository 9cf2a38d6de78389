/*
 * Records how deeply lists are nested as style properties and reads those records back from a
 * style chain. Each push function appends one entry, and its reader finds it by the same element
 * record and field. The readers combine entries differently: bullet depths are added up, enum
 * numbers are joined into one path, and the terms flag is read as a single value.
 */
#include "quorel/model/list_nesting.hpp"

#include <string>
#include <utility>

#include "quorel/foundations/style_chain.hpp"
#include "quorel/model/structure_elements.hpp"
#include "quorel/utils/hasher128.hpp"

namespace quorel {

namespace {

struct ListDepthOps {
    static void hash(Hasher128& h, const ListDepth& v) { h.write_u64(v.levels); }
    static void debug(std::string& out, const ListDepth& v) {
        out += "Depth(" + std::to_string(v.levels) + ")";
    }
};

struct EnumParentsOps {
    static void hash(Hasher128& h, const EnumParents& v) {
        // The length goes first, so that the end of the numbers is marked for whatever is hashed
        // next.
        h.write_u64(v.numbers.size());
        for (uint64_t n : v.numbers) h.write_u64(n);
    }
    static void debug(std::string& out, const EnumParents& v) {
        out += '[';
        for (std::size_t i = 0; i < v.numbers.size(); ++i) {
            if (i) out += ", ";
            out += std::to_string(v.numbers[i]);
        }
        out += ']';
    }
};

struct BoolOps {
    static void hash(Hasher128& h, bool v) { h.write_bool(v); }
    static void debug(std::string& out, bool v) { out += v ? "true" : "false"; }
};

// Shared by the three push functions; Ops supplies the hashing and debug output for the stored
// type.
template <class T, class Ops>
void push(Styles& styles, const ElementRecord& record, uint8_t field, T value) {
    StyleProperty property;
    property.element = &record;
    property.field = field;
    property.value = StyleValueBox::make<T, Ops>(std::move(value));
    styles.entries.push_back(StyleEntry(std::move(property)));
}

}  // namespace

void push_style_list_depth(Styles& styles, ListDepth depth) {
    push<ListDepth, ListDepthOps>(styles, ListElem::record(), list_depth_field, depth);
}

void push_style_enum_parents(Styles& styles, EnumParents parents) {
    push<EnumParents, EnumParentsOps>(styles, EnumElem::record(), enum_parents_field,
                                      std::move(parents));
}

void push_style_terms_within(Styles& styles, bool within) {
    push<bool, BoolOps>(styles, TermsElem::record(), terms_within_field, within);
}

uint64_t sum_list_depth(const StyleChain& chain) {
    uint64_t sum = 0;
    StyleCursor cursor = style_cursor(chain);
    while (const StyleProperty* p =
               find_style_property_from(cursor, &ListElem::record(), list_depth_field)) {
        // Saturates: a document cannot nest lists that deep anyway.
        uint64_t levels = style_property_value<ListDepth>(*p).levels;
        // Once at the maximum the sum stays there, since any further non-zero level overflows
        // again.
        if (__builtin_add_overflow(sum, levels, &sum)) sum = UINT64_MAX;
    }
    return sum;
}

EnumParents fold_enum_parents(const StyleChain& chain) {
    return style_get_folded<EnumParents>(
        chain, EnumElem::record(), enum_parents_field, EnumParents{},
        [](EnumParents inner, const EnumParents& outer) {
            EnumParents out = outer;
            out.numbers.insert(out.numbers.end(), inner.numbers.begin(), inner.numbers.end());
            return out;
        });
}

bool style_get_terms_within(const StyleChain& chain) {
    // Without an entry in the chain the answer is false.
    return style_get_typed<bool>(chain, TermsElem::record(), terms_within_field, false);
}

}  // namespace quorel
