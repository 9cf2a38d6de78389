#pragma once
// Marking the content of a page: text runs and images become spans that
// are children of the current group, shapes artifacts; nothing is marked on
// its own inside an open artifact. Each returns whether it began a
// marked-content sequence, which the caller ends after the item.
#include <optional>
#include <string>
#include <utility>

#include "quorel/layout/dimensions.hpp"
#include "quorel/layout/transform.hpp"
#include "quorel/pdf/pdf.hpp"
#include "quorel/text/lang.hpp"
#include "tags/tree/sink.hpp"
#include "tags/tree/state.hpp"

namespace quorel {
class Content;
struct Shape;
struct TextRun;
}  // namespace quorel

namespace quorel::pdf::tags {

// Where the item is drawn: its transform to the page and the output page,
// none while a tiling is converted (no box grows then). `rect`, where
// given, is the text run's glyph box as `text_rect` measures it, measured
// while the page was recorded.
struct MarkPlace {
    const Transform& transform;
    std::optional<std::size_t> page;
    const std::pair<Point, Point>* rect = nullptr;
    // A text run's locale, where the recording kept it: the run is then
    // read only for its attributes inside text elements and for its box.
    const Locale* locale = nullptr;
};

// Whether the element's group keeps a box of its content's extent (under
// PDF/UA-1): figures, captions, images, formulas and tables.
bool keeps_box(const Content& element);

bool mark_text(TreeState& state, PdfValidator validator, MarkSink& surface, const TextRun& run,
               MarkPlace place);
bool mark_image(TreeState& state, PdfValidator validator, MarkSink& surface,
                std::optional<std::string> alt, Dimensions size, MarkPlace place);
bool mark_shape(TreeState& state, PdfValidator validator, MarkSink& surface, const Shape& shape,
                MarkPlace place);

}  // namespace quorel::pdf::tags
