#pragma once
// The logical structure tree: tag groups with attributes whose leaves are
// marked-content sequences (Surface::start_tagged) and annotations
// (Page::add_link).

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "pdfw/geometry.hpp"
#include "pdfw/paint.hpp"

namespace pdfw {

// Issued by a surface for each tagged marked-content sequence.
struct MarkedContentId {
    std::uint32_t value = 0;
    bool operator==(const MarkedContentId&) const = default;
};

// Issued by a page for each annotation.
struct AnnotationId {
    std::uint32_t value = 0;
    bool operator==(const AnnotationId&) const = default;
};

// The entries of a tagged span's property list; absent ones are not written.
struct SpanProperties {
    std::optional<std::string> lang;  // a language tag, "de-CH"
    std::optional<std::string> alt;
    std::optional<std::string> expansion;
    std::optional<std::string> actual_text;
    friend bool operator==(const SpanProperties&, const SpanProperties&) = default;
};

enum class ArtifactKind : std::uint8_t { Header, Footer, Page, Other };

// A marked-content operator that a page's replay writes at one of the
// recording's marks (Page::replay_marked): a tagged span, with the
// properties at index `properties` of the replay's list (none: a plain
// span), an artifact, or the end of the innermost sequence.
struct MarkedContentOp {
    enum class Kind : std::uint8_t { span, artifact, end };
    Kind kind = Kind::end;
    ArtifactKind artifact = ArtifactKind::Other;
    std::uint32_t properties = UINT32_MAX;
    friend bool operator==(const MarkedContentOp&, const MarkedContentOp&) = default;
};

// The operators [previous stop's `ops_end`, `ops_end`) of a replay, written
// where the recording reaches caller mark `mark`.
struct MarkedContentStop {
    std::uint32_t mark = 0;
    std::uint32_t ops_end = 0;
    friend bool operator==(const MarkedContentStop&, const MarkedContentStop&) = default;
};

// The tagged spans a marked replay began: their identifiers run from `first`.
struct MarkedSpans {
    MarkedContentId first;
    std::uint32_t count = 0;
    // Whether the page's bytes were taken from the recording's last replay
    // into another document rather than written again.
    bool taken = false;
};

enum class StructKind : std::uint8_t {
    Part,
    Art,
    Section,
    Div,
    BlockQuote,
    Caption,
    Toc,
    Toci,
    Index,
    P,
    Heading,
    L,
    LI,
    Lbl,
    LBody,
    Table,
    TR,
    TH,
    TD,
    THead,
    TBody,
    TFoot,
    Span,
    Quote,
    Note,
    Reference,
    BibEntry,
    Code,
    Link,
    Annot,
    Figure,
    Formula,
    NonStruct,
    DateTime,
    Terms,
    Title,
    Strong,
    Em,
};

// The PDF structure type written for a kind ("H1" for a level-1 heading).
std::string structure_type(StructKind kind, std::uint16_t heading_level, bool pdf20);

enum class AttrName : std::uint8_t {
    // Entries of the structure element itself.
    Lang,
    Alt,
    ActualText,
    Expansion,
    Title,
    Id,
    // Layout attributes.
    Placement,
    BBox,
    BackgroundColor,
    BorderColor,
    BorderStyle,
    BorderThickness,
    LineHeight,
    BaselineShift,
    TextDecorationType,
    TextDecorationColor,
    TextDecorationThickness,
    // List and table attributes.
    ListNumbering,
    Scope,
    RowSpan,
    ColSpan,
    Headers,
    Summary,
};

// Attribute values. `Name` values are written as PDF names (Placement Block,
// Scope Row, ...); `Ids` are tag ids (the ID and Headers attributes).
struct BBoxValue {
    std::uint32_t page = 0;
    Rect rect;
};
struct NameValue {
    std::string name;
};
using AttrValue =
    std::variant<std::string, NameValue, double, std::vector<double>, Color, std::vector<Color>,
                 std::vector<NameValue>, std::vector<std::string>, BBoxValue>;

struct Attribute {
    AttrName name;
    AttrValue value;
};

struct TagNode;
struct StructNode;

struct TagNode {
    StructKind kind = StructKind::Span;
    std::uint16_t heading_level = 1;
    std::vector<Attribute> attributes;
    std::optional<std::uint64_t> location;
    std::vector<StructNode> children;

    // Sets an attribute, replacing an earlier value of the same name.
    void set(AttrName name, AttrValue value);
    void remove(AttrName name);
    const AttrValue* get(AttrName name) const;
};

struct StructNode {
    std::variant<TagNode, MarkedContentId, AnnotationId> node;
};

// The top-level nodes, below the document's root element.
struct StructureTree {
    std::vector<StructNode> children;
};

// The same tree in two flat lists, in document order: an element is followed
// by the entries of its subtree, so that a tree of thousands of elements
// needs no allocation per element. A builder appends an element when it
// opens and settles its size and attributes when it closes.
struct StructEntry {
    enum class Type : std::uint8_t { Element, MarkedContent, Annotation };
    Type type = Type::Element;
    StructKind kind = StructKind::Span;
    std::uint16_t heading_level = 1;
    std::uint32_t leaf = 0;             // the marked-content or annotation id
    std::uint32_t size = 0;             // of an element: the entries of its subtree
    std::uint32_t first_attribute = 0;  // of an element: in the pool's attributes
    std::uint32_t attribute_count = 0;
    bool has_location = false;
    std::uint64_t location = 0;

    std::optional<std::uint64_t> location_or_none() const {
        return has_location ? std::optional<std::uint64_t>(location) : std::nullopt;
    }
};

struct StructurePool {
    std::vector<StructEntry> entries;  // the top-level ones below the root element
    std::vector<Attribute> attributes;

    std::span<const Attribute> attributes_of(const StructEntry& element) const {
        return std::span<const Attribute>(attributes)
            .subspan(element.first_attribute, element.attribute_count);
    }
    const AttrValue* get(const StructEntry& element, AttrName name) const;

    // Appends an open element (its size and attributes settled by `close`)
    // or a leaf; both return the entry's index.
    std::size_t open(StructKind kind, std::uint16_t heading_level,
                     std::optional<std::uint64_t> location);
    void close(std::size_t element, std::vector<Attribute> attributes);
    void leaf(MarkedContentId id);
    void leaf(AnnotationId id);
};

// The nested tree as a pool, in the same order.
StructurePool flatten(const StructureTree& tree);

// The numbering of a tree's elements, and of the annotations where the tree
// first holds them, worked out from the tree alone.
struct StructureNumbering;
class Beside;

// Works out the numbering ahead of the finish, on any thread. `annotations`
// names each annotation entry of `tree` by a key, one key for each
// annotation, so that the entries' leaves need not be set yet. A document
// given the same tree with its annotations' leaves set, and this numbering
// beside it, takes the numbering in place of its own where it fits the tree
// and the document's annotations; the file is the same either way.
// Where `beside` is given, a few of its jobs walk shares of the tree beside
// the calling thread; the numbering is whole when this returns, and a job
// that starts later does nothing (the caller waits for `beside` in its own
// time, and the tree may be gone by then).
std::shared_ptr<const StructureNumbering> number_structure(
    const StructurePool& tree, std::span<const std::pair<std::size_t, std::uint32_t>> annotations,
    Beside* beside = nullptr);

}  // namespace pdfw
