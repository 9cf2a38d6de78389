#pragma once
// A page drawn apart from any document: its content with the resources it
// uses left unnamed, and the glyphs it shows. Replayed into a page of a
// document, in page order, it names them and hands out objects exactly as
// drawing the page there would have, so the bytes are the same. A recording
// holds nothing of the document it was made beside: it can be drawn on any
// thread and replayed into a later document with the same settings.
//
// What needs the document's own objects while drawing (patterns, gradients,
// soft masks, streams, images, embedded pages, colour glyphs and marked
// content) makes the recording unusable; the caller then draws that page
// into the document itself. Marked content is the caller's: it marks points
// of the recording and acts there while replaying.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "pdfw/document.hpp"
#include "pdfw/surface.hpp"

namespace pdfw {

namespace detail {
struct Recorded;
}

class PageRecording {
  public:
    PageRecording() = default;
    // Whether the drawing could be recorded (and nothing failed in it).
    bool usable() const;
    // Whether drawing it found validation errors (they are replayed with it).
    bool found_validation_errors() const;
    // The marks the caller set, in order.
    std::uint32_t mark_count() const;
    // About the bytes it holds, for a caller that bounds how many it keeps.
    std::size_t held_bytes() const;

  private:
    friend class Recorder;
    friend class Page;
    std::shared_ptr<const detail::Recorded> r_;
};

class Recorder {
  public:
    // Draws with the settings (and colour spaces) of `like`, which it does
    // not change; `like` may be used elsewhere meanwhile.
    explicit Recorder(const Document& like);
    Recorder(Recorder&&) noexcept;
    ~Recorder();

    Surface& surface();
    // A point the replay stops at for the caller; returns its number.
    std::uint32_t mark();
    // Room for about `marks` marks, set once before drawing: a caller that
    // marks a point at every item gives the count of the last page it drew.
    void reserve_marks(std::size_t marks);
    // Closes what the drawing left open, as finishing a page does.
    PageRecording finish() &&;

  private:
    struct State;
    std::unique_ptr<State> s_;
};

}  // namespace pdfw
