#pragma once
// Builders for the flow tests: evaluated documents laid out through the
// fragment routines, and hand-made children with marked frames.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layout_test_support.hpp"
#include "quorel/diag/route.hpp"
#include "quorel/diag/sink.hpp"
#include "quorel/driver/library.hpp"
#include "quorel/eval/eval.hpp"
#include "quorel/eval/stand_in.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/layout/container_elements.hpp"
#include "quorel/layout/flow/flow.hpp"
#include "quorel/layout/flow/fragment.hpp"

namespace quorel::layout::test {

struct Error {
    std::string message;
    std::vector<std::string> hints;
    std::string at;
    friend bool operator==(const Error&, const Error&) = default;
};
inline std::ostream& operator<<(std::ostream& os, const Error& e) {
    os << '"' << e.message << "\" at `" << e.at << '`';
    for (const auto& h : e.hints) os << " hint: " << h;
    return os;
}

// A main file evaluated with the real library; its content and a pass
// context to lay it out with.
struct Doc {
    eval::StandInHost host;
    DiagnosticSink sink;
    TraceTarget trace;
    NestingRoute route{nullptr, std::nullopt, 0};
    PassContext engine;
    Content content;

    explicit Doc(std::string source) : host(std::move(source), "main.qrl", default_library()) {
        engine.routines = &process_routines();
        engine.host = &host;
        engine.trace = &trace;
        engine.sink = &sink;
        auto module = eval::eval_source(process_routines(), host, trace, sink, route, host.main());
        EXPECT_TRUE(module.has_value()) << (module ? "" : module.error().front().message.str());
        if (module) content = module->content();
    }

    std::string text_at(NodeSpan span) const {
        auto range = host.main().range_of(span);
        if (!range) return "?";
        return std::string(host.main().text().substr(range->first, range->second - range->first));
    }
    std::vector<Error> errors(const DiagnosticList& list) const {
        std::vector<Error> out;
        for (const Diagnostic& d : list) {
            Error e{d.message.str(), {}, text_at(d.span)};
            for (const auto& h : d.hints) e.hints.push_back(h.str());
            out.push_back(std::move(e));
        }
        return out;
    }
    DiagResult<Frame> frame(Dimensions size, Axes<bool> expand = {false, false}) {
        return layout_frame(engine, content, Locator{}, StyleChain{}, LayoutRegion{size, expand});
    }
    // The errors of laying the document out (empty when it lays out).
    std::vector<Error> layout_errors(Dimensions size = dims(200, 200)) {
        auto result = frame(size);
        if (result) return {};
        return errors(result.error());
    }
};

// A hard frame of the size with one tag item, so that it has items and
// shows up as one group where it is placed.
inline Frame marked(double w, double h) {
    Frame f = frame_new_hard(dims(w, h));
    frame_push_item(f, Point{}, FrameEntry(Tag::end(Hash128{7, 7}, Hash128{}, TagFlags{})));
    return f;
}

// A group of the tree with its position in the outermost frame.
struct Placed {
    Point at;
    Dimensions size;
};

inline void collect_groups(const Frame& frame, Point origin, std::vector<Placed>& out) {
    for (const FrameItem& item : frame.items()) {
        if (const GroupEntry* g = item.second.group()) {
            Point at{origin.x + item.first.x, origin.y + item.first.y};
            out.push_back({at, g->frame.size()});
            collect_groups(g->frame, at, out);
        }
    }
}
inline std::vector<Placed> groups(const Frame& frame) {
    std::vector<Placed> out;
    collect_groups(frame, Point{}, out);
    return out;
}
// The first group of this width (the tests mark frames by width).
inline std::optional<Point> find_width(const Frame& frame, double width) {
    for (const Placed& p : groups(frame))
        if (std::abs(p.size.width.to_pt() - width) < 1e-6) return p.at;
    return std::nullopt;
}

// Groups that record a logical parent (floats, footnote entries).
inline std::size_t count_parented(const Frame& frame) {
    std::size_t n = 0;
    for (const FrameItem& item : frame.items()) {
        if (const GroupEntry* g = item.second.group())
            n += g->parent.has_value() + count_parented(g->frame);
    }
    return n;
}

inline std::size_t count_tags(const Frame& frame) {
    std::size_t n = 0;
    for (const FrameItem& item : frame.items()) {
        if (item.second.tag()) ++n;
        if (const GroupEntry* g = item.second.group()) n += count_tags(g->frame);
    }
    return n;
}

// Regions over a caller's backlog.
inline LayoutRegions regions_of(Dimensions size, const std::vector<AbsoluteLength>& backlog,
                                Axes<bool> expand = {false, false},
                                std::optional<AbsoluteLength> last = std::nullopt) {
    LayoutRegions r;
    r.size = size;
    r.full = size.height;
    r.backlog = backlog;
    r.last = last;
    r.expand = expand;
    return r;
}

// A block with a fixed size and a fill (so its frame has an item).
inline Content sized_block(double w, double h) {
    BlockElem b;
    b.width = Smart<Relative>::of(Relative::from_length(Length::pt(w)));
    b.height = SizeSpec::rel(Relative::from_length(Length::pt(h)));
    b.fill = std::optional<Paint>(Paint(kBlue));
    return make_content(std::move(b));
}

}  // namespace quorel::layout::test
