#pragma once
// `attach`: a file that the PDF exporter embeds into the output. It shows as
// nothing; the exporter finds every instance through the introspector.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <tuple>

#include "quorel/foundations/bytes.hpp"
#include "quorel/foundations/element.hpp"
#include "quorel/utils/shared_string.hpp"

// Its own namespace: math has an `AttachElem` of its own (a base with
// attachments).
namespace quorel::pdf {

// Stored as 0 to 3 in this order.
enum class AttachedFileRelationship : uint8_t {
    Source = 0,
    Data = 1,
    Alternative = 2,
    Supplement = 3
};

// The path as written in the call (what the language sees) and the name the
// attachment gets: the resolved file's project path without its root, with
// forward slashes.
struct AttachPath {
    SharedString source;
    SharedString name;
};

// The file's bytes, given or read through the host.
struct AttachData {
    Bytes bytes;
};

struct AttachElem {
    static constexpr ElementInfo info{
        "attach", "Attach",
        "A file that will be attached to the output PDF.\n\n"
        "This element is ignored by other export formats than PDF. Attachments are not "
        "supported for PDF/A-2.",
        "AttachElem"};
    static constexpr std::array<std::string_view, 1> keywords{"embed"};

    AttachPath path;
    AttachData data;
    Settable<std::optional<AttachedFileRelationship>> relationship;
    Settable<std::optional<SharedString>> mime_type;
    Settable<std::optional<SharedString>> description;

    static constexpr auto fields() {
        return std::tuple{
            field<&AttachElem::path>("path", "The path of the file to be attached.",
                                     field_flag::positional | field_flag::required),
            field<&AttachElem::data>(
                "data",
                "Raw file data, optionally.\n\nIf omitted, the data is read from the "
                "specified path.",
                field_flag::positional | field_flag::required),
            field<&AttachElem::relationship>(
                "relationship",
                "The relationship of the attached file to the document.\n\nIgnored if export "
                "doesn't target PDF/A-3.",
                field_flag::settable, [] { return std::optional<AttachedFileRelationship>(); }),
            field<&AttachElem::mime_type>("mime-type", "The MIME type of the attached file.",
                                          field_flag::settable,
                                          [] { return std::optional<SharedString>(); }),
            field<&AttachElem::description>("description", "A description for the attached file.",
                                            field_flag::settable,
                                            [] { return std::optional<SharedString>(); })};
    }
    static DiagResult<Content> construct(PassContext& engine, Arguments& args);
    static const void* capability(CapabilityId id);
    static const ElementRecord& record();
};

// The element's own values; none where unset (the fields are never read
// from set rules by the exporter).
std::optional<AttachedFileRelationship> attach_relationship(const AttachElem& elem);
std::optional<SharedString> attach_mime_type(const AttachElem& elem);
std::optional<SharedString> attach_description(const AttachElem& elem);

}  // namespace quorel::pdf
