#pragma once
// Where the replay of the tag tree writes its marked content: the page's
// surface, or a tape that keeps the same calls for a page marked ahead of
// its writing, to be played onto the surface in page order.
#include <cstdint>
#include <utility>
#include <vector>

#include "pdfw/surface.hpp"
#include "pdfw/tags.hpp"

namespace quorel::pdf::tags {

// The writer's own operator, so that a page's tape is replayed as it stands.
using MarkOp = pdfw::MarkedContentOp;  // properties: into the tape's

struct MarkTape {
    std::vector<MarkOp> ops;
    std::vector<pdfw::SpanProperties> properties;
};

// The properties of a span that has none.
const pdfw::SpanProperties& plain_span_properties();

class MarkSink {
  public:
    // `spans` counts the tagged spans begun in the document: a tape hands
    // out the identifiers the surface will, spans being played in order.
    MarkSink(pdfw::Surface& surface, uint32_t& spans) : surface_(&surface), spans_(&spans) {}
    MarkSink(MarkTape& tape, uint32_t& spans) : tape_(&tape), spans_(&spans) {}

    pdfw::MarkedContentId start_tagged(const pdfw::SpanProperties& properties) {
        const pdfw::MarkedContentId id{(*spans_)++};
        if (surface_) return surface_->start_tagged(properties);
        MarkOp op{MarkOp::Kind::span};
        if (!plain(properties)) {
            op.properties = uint32_t(tape_->properties.size());
            tape_->properties.push_back(properties);
        }
        tape_->ops.push_back(op);
        return id;
    }
    // The same, the properties moved onto a tape.
    pdfw::MarkedContentId start_tagged(pdfw::SpanProperties&& properties) {
        const pdfw::MarkedContentId id{(*spans_)++};
        if (surface_) return surface_->start_tagged(properties);
        MarkOp op{MarkOp::Kind::span};
        if (!plain(properties)) {
            op.properties = uint32_t(tape_->properties.size());
            tape_->properties.push_back(std::move(properties));
        }
        tape_->ops.push_back(op);
        return id;
    }
    // A span with none of the properties.
    pdfw::MarkedContentId start_plain() {
        const pdfw::MarkedContentId id{(*spans_)++};
        if (surface_) return surface_->start_tagged(plain_span_properties());
        tape_->ops.push_back(MarkOp{MarkOp::Kind::span});
        return id;
    }
    void start_artifact(pdfw::ArtifactKind kind) {
        if (surface_) return surface_->start_artifact(kind);
        tape_->ops.push_back({MarkOp::Kind::artifact, kind});
    }
    void end_marked_content() {
        if (surface_) return surface_->end_marked_content();
        tape_->ops.push_back({MarkOp::Kind::end});
    }

  private:
    static bool plain(const pdfw::SpanProperties& properties) {
        return !properties.lang && !properties.alt && !properties.expansion &&
               !properties.actual_text;
    }

    pdfw::Surface* surface_ = nullptr;
    MarkTape* tape_ = nullptr;
    uint32_t* spans_;
};

// Plays ops [from, to) of a tape onto a surface; false when a span gets
// another identifier than the tape handed out (counted by `spans`).
bool play_marks(const MarkTape& tape, std::size_t from, std::size_t to, pdfw::Surface& surface,
                uint32_t& spans);

}  // namespace quorel::pdf::tags
