/*
 * Builds an XML text in one string while a stack of open element names tracks the nesting. A start
 * tag is kept without its '>' until a child or the end arrives, so attributes can still be added
 * and a childless element can end in `/>`. Finishing the document moves the text out.
 */
#include "xml_writer.hpp"

#include "quorel/utils/internal_error.hpp"
#include "quorel/utils/xml_escape.hpp"

namespace quorel {

void XmlWriter::close_start_tag() {
    if (start_tag_open_) {
        out_ += '>';
        start_tag_open_ = false;
    }
}

void XmlWriter::indent(std::size_t depth) {
    out_.append(4 * depth, ' ');
}

void XmlWriter::start_element(std::string_view name) {
    close_start_tag();
    if (!out_.empty()) out_ += '\n';
    indent(open_.size());
    out_ += '<';
    out_ += name;
    open_.emplace_back(name);
    start_tag_open_ = true;
}

void XmlWriter::write_attribute(std::string_view name, std::string_view value) {
    if (!start_tag_open_) throw_internal_error("XML attribute written after the start tag");
    out_ += ' ';
    out_ += name;
    out_ += "=\"";
    append_xml_escaped(out_, value);
    out_ += '"';
}

void XmlWriter::end_element() {
    if (open_.empty()) return;
    if (start_tag_open_) {
        out_ += "/>";
        start_tag_open_ = false;
    } else {
        out_ += '\n';
        // The element's own name is still on the stack, hence one level less.
        indent(open_.size() - 1);
        out_ += "</";
        out_ += open_.back();
        out_ += '>';
    }
    open_.pop_back();
}

std::string XmlWriter::end_document() {
    while (!open_.empty()) end_element();
    return std::move(out_);
}

}  // namespace quorel
