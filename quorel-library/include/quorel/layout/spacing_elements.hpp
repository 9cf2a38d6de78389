#pragma once
// `h` and `v`: horizontal spacing in a paragraph and vertical spacing in a
// flow, absolute, relative or fractional.
#include <tuple>

#include "quorel/foundations/element.hpp"
#include "quorel/layout/spacing.hpp"

namespace quorel {

// A fraction; a length when the ratio is zero; a ratio when the length is
// zero; else a relative length.
Value spacing_to_value(const Spacing& spacing);

struct HElem {
    static constexpr ElementInfo info{"h", "Spacing (H)",
                                      "Inserts horizontal spacing into a paragraph.", "HElem"};
    Spacing amount;
    Settable<bool> weak;
    static constexpr auto fields() {
        return std::tuple{
            field<&HElem::amount>("amount", "How much spacing to insert.",
                                  field_flag::positional | field_flag::required),
            field<&HElem::weak>("weak",
                                "If `{true}`, the spacing collapses at the start or end of a "
                                "paragraph. Moreover, from multiple adjacent weak spacings all "
                                "but the largest one collapse.",
                                field_flag::settable, [] { return false; })};
    }
    // `h(0pt, weak: true)`, built once; native show rules insert copies.
    static const Content& shared();
    static const ElementRecord& record();
};

struct VElem {
    static constexpr ElementInfo info{"v", "Spacing (V)",
                                      "Inserts vertical spacing into a flow of blocks.", "VElem"};
    Spacing amount;
    Settable<bool> weak;
    // Read by realization only; the language cannot name it.
    Settable<bool> attach;
    static constexpr auto fields() {
        return std::tuple{
            field<&VElem::amount>("amount", "How much spacing to insert.",
                                  field_flag::positional | field_flag::required),
            field<&VElem::weak>("weak",
                                "If `{true}`, the spacing collapses at the start or end of a "
                                "flow. Moreover, from multiple adjacent weak spacings all but "
                                "the largest one collapse.",
                                field_flag::settable, [] { return false; }),
            internal_field<&VElem::attach>("attach")};
    }
    static DiagResult<Content> construct(PassContext& engine, Arguments& args);
    static DiagResult<Styles> set(PassContext& engine, Arguments& args);
    static const ElementRecord& record();
};

// The style property id of `v`'s internal `attach`, past the field table.
inline constexpr FieldId v_attach_field = 2;

}  // namespace quorel
