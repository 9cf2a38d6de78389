#pragma once
// A small XML writer for generated documents: one element per line,
// indented by four spaces per level, attribute values escaped in double
// quotes, childless elements written as `<name .../>`, and every element
// still open closed when the document ends.
#include <string>
#include <string_view>
#include <vector>

#include "quorel/utils/shortest_number.hpp"

namespace quorel {

class XmlWriter {
  public:
    void start_element(std::string_view name);
    // Only while the element's start tag is still open (before children).
    void write_attribute(std::string_view name, std::string_view value);
    // Closes the innermost open element; nothing when none is open.
    void end_element();
    std::string end_document();

  private:
    void close_start_tag();
    void indent(std::size_t depth);

    std::string out_;
    std::vector<std::string> open_;
    bool start_tag_open_ = false;
};

}  // namespace quorel
