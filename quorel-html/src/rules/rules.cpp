#include "quorel/html/elements.hpp"
#include "quorel/html/module.hpp"

namespace quorel::html {

namespace {

// In paged output a frame is its body; inside a frame the target is paged,
// so nested frames show their bodies too.
DiagResult<Content> frame_rule(const Content& content, PassContext&, const StyleChain&) {
    return content_as<FrameElem>(content)->body;
}

}  // namespace

void register_html_rules(NativeRuleMap& map) {
    register_native_rule(map, FrameElem::record(), Target::Paged, &frame_rule);
}

}  // namespace quorel::html
