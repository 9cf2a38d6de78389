#pragma once
// Internal state shared by the document, its surfaces, fonts and images.

#include <hb.h>

#include <array>
#include <atomic>
#include <climits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "kept_structure.hpp"
#include "pdf_syntax.hpp"
#include "pdfw/document.hpp"

namespace pdfw {

struct FontData {
    SharedBytes bytes;
    std::uint32_t index = 0;
    hb_blob_t* blob = nullptr;
    hb_face_t* face = nullptr;
    hb_font_t* font = nullptr;
    std::string postscript_name;
    std::uint32_t glyph_count = 0;
    std::uint16_t units_per_em = 1000;
    std::uint16_t fs_type = 0;
    bool cff = false;
    bool color = false;  // colour layers or bitmaps
    bool svg = false;    // an SVG table
    float ascender = 0, descender = 0, cap_height = 0, italic_angle = 0;
    std::int16_t bbox[4] = {0, 0, 0, 0};
    // Each glyph's advance once HarfBuzz has given it (a hundred instructions
    // a question, asked for every glyph a page shows), one slot a glyph;
    // pages are drawn on several threads at once.
    static constexpr std::int32_t kUnknownAdvance = INT32_MIN;
    std::unique_ptr<std::atomic<std::int32_t>[]> advances;
    ~FontData();
};

struct ImageData {
    enum class Kind : std::uint8_t { Jpeg, Raster } kind = Kind::Raster;
    SharedBytes jpeg;
    std::optional<SharedBytes> icc;
    std::uint32_t width = 0, height = 0;
    std::uint8_t components = 3;
    bool cmyk_jpeg = false;
    bool interpolate = false;
    std::shared_ptr<const RasterSource> source;
    std::array<std::uint64_t, 2> identity{};
};

struct PdfSourceData;

namespace detail {

// Resources a content stream uses, by category, name → object id.
struct Resources {
    std::map<std::string, std::uint32_t> font, xobject, extgstate, pattern, colorspace;
    std::string dict(const Syntax& syn) const;
};

struct StreamRec {
    std::string content;
    Resources resources;
    Size bbox;
    std::uint32_t form_id = 0;  // written as form XObject on first use
    // The deepest q nesting inside, forms it draws included: drawing it adds
    // that much to the nesting of the content that draws it.
    std::uint32_t max_q_depth = 0;
};

struct DocFont {
    Font font;
    std::uint32_t type0_id = 0;
    std::map<std::uint16_t, std::u32string> to_unicode;
    std::set<std::uint16_t> glyphs;
    // Type 3 fonts (colour glyphs): one font object per 256 glyphs.
    std::vector<std::uint32_t> t3_ids;
    std::map<std::uint16_t, std::uint32_t> t3_index;
    std::vector<std::uint16_t> t3_order;
    // The form of each glyph drawn from the SVG table (0: drawn from its outline).
    std::map<std::uint16_t, std::uint32_t> svg_forms;
    // By glyph id, for the text loop, which spares a search per glyph: its
    // text in `to_unicode` (empty: none yet) and whether it is in `glyphs`.
    std::vector<std::u32string> unicode_of;
    std::vector<bool> glyph_seen;
};

struct DocImage {
    Image image;
    Location location;
    std::uint32_t id = 0;
};

struct AnnotRec {
    LinkAnnotation annot;
    std::uint32_t page = 0;
    std::uint32_t id = 0;
};

struct PendingContent;

struct PageRec {
    PageSettings settings;
    std::uint32_t page_id = 0;
    std::string content;
    // The content stream, compressed when the page was finished.
    std::shared_ptr<const DeflatedPages::Stream> stream;
    std::shared_ptr<PendingContent> pending;  // compressed beside; read after the wait
    Resources resources;
    std::vector<std::uint32_t> annots;  // indices into DocState::annots
    std::uint32_t mcid_count = 0;
};

struct McRec {
    std::uint32_t page = 0;
    std::uint32_t mcid = 0;
};

// A resource that recorded content uses; its replay names it in the document.
struct ResourceUse {
    enum class Kind : std::uint8_t { FontFirstUse, Font, GState, Gray, Srgb, Cmyk, Icc };
    Kind kind = Kind::Font;
    std::optional<pdfw::Font> font;  // the two font kinds
    std::string body;                // GState: the dictionary's entries
    std::uint32_t icc = 0;           // Icc: the colour space's index
};

// A point of recorded content where a resource is used (`use` indexes the
// uses).
struct RecordPoint {
    std::uint32_t at = 0;           // content offset
    std::uint32_t validations = 0;  // validation errors found before it
    std::uint32_t use = 0;
};

// A point where the caller acts when replaying: a tagged page has one at
// every item, so it is kept apart from the uses, which the replay steps
// through, and costs one entry.
struct RecordMark {
    std::uint32_t at = 0;           // content offset
    std::uint32_t validations = 0;  // validation errors found before it
    std::uint32_t uses = 0;         // the use points before it
};

// The glyphs a recorded page shows in one font, and the text it maps each
// glyph to the first time the page shows it at the start of a cluster.
struct RecordedFont {
    pdfw::Font font;
    std::vector<std::uint16_t> glyphs;
    std::vector<std::pair<std::uint16_t, std::u32string>> texts;
};

// A resource use of a recording (its kind and table index) as a replay has
// named it on a page: what it wrote into the content.
struct NamedUse {
    ResourceUse::Kind kind;
    std::uint32_t arg;
    std::string text;
};

// A piece of a recording's content, [from, to), that goes into a page's
// content where the page's own bytes have reached `own_at`.
struct Splice {
    std::uint32_t own_at = 0, from = 0, to = 0;
};

// What the replay of a recording with a caller's marked-content operators
// wrote into a page that had only `before`, kept with the recording for the
// next document that replays it the same way: the page's own bytes and
// splices, its names for the recording's resources (by distinct use) and
// the marked content left open. Another document gives the same bytes where
// the operators, the page's start and the names its resources get there are
// the same; made only where the replay added no validation error and no
// limit is checked, which a replay taken whole would not add again.
struct KeptReplay {
    std::string before;
    std::uint32_t mcid_before = 0;
    bool ascii = false;
    std::vector<MarkedContentStop> stops;
    std::vector<MarkedContentOp> ops;
    std::vector<SpanProperties> properties;
    // The caller's name for the stops, operators and properties, where it
    // gave one: the same name given again means the same ones. Read and set
    // under the recording's `replay_lock`: a replay that takes these by
    // comparing them names them for the next.
    mutable std::shared_ptr<const void> marks;
    std::string own;
    std::vector<Splice> splices;
    std::vector<NamedUse> named;
    std::vector<std::uint32_t> named_of;
    std::vector<std::uint8_t> marked;
    std::uint32_t spans = 0;
    // What the page's deflated stream is kept under, once a page finished
    // with these bytes alone has named it: a page that takes them finds its
    // stream without hashing its bytes again.
    mutable std::mutex name_lock;
    mutable std::optional<DeflatedPages::Digest> stream_name;
};

struct Recorded {
    std::string content;
    // A digest of `content`, made when its pages' deflated streams are kept:
    // a page replayed from it is named by it, its own bytes and its splices.
    std::array<std::uint64_t, 2> digest{};
    bool digested = false;
    // A use as kept: the font or dictionary by its index in the tables below
    // (a page uses few of each, many times), or the colour space's index.
    struct Use {
        ResourceUse::Kind kind;
        std::uint32_t arg;
        std::uint32_t distinct = 0;  // the use's number among the distinct ones
    };
    std::vector<Use> uses;
    std::vector<Use> distinct_uses;  // each first use of a resource, in order
    std::vector<pdfw::Font> faces;
    std::vector<std::string> bodies;
    std::vector<RecordPoint> points;  // in order
    std::vector<RecordMark> marks;    // in order
    std::vector<ValidationError> validations;
    std::vector<RecordedFont> fonts;
    // False once the drawing needed more of the document than a recording keeps.
    bool usable = true;
    // Its last replay kept whole, for the documents that replay it after
    // (they may do so at the same time).
    mutable std::mutex replay_lock;
    mutable std::shared_ptr<const KeptReplay> replayed;
};

// A finished page's content being deflated beside: the job owns it with the
// page until the document waits for its jobs, and leaves the stream.
struct PendingContent {
    std::string raw;
    std::shared_ptr<const DeflatedPages::Stream> stream;
    // A page replayed from a recording: `raw` holds its own bytes only, with
    // the recording's pieces spliced in where `splices` say.
    std::shared_ptr<const Recorded> spliced;
    std::vector<Splice> splices;
};

}  // namespace detail

struct DocState {
    Settings settings;
    detail::Profile profile;
    detail::Validation validation;
    detail::Syntax syn{profile, validation};
    std::vector<Error> errors;  // the first one wins at finish

