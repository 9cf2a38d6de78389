// The `--layout` listing (layout_view.hpp).
#include "layout_view.hpp"

#include "cli_support.hpp"

#include "tarvel/quorel/compile_document.hpp"
#include "tarvel/quorel/font_set.hpp"
#include "tarvel/quorel/request_host.hpp"

#include "quorel/driver/layout_document.hpp"
#include "quorel/driver/library.hpp"
#include "quorel/query/tag.hpp"
#include "quorel/text/text_run.hpp"
#include "quorel/visualize/shape.hpp"

#include <cmath>
#include <cstdio>
#include <iostream>
#include <string>

namespace quorel_cli {

namespace {

// Two decimals, rounded before formatting: 12.346 becomes 1234.6, then 1235, and prints as 12.35.
std::string pt2(quorel::AbsoluteLength length) {
    // Rounded first, so that a tiny negative amount prints as 0.00.
    double value = std::round(length.to_pt() * 100.0) / 100.0;
    // Looks idle but removes a sign: -0.004 rounds to -0.0, which equals 0.0 yet would print as
    // "-0.00".
    if (value == 0.0) value = 0.0;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.2f", value);
    return buffer;
}

std::string size_text(quorel::Dimensions size) {
    return pt2(size.width) + " x " + pt2(size.height);
}

// The items of a frame, groups followed by their own items one level deeper.
void print_frame_items(const quorel::Frame& frame, std::size_t depth) {
    // Two spaces per level; pages start at depth 1, so even their top items are indented under the
    // page line.
    const std::string indent(2 * depth, ' ');
    for (const quorel::FrameItem& item : frame.items()) {
        // Printed as stored, without adding the offsets of enclosing groups. An item at 5 0 in a
        // group at 10 0 shows 5.00 0.00.
        const std::string at = pt2(item.first.x) + " " + pt2(item.first.y);
        const quorel::FrameEntry& entry = item.second;
        // An entry that matches none of the branches prints nothing.
        if (const quorel::GroupEntry* group = entry.group()) {
            std::cout << indent << "group " << at << ": " << size_text(group->frame.size()) << "\n";
            print_frame_items(group->frame, depth + 1);
        } else if (const quorel::TextRun* text = entry.text()) {
            std::cout << indent << "text " << at << ": \"" << text->text.view() << "\" "
                      << pt2(text->size) << "pt\n";
        } else if (const quorel::ShapeItem* shape = entry.shape()) {
            // Indexed by the position of the active geometry alternative, so the names must stay
            // in the order of the variant, and a new alternative needs a name here.
            static constexpr const char* kinds[] = {"line", "rect", "curve"};
            std::cout << indent << "shape " << at << ": " << kinds[shape->shape->geometry.index()]
                      << "\n";
        } else if (const quorel::ImageItem* image = entry.image()) {
            std::cout << indent << "image " << at << ": " << size_text(image->size) << "\n";
        } else if (const quorel::LinkItem* link = entry.link()) {
            std::cout << indent << "link " << at << ": " << size_text(link->size) << "\n";
        } else if (const quorel::Tag* tag = entry.tag()) {
            // Only a start tag carries its element, so an end tag is listed by position alone.
            if (const auto* start = tag->as_start())
                std::cout << indent << "tag start " << start->element.element().name << " " << at
                          << "\n";
            else
                std::cout << indent << "tag end " << at << "\n";
        }
    }
}

}  // namespace

// Compiles the file into pages and prints them. The host is the service's
// own, so text is shaped with the process font set.
int layout_file(const std::string& text, const std::filesystem::path& resources,
                const quorel::StandardLibrary& library) {
    // The empty second argument means that no files are attached to the document.
    const tarvel::RequestHost host(text, {}, tarvel::process_fonts(resources),
                                   tarvel::process_package_directory(), &library);
    quorel::WithWarnings<quorel::LaidOutDocument> result = quorel::compile(host);
    if (result.output) {
        std::size_t n = 0;
        for (const quorel::DocumentPage& page : result.output->pages) {
            // `n` counts the pages in output order from 1; `page.number` is the number the page
            // itself carries, and the two may differ.
            std::cout << "page " << ++n << ": " << size_text(page.frame.size()) << " pt, number "
                      << page.number << "\n";
            print_frame_items(page.frame, 1);
        }
    }
    // Warnings are reported after success and failure alike. The output is tested again below so
    // that errors come after them.
    report_host_diagnostics(host, result.warnings.as_span());
    if (!result.output) {
        report_host_diagnostics(host, result.output.error().as_span());
        return 1;
    }
    return 0;
}

}  // namespace quorel_cli
