#pragma once
// The XML reader: expat in namespace mode, driven with one pass of events.
// Character data arrives merged (CDATA included), comments and processing
// instructions as their own events. Document type definitions are allowed;
// nothing external is ever fetched, and an entity that cannot be resolved
// inside the document fails as unknown.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "quorel/foundations/func.hpp"
#include "quorel/foundations/value.hpp"
#include "quorel/loading/load_error.hpp"

namespace quorel {

// An element or attribute name; the views live for the event only.
struct XmlName {
    std::string_view ns;
    std::string_view local;
    std::string_view prefix;
};
struct XmlAttribute {
    XmlName name;
    std::string_view value;
};

// Each event answers whether reading goes on; false stops it.
class XmlHandler {
  public:
    // `offset` and `length` cover the start tag in the input.
    virtual bool start_element(const XmlName& name, std::span<const XmlAttribute> attributes,
                               std::size_t offset, std::size_t length) = 0;
    virtual bool end_element() = 0;
    virtual bool text(std::string_view text) = 0;
    virtual bool comment(std::string_view) { return true; }
    virtual bool processing_instruction(std::string_view, std::string_view) { return true; }

  protected:
    ~XmlHandler() = default;
};

struct XmlReaderError {
    enum class Kind : uint8_t {
        TagMismatch,         // found, expected
        UnknownEntity,       // found: the entity's name
        DuplicateAttribute,  // found: the attribute's name
        MissingRoot,
        Other,    // description
        Stopped,  // a handler ended the reading
    };
    Kind kind = Kind::Other;
    std::string found;
    std::string expected;
    std::string description;
    uint64_t row = 1;     // from 1
    uint64_t column = 1;  // from 1
};

// Nothing on success.
std::optional<XmlReaderError> read_xml(std::string_view text, XmlHandler& handler);

// "failed to parse {format} (…)" at the error's line and column (from 0).
DataLoadError xml_parse_error_message(std::string_view format, const XmlReaderError& error);

// The document as values: the root's children in an array; an element is
// (tag, attrs, children) with local names; text is a string; a comment or
// processing instruction is an element with an empty tag. Built with an
// explicit stack, however deep the document.
DataLoadResult<Value> xml_to_value(std::string_view text);

// The `xml` function, with the deprecated `xml.decode` in its scope.
const NativeFuncRecord& xml_record();

}  // namespace quorel