    std::vector<std::string> objects;  // bodies by object number - 1
    // Bodies shared with a cache, by object number - 1 (shorter than
    // `objects`; null where the body is in `objects`).
    std::vector<std::shared_ptr<const DeflatedPages::Stream>> kept_objects;
    // The structure elements' bodies, by object number, written into the
    // texts of the shares or taken from an earlier document's kept ones.
    std::shared_ptr<const KeptStructure::Elements> elements;
    std::uint32_t alloc();
    void set_object(std::uint32_t id, std::string body);
    void set_kept_object(std::uint32_t id, std::shared_ptr<const DeflatedPages::Stream> stream);
    // The body of object number i + 1 (empty where none was set).
    std::string_view body(std::size_t i) const {
        if (i < kept_objects.size() && kept_objects[i]) return kept_objects[i]->body;
        if (elements && i + 1 < elements->slots.size() && !elements->slots[i + 1].body.empty())
            return elements->slots[i + 1].body;
        return objects[i];
    }
    // A stream object with its dictionary entries (without Length/Filter).
    void set_stream(std::uint32_t id, std::string dict_entries, std::string_view data,
                    bool compress);
    // A stream whose data is already encoded with `filter` (a filter name, or empty).
    void set_encoded_stream(std::uint32_t id, std::string dict_entries, std::string_view data,
                            std::string_view filter);
    // The body of such a stream object.
    static std::string encoded_stream_body(const detail::Profile& profile,
                                           std::string_view dict_entries, std::string_view data,
                                           std::string_view filter);

