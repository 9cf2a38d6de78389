#pragma once
// The document: pages, annotations, destinations, outline, page labels,
// metadata, embedded files and the structure tree. Finishing serialises it,
// checking it against the format's limits and the chosen validator. The same
// input gives the same bytes.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "pdfw/error.hpp"
#include "pdfw/geometry.hpp"
#include "pdfw/settings.hpp"
#include "pdfw/surface.hpp"
#include "pdfw/tags.hpp"

namespace pdfw {

// A position on an output page (from 0), in page coordinates.
struct XyzDestination {
    std::uint32_t page = 0;
    float x = 0, y = 0;
};

struct NamedDestination {
    std::string name;
};

struct UriTarget {
    std::string uri;
};

using LinkTarget = std::variant<UriTarget, XyzDestination, NamedDestination>;

struct LinkAnnotation {
    std::vector<Rect> rects;  // at least one; page coordinates
    LinkTarget target;
    std::optional<std::string> alt;
    std::optional<std::uint64_t> location;
};

enum class NumberingStyle : std::uint8_t { Arabic, LowerRoman, UpperRoman, LowerAlpha, UpperAlpha };

struct PageLabel {
    std::optional<NumberingStyle> style;
    std::optional<std::string> prefix;
    std::optional<std::uint32_t> start;  // not 0
};

struct PageSettings {
    Size size;
    std::optional<PageLabel> label;
};

struct OutlineItem {
    std::string title;
    XyzDestination destination;
    std::vector<OutlineItem> children;
    bool open = false;  // items with children are written closed unless open
};

struct PdfDate {
    std::uint16_t year = 0;
    std::optional<std::uint8_t> month, day, hour, minute, second;
    std::optional<std::int8_t> utc_offset_hours;
    std::uint8_t utc_offset_minutes = 0;
};

enum class TextDirection : std::uint8_t { LeftToRight, RightToLeft };

struct Metadata {
    std::optional<std::string> title, subject, creator, producer;
    std::vector<std::string> authors, keywords;
    std::optional<std::string> language;    // BCP 47 tag, e.g. "de-CH"
    std::optional<std::string> identifier;  // otherwise derived from the content
    std::optional<PdfDate> creation_date;
    TextDirection direction = TextDirection::LeftToRight;
};

enum class FileRelationship : std::uint8_t { Source, Data, Alternative, Supplement, Unspecified };

struct EmbeddedFile {
    std::string name;
    SharedBytes bytes;
    std::optional<std::string> mime_type;  // "type/subtype"
    std::optional<std::string> description;
    FileRelationship relationship = FileRelationship::Unspecified;
    bool compress = true;
    std::optional<PdfDate> modification_date;
    std::optional<std::uint64_t> location;
};

class PageRecording;

class Page {
  public:
    Page(Page&&) noexcept;
    ~Page();
    Surface& surface();
    AnnotationId add_link(LinkAnnotation annotation);

    // A recording made with this document's settings can be replayed here
    // when the text it maps its glyphs to agrees with what earlier pages
    // mapped them to (a glyph keeps the text it was first shown with).
    bool accepts(const PageRecording& recording) const;
    // Replays the recording into the surface up to the caller's mark `mark`;
    // marks are reached in order, and the surface's own calls made between
    // them land at their places in the content.
    void replay_to(const PageRecording& recording, std::uint32_t mark);
    // Replays the rest, then records the glyphs the page shows.
    void replay_rest(const PageRecording& recording);
    // Replays the whole recording, writing the marked-content operators
    // `ops` at the marks that `stops` name (in increasing order), as
    // `replay_to` each mark, the surface's operators and `replay_rest`
    // would, in one pass.
    // `marks`, where given, names the stops, operators and properties: a
    // caller gives the same `marks` again only with the same ones (it is
    // held while the replay is kept, so no other takes its address).
    MarkedSpans replay_marked(const PageRecording& recording,
                              std::span<const MarkedContentStop> stops,
                              std::span<const MarkedContentOp> ops,
                              std::span<const SpanProperties> properties,
                              std::shared_ptr<const void> marks = nullptr);
    // The replay of the recording with the operators that `marks` names,
    // taken whole from the recording's last replay where that one was made
    // with the same `marks` and writes the same into this page; none where
    // it is not taken: the caller then replays with `replay_marked`.
    std::optional<MarkedSpans> take_marked(const PageRecording& recording,
                                           const std::shared_ptr<const void>& marks);

    // Hands the page to its document; the page must not be used afterwards.
    void finish() &&;

    struct State;  // the writer's own

  private:
    friend class Document;
    explicit Page(std::unique_ptr<State> s);
    std::unique_ptr<State> s_;
};

class Document {
  public:
    explicit Document(Settings settings);
    Document(Document&&) noexcept;
    ~Document();

    const Settings& settings() const;

    // Pages are started and finished one at a time, in order. A page still
    // open when the document is finished is written empty.
    Page start_page(const PageSettings& settings);

    // Registers an ICC profile as colour space; fails when lcms2 rejects it.
    std::expected<IccSpace, std::string> add_icc_space(SharedBytes profile);

    // Fails when the name is already in use.
    bool add_named_destination(std::string name, XyzDestination destination);
    // Fails when a file of that name is already attached.
    bool attach_file(EmbeddedFile file);
    void set_outline(std::vector<OutlineItem> outline);
    void set_metadata(Metadata metadata);
    void set_structure_tree(const StructureTree& tree);
    void set_structure_tree(StructurePool tree);
    // With its numbering worked out ahead (number_structure).
    void set_structure_tree(StructurePool tree,
                            std::shared_ptr<const StructureNumbering> numbering);

    // Serialises the document.
    std::expected<std::vector<std::uint8_t>, Error> finish() &&;

  private:
    friend struct DocumentTesting;  // lets the tests lower internal limits
    friend class Recorder;
    std::shared_ptr<DocState> s_;  // shared with pages and surfaces that outlive it
};

}  // namespace pdfw
