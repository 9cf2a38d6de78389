/*
 * Wraps content in an element that records which kind of page artifact it is, and unwraps it again
 * when shown. The kind travels as an enum inside the element and as a string in user-facing
 * values, and one table ties the two together. Showing returns the body unchanged, so the kind
 * serves whoever inspects the element and not its look.
 */
#include "quorel/pdf/artifact.hpp"

#include <array>
#include <string>
#include <utility>

#include "quorel/foundations/cast.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/element_define.hpp"
#include "quorel/utils/hasher128.hpp"

namespace quorel {

namespace {

// Positions must follow the numeric values of ArtifactKind, as the table is indexed by the enum
// and a matching index is cast back to it: "footer" at index 1 is the kind with value 1.
constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kKinds = {{
    {"header", "Repeats on the top of each page."},
    {"footer", "Repeats at the bottom of each page."},
    {"page",
     "Not part of the document, but rather the page it is printed on. An\n"
     "example would be cut marks or color bars."},
    {"other",
     "Other artifacts, including purely cosmetic content, backgrounds,\n"
     "watermarks, and repeated content."},
}};

AcceptedInput kind_input() {
    AcceptedInput out = AcceptedInput::empty_union();
    for (const auto& [name, docs] : kKinds)
        out = union_of_accepted_inputs(std::move(out), AcceptedInput::of_string(name, docs));
    return out;
}

}  // namespace

template <>
struct FieldOps<ArtifactKind> {
    static Value into(ArtifactKind v) {
        // The mask keeps the index between 0 and 3, which fits because the table has four entries.
        return Value(SharedString(kKinds[static_cast<uint8_t>(v) & 3].first));
    }
    static HintedMessageResult<ArtifactKind> cast(const Value& v) {
        // Matching is exact, so "Header" is refused. Unknown strings and values of other types end
        // in the same error, built from kind_input.
        if (const auto* text = v.get_if<SharedString>())
            for (std::size_t i = 0; i < kKinds.size(); ++i)
                if (text->view() == kKinds[i].first) return static_cast<ArtifactKind>(i);
        return std::unexpected(describe_cast_error(kind_input(), v));
    }
    static MessageResult<ArtifactKind> from(const Value& v) {
        auto result = cast(v);
        // Keeps the first entry of the hinted error and drops the rest.
        if (!result) return std::unexpected(result.error()[0]);
        return *result;
    }
    static std::span<const NativeTypeId> accepts() {
        static constexpr NativeTypeId ids[] = {NativeTypeId::str};
        return ids;
    }
    static void hash(Hasher128& h, const ArtifactKind& v) { h.write_u8(static_cast<uint8_t>(v)); }
    static bool eq(ArtifactKind a, ArtifactKind b) { return a == b; }
    static void debug(std::string& out, const ArtifactKind& v) {
        static constexpr const char* names[] = {"Header", "Footer", "Page", "Other"};
        out += names[static_cast<uint8_t>(v) & 3];
    }
};

QUOREL_DEFINE_ELEMENT(ArtifactElem)

ArtifactKind artifact_kind(const ArtifactElem& artifact, const StyleChain& styles) {
    return resolved_field<ArtifactElem, element_field_id<ArtifactElem>("kind")>(artifact, styles);
}

const void* ArtifactElem::capability(CapabilityId id) {
    return tagged_capability(id);
}

Content content_artifact(Content body, ArtifactKind kind) {
    // Taken before body is moved away, so that the wrapper points at the same source.
    NodeSpan span = body.span();
    ArtifactElem elem;
    elem.kind.set(kind);
    elem.body = std::move(body);
    Content content = make_content(std::move(elem));
    content.set_span(span);
    return content;
}

DiagResult<Content> show_artifact(const Content& content, PassContext&, const StyleChain&) {
    // The content must hold an ArtifactElem, as the cast result is dereferenced unchecked.
    return content_as<ArtifactElem>(content)->body;
}

}  // namespace quorel