    std::vector<detail::PageRec> pages;
    bool page_open = false;
    std::vector<detail::DocFont> fonts;
    std::unordered_map<const FontData*, std::uint32_t> font_index;
    // Several handles made for one face (recordings kept from earlier
    // exports hold their own) are one font: by the face's bytes and index.
    std::map<std::pair<const std::uint8_t*, std::uint32_t>, std::uint32_t> face_index;
    // The scratch state of a recording: validation that depends on the
    // document (a font's first use) is left to the replay.
    bool recording = false;
    std::vector<detail::DocImage> images;
    std::map<std::array<std::uint64_t, 2>, std::uint32_t> image_index;
    std::map<std::string, std::uint32_t> gstates;  // dictionary body → object id
    std::vector<detail::StreamRec> streams;
    std::vector<detail::AnnotRec> annots;
    std::vector<detail::McRec> mcs;
    std::vector<std::pair<std::uint32_t, std::uint8_t>> icc_spaces;  // object id, components
    std::uint32_t srgb_id = 0, gray_id = 0, cmyk_id = 0;
    std::string srgb_profile;
    std::map<const PdfSourceData*, std::map<std::uint32_t, std::uint32_t>>
        pdf_pages;  // page → form id

    std::map<std::string, XyzDestination> named_dests;
    std::vector<EmbeddedFile> files;
    std::vector<OutlineItem> outline;
    Metadata metadata;
    std::optional<StructurePool> tree;
    // Its numbering worked out ahead, where given (number_structure).
    std::shared_ptr<const StructureNumbering> numbering;

    explicit DocState(Settings s)
        : settings(std::move(s)), profile(detail::Profile::from(settings)) {}

