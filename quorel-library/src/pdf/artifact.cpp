#include "quorel/pdf/artifact.hpp"

#include <string>

#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/element_define.hpp"
#include "quorel/utils/hasher128.hpp"

namespace quorel {

template <>
struct FieldOps<ArtifactKind> {
    static void hash(Hasher128& h, const ArtifactKind& v) { h.write_u8(static_cast<uint8_t>(v)); }
    static void debug(std::string& out, const ArtifactKind& v) {
        static constexpr const char* names[] = {"Header", "Footer", "Page", "Other"};
        out += names[static_cast<uint8_t>(v) & 3];
    }
};

QUOREL_DEFINE_ELEMENT(ArtifactElem)

Content content_artifact(Content body, ArtifactKind kind) {
    NodeSpan span = body.span();
    Content content = make_content(ArtifactElem{kind, std::move(body)});
    content.set_span(span);
    return content;
}

DiagResult<Content> show_artifact(const Content& content, PassContext&, const StyleChain&) {
    return content_as<ArtifactElem>(content)->body;
}

}  // namespace quorel
