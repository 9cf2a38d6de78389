/*
 * Evaluates one source text to content, realizes that content under a paged root and writes the
 * outcome to standard output as plain text. Control starts in realize_file: the evaluated module's
 * content goes through the routines' realize entry, and the returned pairs are either turned into
 * single lines by one_line_repr or searched for grids that print_cellgrid lists. one_line_repr and
 * one_line_value call each other, so nested content and arrays keep the same one-line form. One
 * diagnostic sink serves both evaluation and realization, and it is read only after the listing is
 * printed.
 */
#include "realize_view.hpp"

#include "cli_support.hpp"

#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarvel/quorel/request_host.hpp"

#include "quorel/diag/sink.hpp"
#include "quorel/driver/library.hpp"
#include "quorel/eval/eval.hpp"
#include "quorel/eval/stand_in.hpp"
#include "quorel/foundations/content_elements.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/pass_context.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/foundations/style_chain.hpp"
#include "quorel/layout/container_elements.hpp"
#include "quorel/layout/grid/cellgrid_resolve.hpp"
#include "quorel/layout/grid/grid_elems.hpp"
#include "quorel/layout/grid/table_elems.hpp"
#include "quorel/model/document_metadata.hpp"
#include "quorel/query/locator.hpp"
#include "quorel/query/tag.hpp"
#include "quorel/realize/realize.hpp"

namespace quorel_cli {
namespace {

// One style entry as the realize listing shows it.
std::string entry_text(const quorel::StyleEntry& entry) {
    if (const auto* p = entry.property()) {
        std::string out(p->element->name);
        out += '.';
        // A field index past the element's field table is printed as a number instead of being
        // looked up, so index 7 on an element with 5 fields gives "name.#7: value".
        if (p->field < p->element->fields.size()) {
            out += p->element->fields[p->field].name;
        } else {
            out += '#';
            out += std::to_string(p->field);
        }
        out += ": ";
        p->value.debug(out);
        return out;
    }
    if (entry.show_rule()) return "show";
    // Reached only when the entry is neither a property nor a show rule; the result of
    // revocation() is dereferenced unchecked, so a new kind of entry needs its own branch above.
    return "revoke(" + std::to_string(entry.revocation()->index) + ")";
}

std::string entries_text(const quorel::Styles& styles) {
    std::string out = "[";
    bool first = true;
    for (const auto& entry : styles.entries) {
        if (!first) out += ", ";
        first = false;
        out += entry_text(entry);
    }
    return out + "]";
}

// Declared early because one_line_value needs it for content held in values, while one_line_repr
// hands one_line_value to repr_content.
std::string one_line_repr(const quorel::Content& content);

// Content and arrays are handled here so that their parts come back through this file's one-line
// functions; other values take the text of repr_value.
std::string one_line_value(const quorel::Value& value) {
    if (const auto* content = value.get_if<quorel::Content>()) return one_line_repr(*content);
    if (const auto* array = value.get_if<quorel::Array>()) {
        std::string out = "(";
        std::size_t n = 0;
        for (const quorel::Value& item : array->items()) {
            if (n++) out += ", ";
            out += one_line_value(item);
        }
        // A single item keeps a trailing comma, which tells an array from a parenthesized value:
        // one item gives "(1,)", two give "(1, 2)" and none gives "()".
        if (n == 1) out += ',';
        return out + ")";
    }
    return std::string(quorel::repr_value(value).view());
}

// The caller decides about the comma: a lone item "a" becomes "(a,)" with trailing_comma and "(a)"
// without it. Longer lists look the same either way.
std::string one_line_list(std::span<const std::string> items, bool trailing_comma) {
    std::string out = "(";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) out += ", ";
        out += items[i];
    }
    if (trailing_comma && items.size() == 1) out += ',';
    return out + ")";
}

// A grid or table is realized into a block around its layouter; the
// element is what these outputs show.
const quorel::Content& grid_behind_block(const quorel::Content& content) {
    // Each test that fails hands back the argument itself, so callers can pass any content. The
    // result is a reference into that argument, not a copy, and must not outlive it. The body has
    // to be checked as set and then as non-null before it is dereferenced.
    const auto* block = quorel::content_as<quorel::BlockElem>(content);
    if (!block || !block->body.is_set() || !block->body.get()) return content;
    const auto* multi = std::get_if<quorel::MultiLayouter>(&block->body.get()->body);
    if (!multi) return content;
    const quorel::Content& captured = multi->captured;
    // Blocks around other captured elements stay as they are; only a grid or table takes the place
    // of its block.
    if (quorel::content_is<quorel::GridElem>(captured) ||
        quorel::content_is<quorel::TableElem>(captured))
        return captured;
    return content;
}