    std::uint32_t font_for(const Font& f);
    // Colour glyphs are drawn by Type 3 glyph procedures; SVG glyphs only when
    // the caller gave a way to draw them.
    bool as_type3(const FontData& fd) const { return fd.color || (fd.svg && settings.svg_glyphs); }
    // The form XObject of a glyph drawn from the font's SVG table, or 0.
    // An SVG document that unpacks beyond the limit fails the font.
    std::uint32_t svg_glyph_form(const Font& font, std::uint16_t glyph);
    std::uint32_t image_for(const Image& img, Location loc);
    std::uint32_t gstate(const std::string& body);
    std::uint32_t srgb_space();
    std::uint32_t gray_space();
    std::uint32_t form_for(Stream s);
    std::uint32_t pdf_page_form(const PdfSource& src, std::uint32_t page, Location loc);
    void fail(Error e) {
        if (errors.empty()) errors.push_back(std::move(e));
    }

    // Serialisation of the lazily written resources.
    void write_fonts();
    // The Type 3 font object and the code of a glyph in it.
    std::pair<std::uint32_t, std::uint8_t> type3_code(detail::DocFont& df, std::uint16_t glyph);
    void write_type3(std::size_t font);
    void write_images();
};

struct SurfaceState {
    DocState* doc = nullptr;
    std::shared_ptr<DocState> keep;  // the document lives while a surface does
    bool is_page = false;
    std::uint32_t page = 0;  // page index when is_page
    Size size;
    std::string content;
    detail::Resources resources;
    Location location;
    std::vector<Transform> ctm_stack;
    Transform ctm;
    std::uint32_t q_depth = 0;
    std::uint32_t max_q_depth = 0;     // the deepest nesting reached, drawn forms included
    std::vector<std::uint8_t> marked;  // 0 tagged, 1 artifact, 2 suppressed (in a stream)
    detail::Recorded* rec = nullptr;   // set on a recording's surface
};

struct Page::State {
    DocState* doc = nullptr;
    std::uint32_t index = 0;
    Surface surface;
    // How far a recording has been replayed into the page: its next point,
    // content offset, validation error and point that uses a resource.
    std::uint32_t replay_point = 0, replay_at = 0, replay_validations = 0, replay_use = 0;
    // Where the page's deflated stream is kept: the recording it replays is
    // not copied into its content, but spliced in when the stream is made,
    // and only when none is kept for the same bytes.
    std::shared_ptr<const detail::Recorded> spliced;
    std::vector<detail::Splice> splices;
    // The resources the replay has named on this page, by their use in the
    // recording `named_in`: a page uses few, each many times, and a name
    // once given stays.
    const detail::Recorded* named_in = nullptr;
    std::vector<detail::NamedUse> named;
    std::vector<std::uint32_t> named_of;  // by distinct use: 1 + its index in `named`, or 0
    // The recording whose kept replay a take refused after giving its
    // names: the replay goes on from them and may still be kept.
    const detail::Recorded* named_by_take = nullptr;
    // The replay kept whole that the page took or kept (see KeptReplay).
    std::shared_ptr<const detail::KeptReplay> replay;
    explicit State(Surface s) : surface(std::move(s)) {}
};

// Writes "/Name" of a resource into the content and lists it among the
// surface's resources; a recording notes the use for its replay instead.
void put_resource(SurfaceState& s, detail::ResourceUse use);
// The marked-content operators, written into the surface's content.
MarkedContentId start_tagged(SurfaceState& s, const SpanProperties& properties);
void start_artifact(SurfaceState& s, ArtifactKind kind);
void end_marked_content(SurfaceState& s);
// A page's content from its own bytes and the recording's pieces.
std::string spliced_content(std::string_view own, const detail::Recorded& recorded,
                            const std::vector<detail::Splice>& splices);

// Marks a recording as unusable: the drawing needs the document itself.
inline void needs_document(SurfaceState& s) {
    if (s.rec) s.rec->usable = false;
}

namespace detail {
std::string icc_srgb_profile();
std::string icc_gray_profile();
bool icc_profile_valid(std::span<const std::uint8_t> bytes, std::uint8_t& components);
std::string date_string(const PdfDate& d);
std::string xmp_date(const PdfDate& d);
}  // namespace detail

}  // namespace pdfw
