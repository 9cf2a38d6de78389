#pragma once
// Document settings: PDF version, conformance validator and output switches.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pdfw {

class Surface;

// Bytes shared with the caller: `data` stays valid while `owner` lives.
struct SharedBytes {
    std::shared_ptr<const void> owner;
    std::span<const std::uint8_t> data;

    static SharedBytes copy_of(std::span<const std::uint8_t> bytes);
};

enum class PdfVersion : std::uint8_t { Pdf14, Pdf15, Pdf16, Pdf17, Pdf20 };

enum class Validator : std::uint8_t {
    None,
    PdfA1a,
    PdfA1b,
    PdfA2a,
    PdfA2b,
    PdfA2u,
    PdfA3a,
    PdfA3b,
    PdfA3u,
    PdfUa1,
    PdfA4,
    PdfA4f,
    PdfA4e,
};

// "PDF 1.4" … "PDF 2.0".
std::string_view version_name(PdfVersion v);
// "None", "PDF/A-1a" … "PDF/A-4e".
std::string_view validator_name(Validator v);

// What a validator forces on the writer's settings.
bool forces_device_independent_color(Validator v);
bool forces_xmp(Validator v);
bool forces_tagging(Validator v);
// The version a document is written in: the validator's base version where
// the profile fixes one, the requested version otherwise.
PdfVersion effective_version(PdfVersion requested, Validator v);

// Draws glyph `glyph` of an SVG glyph document (from a font's SVG table,
// already decompressed) onto `surface`, in the document's own units: font
// units, y down, the glyph's origin at (0, 0). Returns false when it cannot;
// the glyph is then drawn from its outline.
using SvgGlyphDrawer =
    std::function<bool(Surface& surface, std::string_view document, std::uint16_t glyph)>;

// Runs pieces of the writer's own work that depend on nothing else it does
// (deflating a finished page, writing a share of the structure elements)
// beside the caller, so that they overlap with what the caller does next.
class Beside {
  public:
    virtual ~Beside() = default;
    // Starts `job`, which may run on another thread at any time until `wait`
    // returns. What it throws comes out of `wait`.
    virtual void start(std::function<void()> job) = 0;
    // Returns once every job started so far has finished.
    virtual void wait() = 0;
};

// The deflated content streams of finished pages, kept across documents by
// the caller: a page drawn with the same content as before is not deflated
// again. A stream is named by a digest of what gives its raw bytes (two
// 64-bit words) and of how the file encodes it; the stream object is a
// function of those alone, so the file is the same with or without the
// cache. Called from several threads at once.
class DeflatedPages {
  public:
    using Digest = std::array<std::uint64_t, 2>;
    // A page's content stream as the file holds it: the object's whole body,
    // given to the file as it is, and the digests of its pieces that the
    // file's identifier is made of.
    struct Stream {
        std::string body;
        std::vector<Digest> pieces;
    };
    virtual ~DeflatedPages() = default;
    // The stream kept under the digest, or null.
    virtual std::shared_ptr<const Stream> find(const Digest& raw) = 0;
    virtual void keep(const Digest& raw, std::shared_ptr<const Stream> stream) = 0;
};

// The structure elements' objects of the last document finished with it,
// kept by the caller for the next one: an element whose type, attributes,
// parent, pages and kids' numbers are those of the element of its number in
// the last document is given the object written then, with its digest, and
// is neither written nor hashed again. What an element's object is made of is
// compared whole, so the file is the same with or without it. Only a
// finish without errors is kept. Documents of other settings do not share
// elements. Link annotations, page objects and outline items are kept the
// same way, by their place among the document's. Safe to use from several documents at once.
class KeptStructure {
  public:
    struct Elements;  // the writer's own
    KeptStructure();
    ~KeptStructure();
    KeptStructure(const KeptStructure&) = delete;
    KeptStructure& operator=(const KeptStructure&) = delete;

    std::shared_ptr<const Elements> last() const;
    void keep(std::shared_ptr<const Elements> elements);
    // Of the last finish that kept its elements: how many were taken from
    // the one before, and how many written.
    std::size_t reused() const;
    std::size_t written() const;
    // Of the same finish: how many link annotations, page objects and
    // outline items were taken from the one before.
    struct Taken {
        std::size_t annotations = 0, pages = 0, outline_items = 0;
    };
    Taken taken() const;

    // A finished file that nothing reads any more, handed back by the
    // caller: the next document's file is written over its memory where it
    // is large enough (its pages are present and it is not filled first).
    // Only the last one given is kept.
    void give_file(std::vector<std::uint8_t> bytes);
    std::vector<std::uint8_t> take_file();

  private:
    struct State;
    std::unique_ptr<State> s_;
};

struct Settings {
    PdfVersion version = PdfVersion::Pdf17;
    Validator validator = Validator::None;
    bool tagged = true;
    bool compress = true;
    // Write gray and RGB in calibrated (ICC-based) spaces even without a validator.
    bool device_independent_color = false;
    bool xmp = true;
    // ICC profile for CMYK output; required for CMYK colours under PDF/A.
    std::optional<SharedBytes> cmyk_profile;
    // Write a file of 7-bit ASCII only: streams go through an ASCII85 filter
    // and no binary marker comment is written.
    bool ascii_only = false;
    // Draws glyphs of fonts with an SVG table; without it such fonts are
    // written from their outlines.
    SvgGlyphDrawer svg_glyphs;
    // Where the writer may run its independent work; not owned, and it must
    // outlive every page finished and the document's finish. Without it all
    // work is done on the calling thread. The bytes are the same either way.
    Beside* beside = nullptr;
    // Where finished pages' deflated content is looked up and kept; not
    // owned, and it must outlive every page finished. Without it every page
    // is deflated.
    DeflatedPages* deflated_pages = nullptr;
    // Where the structure elements' objects are kept from one document to
    // the next; not owned, and it must outlive the document's finish.
    // Without it every element is written.
    KeptStructure* kept_structure = nullptr;
    // Called by the document's finish once every object is written and what
    // only their writing needed is dropped, just before the file's bytes are
    // laid out beside the objects: a caller that exports once hands the freed
    // memory back to the kernel there.
    void (*before_file)() = nullptr;
};

}  // namespace pdfw
