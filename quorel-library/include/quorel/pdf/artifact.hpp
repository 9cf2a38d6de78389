#pragma once
// Content that is no part of the document's logical structure: page headers,
// footers and backgrounds, and what other elements mark so. It shows as its
// body; accessibility tagging reads the kind from the laid-out frames.
#include <cstdint>
#include <tuple>

#include "quorel/foundations/element.hpp"

namespace quorel {

struct StyleChain;

// Stored as 0 to 3 in this order.
enum class ArtifactKind : uint8_t { Header = 0, Footer = 1, Page = 2, Other = 3 };

struct ArtifactElem {
    static constexpr ElementInfo info{"artifact", "Artifact", "Marks content as a PDF artifact.",
                                      "ArtifactElem"};
    Settable<ArtifactKind> kind;
    Content body;
    static constexpr auto fields() {
        return std::tuple{
            field<&ArtifactElem::kind>(
                "kind",
                "The artifact kind.\n\nThis will govern how the PDF reader treats "
                "the artifact during reflow and content extraction (e.g. copy and "
                "paste).",
                field_flag::settable, [] { return ArtifactKind::Other; }),
            field<&ArtifactElem::body>("body", "The content that is an artifact.",
                                       field_flag::positional | field_flag::required)};
    }
    // Tag-bearing: the tagger marks its content as an artifact.
    static const void* capability(CapabilityId id);
    static const ElementRecord& record();
};

// The element's own kind, else the innermost set rule's, else "other".
ArtifactKind artifact_kind(const ArtifactElem& artifact, const StyleChain& styles);

// The body wrapped as an artifact of the kind, with the body's span.
Content content_artifact(Content body, ArtifactKind kind);

// Its paged show rule: the body.
DiagResult<Content> show_artifact(const Content& content, PassContext& engine,
                                  const StyleChain& styles);

}  // namespace quorel