// The repr of content on one line, items joined by ", " at any length.
std::string one_line_repr(const quorel::Content& given) {
    // Unwrapping here rather than in the callers covers every level, because children of styled
    // elements and sequences come back through this function.
    const quorel::Content& content = grid_behind_block(given);
    if (const quorel::Tag* tag = quorel::content_tag(content)) {
        if (const auto* start = tag->as_start())
            return "tag(start: " + std::string(start->element.element().name) + ")";
        return "tag(end)";
    }
    if (const auto* styled = quorel::content_as<quorel::StyledElem>(content))
        return "styled(child: " + one_line_repr(styled->child) +
               ", styles: " + entries_text(styled->styles) + ")";
    if (const auto* seq = quorel::content_as<quorel::SequenceElem>(content)) {
        // An empty sequence prints as "[]", not as "sequence()".
        if (seq->children.empty()) return "[]";
        std::vector<std::string> items;
        for (const quorel::Content& child : seq->children) items.push_back(one_line_repr(child));
        return "sequence" + one_line_list(items, false);
    }
    // Tags, styled elements and sequences have been dealt with above; the rest uses the library's
    // repr, with the two hooks supplying this file's formatting for values and lists.
    return quorel::repr_content(content, quorel::ReprHooks{&one_line_value, &one_line_list});
}

// The document's metadata on one line, or nothing when no rule set any of it.
std::string metadata_line(const quorel::DocumentMetadata& m) {
    // Parts are collected first so that separators and the "metadata(" wrapper depend on what was
    // really set. The order of the checks below is the order of the output.
    std::vector<std::string> parts;
    auto quoted = [](const quorel::SharedString& s) { return "\"" + std::string(s.view()) + "\""; };
    auto list = [&](const std::vector<quorel::SharedString>& items) {
        std::vector<std::string> quoted_items;
        for (const auto& item : items) quoted_items.push_back(quoted(item));
        return one_line_list(quoted_items, false);
    };
    if (m.title) parts.push_back("title: " + quoted(*m.title));
    if (!m.author.empty()) parts.push_back("author: " + list(m.author));
    if (m.description) parts.push_back("description: " + quoted(*m.description));
    if (!m.keywords.empty()) parts.push_back("keywords: " + list(m.keywords));
    // The date has three states: auto is left out, a custom value that is empty prints "date:
    // none", and a custom value with a date prints its repr. That is why it is dereferenced twice.
    if (!m.date.is_auto())
        parts.push_back("date: " + (*m.date.custom ? quorel::datetime_repr(**m.date.custom)
                                                   : std::string("none")));
    if (!m.locale.is_auto()) {
        const quorel::Locale& locale = *m.locale.custom;
        std::string text = "locale: " + std::string(quorel::lang_as_str(locale.lang));
        if (locale.region) text += ", " + std::string(quorel::region_as_str(*locale.region));
        parts.push_back(text);
    }
    // The empty string tells realize_file to print no metadata line at all.
    if (parts.empty()) return {};
    std::string line = "metadata(";
    for (std::size_t i = 0; i < parts.size(); ++i) line += (i ? ", " : "") + parts[i];
    return line + ")";
}

// A grid's resolved cell grid, one line per slot, line, header and footer.
void print_cellgrid(const quorel::CellGrid& grid, std::string_view kind) {
    const std::size_t columns = quorel::cellgrid_content_columns(grid);
    // The test avoids a division by zero when there are no columns. The loop below also divides by
    // columns, so it relies on such a grid having no entries.
    const std::size_t rows = columns ? grid.entries.size() / columns : 0;
    std::cout << kind << ' ' << columns << " x " << rows << (grid.has_gutter ? " gutter" : "")
              << "\n";
    // Entries are stored row by row, so the index gives column and row: with 3 columns, entry 4
    // prints as "1,1".
    for (std::size_t i = 0; i < grid.entries.size(); ++i) {
        std::cout << i % columns << ',' << i / columns;
        if (const quorel::Cell* cell = grid.entries[i].as_cell()) {
            // The body text is read from inside a grid or table cell; with any other body the text
            // stays empty and the line ends in "body=".
            std::string body;
            if (const auto* elem = quorel::content_as<quorel::GridCell>(cell->body))
                body = quorel::content_plain_text(elem->body);
            else if (const auto* own = quorel::content_as<quorel::TableCell>(cell->body))
                body = quorel::content_plain_text(own->body);
            std::cout << " cell " << cell->colspan << 'x' << cell->rowspan
                      << (cell->breakable ? " breakable" : " fixed") << " body=" << body << "\n";
        } else {
            // An entry that is not a cell is taken to be merged. Its parent is an index into the
            // same entries, shown as column and row too: parent 1 of 3 columns prints "merged
            // 1,0".
            const std::size_t parent = grid.entries[i].as_merged()->parent;
            std::cout << " merged " << parent % columns << ',' << parent / columns << "\n";
        }
    }
    // The outer vector groups lines by boundary, but the number printed is the line's own index. A
    // line without an end prints "none", as in "hline 1 0 none before".
    auto lines = [](std::string_view name, const std::vector<std::vector<quorel::Line>>& all) {
        for (const auto& boundary : all)
            for (const quorel::Line& line : boundary)
                std::cout << name << ' ' << line.index << ' ' << line.start << ' '
                          << (line.end ? std::to_string(*line.end) : std::string("none"))
                          << (line.position == quorel::LinePlacement::Before ? " before\n"
                                                                             : " after\n");
    };
    lines("hline", grid.hlines);
    lines("vline", grid.vlines);
    for (const auto& header : grid.headers)
        std::cout << "header " << header.inner.range.start << ' ' << header.inner.range.end
                  << " level " << header.inner.level
                  << (header.inner.short_lived ? " short" : " long")
                  << (header.repeated ? " repeat\n" : " once\n");
    if (grid.footer)
        std::cout << "footer " << grid.footer->inner.start << ' ' << grid.footer->inner.end
                  << (grid.footer->repeated ? " repeat\n" : " once\n");
}

}  // namespace

// Evaluates and realizes the file as the pages of a document; prints each
// realized pair, or with `cellgrids` the cell grids of the realized grids.
int realize_file(const std::string& text, const quorel::StandardLibrary& library, bool cellgrids) {
    quorel::eval::StandInHost host(text, tarvel::RequestHost::main_path, library);
    quorel::DiagnosticSink sink;
    quorel::TraceTarget trace;
    // The sink, trace and route are shared by evaluation and realization, and the pass context
    // below keeps plain pointers to them, so they must live as long as it does.
    quorel::NestingRoute route(nullptr, std::nullopt, 0);
    const quorel::RoutineTable& routines = quorel::process_routines();
    auto module = quorel::eval::eval_source(routines, host, trace, sink, route, host.main());
    if (!module) {
        report_diagnostics(host.main(), module.error().as_span());
        return 1;
    }
    quorel::PassContext engine{&routines, &host, nullptr, &trace, &sink, &route};
    quorel::Locator locator;
    // Declared before pairs, and so destroyed after it; the pairs refer to content by pointer, so
    // the arenas and the content must both stay alive through the printing loop.
    quorel::realize::RealizationArenas arenas;
    quorel::Content content = module->content();
    quorel::DocumentMetadata metadata;
    // Realization receives a pointer to metadata, so it is read only after this call has
    // succeeded.
    auto pairs = routines.realize(quorel::realize::PagedRoot{&metadata}, engine, locator, arenas,
                                  content, quorel::StyleChain{});
    if (!pairs) {
        report_diagnostics(host.main(), pairs.error().as_span());
        return 1;
    }
    for (const quorel::ContentWithChain& pair : *pairs) {
        if (cellgrids) {
            // Pairs that keep no cell grid, whether as a grid or as a table, print nothing in this
            // mode.
            const quorel::Content& shown = grid_behind_block(*pair.content);
            if (const quorel::CellGrid* grid = quorel::grid_kept_cellgrid(shown))
                print_cellgrid(*grid, "grid");
            else if (const quorel::CellGrid* table = quorel::table_kept_cellgrid(shown))
                print_cellgrid(*table, "table");
            continue;
        }
        std::cout << one_line_repr(*pair.content);
        // The chain is flattened into one list of entries; an empty list drops the " with "
        // suffix.
        quorel::Styles entries = quorel::style_chain_flatten(pair.chain);
        if (!entries.entries.empty()) std::cout << " with " << entries_text(entries);
        std::cout << "\n";
    }
    // The metadata line follows the pairs and is left out of the cell grid listing.
    if (std::string line = metadata_line(metadata); !cellgrids && !line.empty())
        std::cout << line << "\n";
    report_diagnostics(host.main(), sink.warnings().as_span());
    // Delayed errors do not stop the listing: it is already printed when they are reported, after
    // the warnings, and they still make the result 1.
    if (!sink.delayed().empty()) {
        report_diagnostics(host.main(), sink.delayed().as_span());
        return 1;
    }
    return 0;
}

}  // namespace quorel_cli
