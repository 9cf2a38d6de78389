#include "pdfw/document.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>

#include "identifier.hpp"
#include "quorel/utils/hasher128.hpp"
#include "quorel/utils/internal_error.hpp"
#include "quorel/utils/stage_clock.hpp"
#include "quorel/utils/timing.hpp"
#include "state.hpp"

namespace pdfw {

using detail::format_real;

// DocState ---------------------------------------------------------------------

std::uint32_t DocState::alloc() {
    objects.emplace_back();
    return static_cast<std::uint32_t>(objects.size());
}

void DocState::set_object(std::uint32_t id, std::string body) {
    objects[id - 1] = std::move(body);
    if (id <= kept_objects.size()) kept_objects[id - 1].reset();
}

void DocState::set_kept_object(std::uint32_t id,
                               std::shared_ptr<const DeflatedPages::Stream> stream) {
    if (kept_objects.size() < id) kept_objects.resize(objects.size());
    objects[id - 1] = std::string();
    kept_objects[id - 1] = std::move(stream);
}

void DocState::set_stream(std::uint32_t id, std::string dict, std::string_view data,
                          bool compress) {
    if (!compress) {
        set_encoded_stream(id, std::move(dict), data, {});
        return;
    }
    set_encoded_stream(id, std::move(dict), detail::deflate(data), "/FlateDecode");
}

void DocState::set_encoded_stream(std::uint32_t id, std::string dict, std::string_view data,
                                  std::string_view filter) {
    set_object(id, encoded_stream_body(profile, dict, data, filter));
}

std::string DocState::encoded_stream_body(const detail::Profile& profile, std::string_view dict,
                                          std::string_view data, std::string_view filter) {
    std::string filters(filter), armoured;
    if (profile.ascii) {
        armoured = detail::ascii85(data);
        data = armoured;
        filters =
            filter.empty() ? "/ASCII85Decode" : "[/ASCII85Decode " + std::string(filter) + "]";
    }
    std::string body = "<< " + std::string(dict) + (dict.empty() ? "" : " ") +
                       (filters.empty() ? "" : "/Filter " + filters + " ") + "/Length " +
                       std::to_string(data.size()) + " >>\nstream\n";
    // Sized once: the body is kept until the file is written, and growing it
    // for the closing keyword alone would double what it holds.
    constexpr std::string_view end = "\nendstream";
    body.reserve(body.size() + data.size() + end.size());
    body += data;
    body += end;
    return body;
}

std::uint32_t DocState::gstate(const std::string& body) {
    auto it = gstates.find(body);
    if (it != gstates.end()) return it->second;
    std::uint32_t id = alloc();
    set_object(id, "<< " + body + " >>");
    gstates.emplace(body, id);
    return id;
}

std::uint32_t DocState::srgb_space() {
    if (!srgb_id) {
        std::uint32_t profile = alloc();
        set_stream(profile, "/N 3", detail::icc_srgb_profile(), true);
        srgb_id = alloc();
        set_object(srgb_id, "[/ICCBased " + std::to_string(profile) + " 0 R]");
    }
    return srgb_id;
}

std::uint32_t DocState::gray_space() {
    if (!gray_id) {
        std::uint32_t profile = alloc();
        set_stream(profile, "/N 1", detail::icc_gray_profile(), true);
        gray_id = alloc();
        set_object(gray_id, "[/ICCBased " + std::to_string(profile) + " 0 R]");
    }
    return gray_id;
}

std::uint32_t DocState::form_for(Stream s) {
    if (s.index >= streams.size()) return 0;
    auto& rec = streams[s.index];
    if (!rec.form_id) {
        rec.form_id = alloc();
        std::string dict = "/Type /XObject /Subtype /Form /BBox ";
        syn.rect(dict, 0, 0, rec.bbox.width, rec.bbox.height);
        dict += " /Resources " + rec.resources.dict(syn);
        set_stream(rec.form_id, dict, rec.content, profile.compress);
    }
    return rec.form_id;
}

std::string detail::Resources::dict(const Syntax& syn) const {
    std::string out = "<<";
    auto cat = [&](const char* name, const std::map<std::string, std::uint32_t>& m) {
        if (m.empty()) return;
        syn.dict_size(m.size());
        out += std::string(" /") + name + " <<";
        for (const auto& [k, id] : m) out += " /" + k + " " + std::to_string(id) + " 0 R";
        out += " >>";
    };
    cat("Font", font);
    cat("XObject", xobject);
    cat("ExtGState", extgstate);
    cat("Pattern", pattern);
    cat("ColorSpace", colorspace);
    return out + " >>";
}

std::string detail::date_string(const PdfDate& d) {
    char buf[64];
    std::string s = "D:";
    std::snprintf(buf, sizeof buf, "%04u", unsigned(std::min<std::uint16_t>(d.year, 9999)));
    s += buf;
    const std::optional<std::uint8_t>* parts[] = {&d.month, &d.day, &d.hour, &d.minute, &d.second};
    for (auto* p : parts) {
        if (!*p) break;
        std::snprintf(buf, sizeof buf, "%02u", unsigned(**p));
        s += buf;
    }
    if (d.utc_offset_hours) {
        int h = *d.utc_offset_hours;
        if (h == 0 && d.utc_offset_minutes == 0) {
            s += "Z";
        } else {
            std::snprintf(buf, sizeof buf, "%c%02d'%02u'", h < 0 ? '-' : '+', std::abs(h),
                          unsigned(d.utc_offset_minutes));
            s += buf;
        }
    }
    return s;
}

std::string detail::xmp_date(const PdfDate& d) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04u", unsigned(std::min<std::uint16_t>(d.year, 9999)));
    std::string s = buf;
    if (d.month) {
        std::snprintf(buf, sizeof buf, "-%02u", unsigned(*d.month));
        s += buf;
        if (d.day) {
            std::snprintf(buf, sizeof buf, "-%02u", unsigned(*d.day));
            s += buf;
            if (d.hour && d.minute) {
                std::snprintf(buf, sizeof buf, "T%02u:%02u", unsigned(*d.hour),
                              unsigned(*d.minute));
                s += buf;
                if (d.second) {
                    std::snprintf(buf, sizeof buf, ":%02u", unsigned(*d.second));
                    s += buf;
                }
                if (d.utc_offset_hours) {
                    int h = *d.utc_offset_hours;
                    if (h == 0 && d.utc_offset_minutes == 0) {
                        s += "Z";
                    } else {
                        std::snprintf(buf, sizeof buf, "%c%02d:%02u", h < 0 ? '-' : '+',
                                      std::abs(h), unsigned(d.utc_offset_minutes));
                        s += buf;
                    }
                }
            }
        }
    }
    return s;
}

// Page -------------------------------------------------------------------------

Page::Page(std::unique_ptr<State> s) : s_(std::move(s)) {}
Page::Page(Page&&) noexcept = default;
Page::~Page() {
    if (s_) std::move(*this).finish();
}

Surface& Page::surface() {
    return s_->surface;
}

AnnotationId Page::add_link(LinkAnnotation annotation) {
    auto& d = *s_->doc;
    AnnotationId id{static_cast<std::uint32_t>(d.annots.size())};
    d.annots.push_back({std::move(annotation), s_->index, 0});
    d.pages[s_->index].annots.push_back(id.value);
    return id;
}

namespace {

// A page's content stream: its bytes deflated under the stream's dictionary.
std::shared_ptr<const DeflatedPages::Stream> content_stream(const detail::Profile& profile,
                                                            std::string_view raw, bool pieces) {
    auto stream = std::make_shared<DeflatedPages::Stream>();
    stream->body = DocState::encoded_stream_body(profile, "", detail::deflate(raw), "/FlateDecode");
    if (pieces) stream->pieces = detail::piece_digests(stream->body);
    return stream;
}

// The stream kept under the name that `h` has been fed, else made from the
// raw bytes `raw()` gives and kept.
template <class Raw>
std::shared_ptr<const DeflatedPages::Stream> kept_stream(quorel::Hasher128& h,
                                                         const detail::Profile& profile,
                                                         DeflatedPages& kept, Raw raw) {
    h.write_bool(profile.ascii);  // the one setting the stream's object depends on
    const quorel::Hash128 digest = h.finish128();
    const DeflatedPages::Digest name{digest.lo, digest.hi};
    if (std::shared_ptr<const DeflatedPages::Stream> found = kept.find(name)) return found;
    std::shared_ptr<const DeflatedPages::Stream> made = content_stream(profile, raw(), true);
    kept.keep(name, made);
    return made;
}

// A page's content stream, or the one kept from an earlier page with the
// same bytes.
std::shared_ptr<const DeflatedPages::Stream> stream_of_content(std::string_view raw,
                                                               const detail::Profile& profile,
                                                               DeflatedPages* kept) {
    if (!kept) return content_stream(profile, raw, false);
    quorel::Hasher128 h;
    h.write_u64(raw.size());
    h.write_bytes(raw.data(), raw.size());
    return kept_stream(h, profile, *kept, [raw] { return raw; });
}

// The same for a page replayed from a recording, whose content is its own
// bytes with the recording's pieces spliced in: named by the recording's
// digest, the own bytes and the splices, which give the content, so that a
// page replayed as before is neither spliced nor hashed whole again.
std::shared_ptr<const DeflatedPages::Stream> stream_of_spliced(
    std::string_view own, const detail::Recorded& recorded,
    const std::vector<detail::Splice>& splices, const detail::Profile& profile,
    DeflatedPages& kept) {
    quorel::Hasher128 h;
    h.write_u64(UINT64_MAX);  // no raw content is that long: apart from the names above
    h.write_u64(recorded.digest[0]);
    h.write_u64(recorded.digest[1]);
    h.write_u64(own.size());
    h.write_bytes(own.data(), own.size());
    h.write_u64(splices.size());
    for (const detail::Splice& piece : splices) {
        h.write_u32(piece.own_at);
        h.write_u32(piece.from);
        h.write_u32(piece.to);
    }
    return kept_stream(h, profile, kept, [&] { return spliced_content(own, recorded, splices); });
}

}  // namespace

void Page::finish() && {
    if (!s_) return;
    auto& ss = *s_->surface.s_;
    while (ss.q_depth) s_->surface.pop();
    while (!ss.marked.empty()) s_->surface.end_marked_content();
    auto& rec = s_->doc->pages[s_->index];
    // Finished pages wait for the end of the document: compressed, their
    // drawing takes a fraction of the memory.
    DeflatedPages* kept = s_->doc->settings.deflated_pages;
    // Splicing is only done where the deflated stream is kept.
    std::shared_ptr<const detail::Recorded> spliced = std::move(s_->spliced);
    auto stream_of = [kept, profile = s_->doc->profile](
                         std::string_view raw, const detail::Recorded* recorded,
                         const std::vector<detail::Splice>& splices) {
        return recorded ? stream_of_spliced(raw, *recorded, splices, profile, *kept)
                        : stream_of_content(raw, profile, kept);
    };
    if (s_->doc->profile.compress && s_->doc->settings.beside) {
        // Deflated beside while the next pages are drawn.
        auto pending = std::make_shared<detail::PendingContent>();
        pending->raw = std::move(ss.content);
        ss.content = std::string();
        pending->spliced = std::move(spliced);
        pending->splices = std::move(s_->splices);
        rec.pending = pending;
        s_->doc->settings.beside->start([pending, stream_of] {
            quorel::StageScope stage("deflate page");
            pending->stream = stream_of(pending->raw, pending->spliced.get(), pending->splices);
            pending->raw = std::string();
            pending->spliced.reset();
            pending->splices = {};
        });
    } else if (s_->doc->profile.compress) {
        rec.stream = stream_of(ss.content, spliced.get(), s_->splices);
        ss.content = std::string();
    } else {
        rec.content = std::move(ss.content);
    }
    rec.resources = std::move(ss.resources);
    s_->doc->page_open = false;
    s_.reset();
}

// Document -----------------------------------------------------------------------

Document::Document(Settings settings) : s_(std::make_shared<DocState>(std::move(settings))) {
    if (s_->settings.cmyk_profile) {
        std::uint8_t n = 0;
        if (detail::icc_profile_valid(s_->settings.cmyk_profile->data, n) && n == 4) {
            std::uint32_t profile = s_->alloc();
            const auto& b = s_->settings.cmyk_profile->data;
            s_->set_stream(profile, "/N 4",
                           std::string_view(reinterpret_cast<const char*>(b.data()), b.size()),
                           true);
            s_->cmyk_id = s_->alloc();
            s_->set_object(s_->cmyk_id, "[/ICCBased " + std::to_string(profile) + " 0 R]");
        }
    }
}
Document::Document(Document&&) noexcept = default;
Document::~Document() = default;

const Settings& Document::settings() const {
    return s_->settings;
}

Page Document::start_page(const PageSettings& settings) {
    auto& d = *s_;
    auto index = static_cast<std::uint32_t>(d.pages.size());
    d.pages.push_back({});
    d.pages.back().settings = settings;
    d.pages.back().page_id = d.alloc();
    d.page_open = true;
    auto st = std::make_unique<SurfaceState>();
    st->doc = &d;
    st->keep = s_;
    st->is_page = true;
    st->page = index;
    st->size = settings.size;
    // Page coordinates grow downwards from the top-left corner.
    st->content = "1 0 0 -1 0 " + format_real(settings.size.height) + " cm\n";
    st->ctm = Transform{1, 0, 0, -1, 0, settings.size.height};
    auto ps = std::make_unique<Page::State>(Surface(std::move(st)));
    ps->doc = &d;
    ps->index = index;
    return Page(std::move(ps));
}

std::expected<IccSpace, std::string> Document::add_icc_space(SharedBytes profile) {
    std::uint8_t n = 0;
    if (!detail::icc_profile_valid(profile.data, n))
        return std::unexpected(std::string("invalid ICC profile"));
    std::uint32_t pid = s_->alloc();
    s_->set_stream(
        pid, "/N " + std::to_string(n),
        std::string_view(reinterpret_cast<const char*>(profile.data.data()), profile.data.size()),
        true);
    std::uint32_t cs = s_->alloc();
    s_->set_object(cs, "[/ICCBased " + std::to_string(pid) + " 0 R]");
    IccSpace space{static_cast<std::uint32_t>(s_->icc_spaces.size()), n};
    s_->icc_spaces.push_back({cs, n});
    return space;
}

bool Document::add_named_destination(std::string name, XyzDestination destination) {
    return s_->named_dests.emplace(std::move(name), destination).second;
}

bool Document::attach_file(EmbeddedFile file) {
    for (const auto& f : s_->files)
        if (f.name == file.name) return false;
    s_->files.push_back(std::move(file));
    return true;
}

void Document::set_outline(std::vector<OutlineItem> outline) {
    s_->outline = std::move(outline);
}
void Document::set_metadata(Metadata metadata) {
    s_->metadata = std::move(metadata);
}
void Document::set_structure_tree(const StructureTree& tree) {
    s_->tree = flatten(tree);
}
void Document::set_structure_tree(StructurePool tree) {
    s_->tree = std::move(tree);
}

// Finishing ---------------------------------------------------------------------

namespace {

// The file's objects are copied into it in shares of at most this many
// objects or bytes.
constexpr std::size_t kCopyShareObjects = 1024;
constexpr std::size_t kCopyShareBytes = std::size_t(1) << 20;
// Link annotations are written in shares of this many.
constexpr std::size_t kAnnotShare = 128;

std::string xml_ascii(std::string_view s) {
    std::string out;
    std::string_view bom_begin = "begin=\"\xEF\xBB\xBF\"";
    if (auto at = s.find(bom_begin); at != std::string_view::npos) {
        out = std::string(s.substr(0, at)) + "begin=\"\"";
        s = s.substr(at + bom_begin.size());
    }
    std::u32string u = detail::utf8_to_u32(s);
    for (char32_t c : u) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            char buf[16];
            std::snprintf(buf, sizeof buf, "&#x%X;", static_cast<unsigned>(c));
            out += buf;
        }
    }
    return out;
}

std::string xml_escape(std::string_view s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '&':
                out += "&amp;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Appends with a known length: no strlen, no replace.
void put(std::string& out, std::string_view text) {
    out.append(text.data(), text.size());
}

void append_uint(std::string& out, std::uint64_t v) {
    char buf[24];
    auto end = std::to_chars(buf, buf + sizeof buf, v).ptr;
    out.append(buf, std::size_t(end - buf));
}

// "n 0 R"
void append_ref(std::string& out, std::uint32_t id) {
    append_uint(out, id);
    put(out, " 0 R");
}

// A short piece of an object, formatted on the stack and appended at once.
struct Piece {
    char buf[96];
    char* end = buf;
    void lit(std::string_view text) {
        std::memcpy(end, text.data(), text.size());
        end += text.size();
    }
    void num(std::uint64_t v) { end = std::to_chars(end, buf + sizeof buf, v).ptr; }
    void ref(std::uint32_t id) {
        num(id);
        lit(" 0 R");
    }
    std::string_view view() const { return {buf, std::size_t(end - buf)}; }
};

std::string join(const std::vector<std::string>& v) {
    std::string out;
    for (const auto& s : v) out += (out.empty() ? "" : ", ") + s;
    return out;
}

// An element of the structure tree as it is written: its entry (none for
// the wrapper of a loose leaf), its children's entries, its parent and its
// object number.
struct ElemJob {
    std::optional<std::size_t> at;
    std::size_t first = 0, last = 0;
    std::uint32_t parent = 0, id = 0;
};

const StructEntry& wrapper_entry() {
    static const StructEntry wrapper = [] {
        StructEntry e;
        e.kind = StructKind::NonStruct;
        return e;
    }();
    return wrapper;
}

// The entry after the one at `i` and its subtree.
std::size_t next_entry(const StructurePool& pool, std::size_t i) {
    const StructEntry& c = pool.entries[i];
    return i + 1 + (c.type == StructEntry::Type::Element ? c.size : 0);
}

std::string dest_array(const DocState& d, const detail::Syntax& syn, const XyzDestination& dst) {
    if (dst.page >= d.pages.size()) return "null";
    const auto& p = d.pages[dst.page];
    std::string s = "[" + std::to_string(p.page_id) + " 0 R /XYZ ";
    syn.real(s, dst.x);
    s += ' ';
    syn.real(s, p.settings.size.height - dst.y);
    return s + " 0]";
}

// Writes link annotations up to their parent-tree key, which the structure
// tree decides, and their object numbers, which its numbering may give
// them. Each writer has its own checks and reads only what the tree's
// numbering does not change, so that shares of the annotations can be
// written beside it; what they found joins the document's in the order of
// the annotations.
struct AnnotWriter {
    explicit AnnotWriter(const DocState& d) : d(d), syn(d.profile, validation) {}
    AnnotWriter(const AnnotWriter&) = delete;
    AnnotWriter& operator=(const AnnotWriter&) = delete;

    void write(const detail::AnnotRec& rec, std::string& s) {
        const auto& a = rec.annot;
        float h = d.pages[rec.page].settings.size.height;
        float l = INFINITY, t = INFINITY, r = -INFINITY, b = -INFINITY;
        std::string quads;
        // Only a link over several rectangles writes its quadrilaterals.
        const bool quadrilaterals = a.rects.size() > 1;
        for (const auto& q : a.rects) {
            if (!q.valid()) continue;
            l = std::min(l, q.left), r = std::max(r, q.right), t = std::min(t, q.top),
            b = std::max(b, q.bottom);
            if (!quadrilaterals) continue;
            for (float v : {q.left, h - q.bottom, q.right, h - q.bottom, q.right, h - q.top, q.left,
                            h - q.top})
                quads += format_real(v) + " ";
        }
        if (l > r) l = r = t = b = 0;
        s = "<< /Type /Annot /Subtype /Link /Rect ";
        syn.rect(s, l, h - b, r, h - t);
        if (quadrilaterals) s += " /QuadPoints [" + quads + "]";
        s += " /Border [0 0 0] /F 4";
        if (a.alt) {
            s += " /Contents ";
            syn.text(s, *a.alt);
        } else if (d.profile.ua) {
            validation.add({ValidationKind::MissingAnnotationAltText, a.location, {}, {}, 0, {}});
        }
        if (const auto* u = std::get_if<UriTarget>(&a.target)) {
            s += " /A << /S /URI /URI ";
            syn.bytes(s, u->uri);
            s += " >>";
        } else if (const auto* x = std::get_if<XyzDestination>(&a.target)) {
            s += " /Dest " + dest_array(d, syn, *x);
        } else if (const auto* n = std::get_if<NamedDestination>(&a.target)) {
            s += " /A << /S /GoTo /D ";
            syn.bytes(s, n->name);
            s += " >>";
        }
    }

    const DocState& d;
    detail::Validation validation;
    detail::Syntax syn;
};

// One share of the structure tree's numbering: whole top-level subtrees
// (`tops[first_top, last_top)`), their elements' jobs, and what they note
// for the rest of the document, joined in share order.
struct NumberShare {
    std::size_t first_top = 0, last_top = 0;
    std::vector<ElemJob> jobs;
    std::vector<std::pair<std::string, const char*>> roles;
    std::vector<ValidationError> missing_alt;
    bool has_heading = false;
    std::exception_ptr failure;
};

struct ElemNumbering {
    std::vector<std::size_t> tops;  // pool entries
    std::vector<std::uint32_t> top_ids;
    std::vector<NumberShare> shares;
    // By annotation: the last entry that holds it, which gives its parent
    // (SIZE_MAX: none).
    std::vector<std::size_t> annot_last;
    std::uint32_t doc_elem = 0;
    std::uint32_t end = 0;  // the last number taken
    // Shares are taken in turn by the finishing thread and jobs beside it.
    std::atomic<std::size_t> next_share{0};
    std::mutex lock;
    std::condition_variable changed;
    std::size_t numbered = 0;  // under the lock
};

struct Finisher {
    DocState& d;
    const detail::Syntax& syn;
    std::uint32_t pages_id = 0;

    std::string dest_array(const XyzDestination& dst) { return pdfw::dest_array(d, syn, dst); }

    // Outline -------------------------------------------------------------------
    std::uint32_t visible(const OutlineItem& it) {
        std::uint32_t n = 0;
        for (const auto& c : it.children) n += 1 + (c.open ? visible(c) : 0);
        return n;
    }

    void outline_items(const std::vector<OutlineItem>& items, std::uint32_t parent,
                       std::uint32_t& first, std::uint32_t& last) {
        std::vector<std::uint32_t> ids;
        for (std::size_t i = 0; i < items.size(); ++i) ids.push_back(d.alloc());
        for (std::size_t i = 0; i < items.size(); ++i) {
            const auto& it = items[i];
            if (d.profile.ua && it.title.empty())
                d.validation.add(
                    {ValidationKind::MissingHeadingTitle, std::nullopt, {}, {}, 0, {}});
            std::string s = "<< /Title ";
            syn.text(s, it.title);
            s += " /Parent " + std::to_string(parent) + " 0 R";
            if (i > 0) s += " /Prev " + std::to_string(ids[i - 1]) + " 0 R";
            if (i + 1 < items.size()) s += " /Next " + std::to_string(ids[i + 1]) + " 0 R";
            if (!it.children.empty()) {
                std::uint32_t f = 0, l = 0;
                outline_items(it.children, ids[i], f, l);
                std::uint32_t n =
                    it.open ? visible(it) : static_cast<std::uint32_t>(it.children.size());
                s += " /First " + std::to_string(f) + " 0 R /Last " + std::to_string(l) +
                     " 0 R /Count " + (it.open ? "" : "-") + std::to_string(n);
            }
            s += " /Dest " + dest_array(it.destination) + " >>";
            d.set_object(ids[i], s);
        }
        if (!ids.empty()) {
            first = ids.front();
            last = ids.back();
        }
    }

    // Structure tree ---------------------------------------------------------------
    std::vector<std::vector<std::uint32_t>> parent_of_mcid;  // per page: mcid → element
    // By annotation index: the element that holds it (0: none; numbers
    // start at 1), once the parent tree is written its key + 1.
    std::vector<std::uint32_t> annot_parent;
    std::map<std::string, std::uint32_t> ids;       // tag id → element
    std::map<std::string, std::string> role_types;  // non-standard type → standard one
    bool has_heading = false;

    // Lists the jobs of a share of the top-level subtrees, numbered by
    // `count_elements`, and notes what the rest of the document needs of
    // them: the parents of their marked content and annotations, written in
    // place, and their role mappings and alt text checks, joined in share
    // order afterwards. No native recursion: the tree is as deep as the
    // document nests.
    void number_share(const StructurePool& pool, ElemNumbering& numbering, NumberShare& share,
                      const std::vector<std::uint32_t>& id_of) {
        struct Level {
            std::size_t job, next;
        };
        std::vector<Level> stack;
        std::vector<ElemJob>& jobs = share.jobs;
        auto begin = [&](ElemJob job) {
            const StructEntry& t = job.at ? pool.entries[*job.at] : wrapper_entry();
            const bool pdf20 = d.profile.version == PdfVersion::Pdf20;
            if (t.kind == StructKind::Heading) {
                share.has_heading = true;
                if (t.heading_level > 6)
                    share.roles.emplace_back(structure_type(t.kind, t.heading_level, pdf20), "H6");
            }
            // Types outside the standard set of PDF 1.7 are mapped onto it.
            if (t.kind == StructKind::Title)
                share.roles.emplace_back(structure_type(t.kind, t.heading_level, pdf20), "P");
            if (pdf20 && (t.kind == StructKind::Strong || t.kind == StructKind::Em))
                share.roles.emplace_back(structure_type(t.kind, t.heading_level, pdf20), "Span");
            const bool has_alt = pool.get(t, AttrName::Alt) || pool.get(t, AttrName::ActualText);
            if (d.profile.accessible && !has_alt &&
                (t.kind == StructKind::Figure || t.kind == StructKind::Formula))
                share.missing_alt.push_back(
                    {ValidationKind::MissingAltText, t.location_or_none(), {}, {}, 0, {}});
            stack.push_back({jobs.size(), job.first});
            jobs.push_back(job);
        };
        for (std::size_t top = share.first_top; top < share.last_top; ++top) {
            const std::size_t i = numbering.tops[top];
            const StructEntry& c = pool.entries[i];
            const std::uint32_t top_id = numbering.top_ids[top];
            if (c.type == StructEntry::Type::Element)
                begin({i, i + 1, i + 1 + c.size, numbering.doc_elem, top_id});
            else
                begin({std::nullopt, i, i + 1, numbering.doc_elem, top_id});
            while (!stack.empty()) {
                Level& level = stack.back();
                const ElemJob& job = jobs[level.job];
                if (level.next >= job.last) {
                    stack.pop_back();
                    continue;
                }
                const std::size_t at = level.next;
                const StructEntry& kid = pool.entries[at];
                level.next = next_entry(pool, at);
                const std::uint32_t id = job.id;
                if (kid.type == StructEntry::Type::Element) {
                    begin({at, at + 1, at + 1 + kid.size, id, id_of[at]});
                } else if (kid.type == StructEntry::Type::MarkedContent) {
                    if (kid.leaf >= d.mcs.size() || d.mcs[kid.leaf].page == UINT32_MAX) continue;
                    auto [page, mcid] = d.mcs[kid.leaf];
                    // Sized to the page's count: a larger one is never written.
                    auto& v = parent_of_mcid[page];
                    if (mcid < v.size()) v[mcid] = id;
                } else if (kid.leaf < d.annots.size() && numbering.annot_last[kid.leaf] == at) {
                    annot_parent[kid.leaf] = id;
                }
            }
        }
    }

    // Numbers the structure tree's elements, and the annotations not yet
    // numbered where writing the tree in document order first meets them,
    // in that order after `first` (each loose leaf at the top gets a wrapper
    // element before it); lists every element's ID in document order
    // before any is written (a Headers entry may name a later cell); and
    // cuts the top-level subtrees into shares.
    void count_elements(const StructurePool& pool, ElemNumbering& numbering, std::uint32_t first,
                        std::vector<std::uint32_t>& id_of) {
        numbering.annot_last.assign(d.annots.size(), SIZE_MAX);
        annot_parent.assign(d.annots.size(), 0);
        id_of.assign(pool.entries.size(), 0);
        // Shares of whole subtrees, of some thousand entries each.
        const std::size_t share_entries = std::max<std::size_t>(1024, pool.entries.size() / 16);
        std::uint32_t count = first;
        std::size_t share_from = 0;
        for (std::size_t i = 0; i < pool.entries.size(); i = next_entry(pool, i)) {
            if (numbering.shares.empty() || i - share_from >= share_entries) {
                NumberShare& share = numbering.shares.emplace_back();
                share.first_top = share.last_top = numbering.tops.size();
                share_from = i;
            }
            numbering.tops.push_back(i);
            ++numbering.shares.back().last_top;
            if (pool.entries[i].type != StructEntry::Type::Element) ++count;  // its wrapper
            numbering.top_ids.push_back(
                pool.entries[i].type == StructEntry::Type::Element ? count + 1 : count);
            const std::size_t end = next_entry(pool, i);
            for (std::size_t at = i; at < end; ++at) {
                const StructEntry& e = pool.entries[at];
                if (e.type == StructEntry::Type::Element) {
                    id_of[at] = ++count;
                    if (const auto* v = pool.get(e, AttrName::Id)) {
                        if (const auto* s = std::get_if<std::string>(v)) {
                            auto [it, fresh] = ids.emplace(*s, count);
                            if (!fresh) {
                                d.fail(errors::DuplicateTagId{e.location_or_none()});
                                it->second = count;  // the last one is named
                            }
                        }
                    }
                } else if (e.type == StructEntry::Type::Annotation && e.leaf < d.annots.size()) {
                    numbering.annot_last[e.leaf] = at;
                    if (d.annots[e.leaf].id == 0) d.annots[e.leaf].id = ++count;
                }
            }
        }
        numbering.end = count;
    }

    // Joins what the shares noted, in their order.
    void join_shares(ElemNumbering& numbering) {
        for (NumberShare& share : numbering.shares) {
            if (share.failure) std::rethrow_exception(share.failure);
            has_heading = has_heading || share.has_heading;
            for (auto& [from, to] : share.roles) role_types[std::move(from)] = to;
            for (ValidationError& error : share.missing_alt) d.validation.add(std::move(error));
        }
    }
};

// Writes the parent tree's arrays and the ID tree's names once the elements
// are numbered, with checks of its own, beside the annotations' numbering.
struct TreeObjectsWriter {
    explicit TreeObjectsWriter(const DocState& d) : syn(d.profile, validation) {}
    TreeObjectsWriter(const TreeObjectsWriter&) = delete;
    TreeObjectsWriter& operator=(const TreeObjectsWriter&) = delete;

    void write(const Finisher& fin) {
        quorel::StageScope stage("write parent tree");
        std::uint32_t key = 0;
        for (const std::size_t p : keyed_pages) {
            const auto& v = fin.parent_of_mcid[p];
            append_uint(nums, key++);
            nums += " [";
            for (auto e : v) {
                if (e) {
                    append_ref(nums, e);
                    nums += ' ';
                } else {
                    nums += "null ";
                }
            }
            nums += "] ";
            syn.array_size(v.size());
        }
        for (const auto& [k, e] : annotations) {
            append_uint(nums, k);
            nums += ' ';
            append_ref(nums, e);
            nums += ' ';
        }
        for (const auto& [k, e] : fin.ids) {
            if (!e) continue;
            syn.bytes(names, k);
            names += " " + std::to_string(e) + " 0 R ";
        }
    }

    detail::Validation validation;
    detail::Syntax syn;
    std::vector<std::size_t> keyed_pages;                              // pages with marked content
    std::vector<std::pair<std::uint32_t, std::uint32_t>> annotations;  // key, element
    std::string nums, names;
};

// Writes numbered structure elements. Each writer has its own checks and
// reads the document only, so that shares of the elements can be written at
// once; what they found joins the document's in the order of the shares.
struct ElemWriter {
    const DocState& d;
    const std::map<std::string, std::uint32_t>& ids;
    const std::vector<std::uint32_t>& id_of;
    detail::Validation validation;
    detail::Syntax syn{d.profile, validation};
    std::optional<Error> error;
    std::vector<std::pair<std::uint32_t, std::string>> written;

    ElemWriter(const DocState& d, const std::map<std::string, std::uint32_t>& ids,
               const std::vector<std::uint32_t>& id_of)
        : d(d), ids(ids), id_of(id_of) {}
    ElemWriter(const ElemWriter&) = delete;
    ElemWriter& operator=(const ElemWriter&) = delete;

    void fail(Error e) {
        if (!error) error = std::move(e);
    }

    // The same few numbers (border widths, colour components) come back in
    // thousands of elements, and formatting one is slow: each distinct value is
    // written once and its text reused. Its checks ran the first time; a repeat
    // would only report the same limit again.
    using NumberTexts = std::vector<std::pair<std::uint64_t, std::string>>;
    NumberTexts real_texts, colour_texts;
    template <class Write>
    const std::string& repeated(NumberTexts& texts, double v, Write write) {
        const auto bits = std::bit_cast<std::uint64_t>(v);
        for (const auto& [key, text] : texts)
            if (key == bits) return text;
        std::string text;
        write(text, v);
        if (texts.size() == 32) texts.pop_back();  // many distinct values: the first ones stay
        texts.emplace_back(bits, std::move(text));
        return texts.back().second;
    }

    // Appends the value's text to `s`.
    void attr_value(std::string& s, const AttrValue& v, std::uint32_t page_hint) {
        std::visit(
            [&](const auto& x) {
                using T = std::decay_t<decltype(x)>;
                auto color = [&](const Color& c) {
                    s += '[';
                    for (int i = 0; i < 3; ++i) {
                        s += repeated(colour_texts, c.c[i] / 255.0,
                                      [](std::string& out, double v) { out += format_real(v); });
                        s += ' ';
                    }
                    s.back() = ']';
                };
                auto real = [&](double v) {
                    s += repeated(real_texts, v,
                                  [&](std::string& out, double w) { syn.real(out, w); });
                };
                if constexpr (std::is_same_v<T, std::string>)
                    syn.text(s, x);
                else if constexpr (std::is_same_v<T, NameValue>)
                    syn.name(s, x.name);
                else if constexpr (std::is_same_v<T, double>)
                    real(x);
                else if constexpr (std::is_same_v<T, std::vector<double>>) {
                    s += "[";
                    for (double v2 : x) {
                        real(v2);
                        s += ' ';
                    }
                    s += "]";
                } else if constexpr (std::is_same_v<T, Color>)
                    color(x);
                else if constexpr (std::is_same_v<T, std::vector<Color>>) {
                    s += "[";
                    for (const auto& c : x) {
                        color(c);
                        s += ' ';
                    }
                    s += "]";
                } else if constexpr (std::is_same_v<T, std::vector<NameValue>>) {
                    s += "[";
                    for (const auto& n : x) {
                        syn.name(s, n.name);
                        s += ' ';
                    }
                    s += "]";
                } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
                    s += "[";
                    for (const auto& n : x) {
                        syn.bytes(s, n);
                        s += ' ';
                    }
                    s += "]";
                } else if constexpr (std::is_same_v<T, BBoxValue>) {
                    std::uint32_t page = x.page < d.pages.size() ? x.page : page_hint;
                    float h = page < d.pages.size() ? d.pages[page].settings.size.height : 0;
                    syn.rect(s, x.rect.left, h - x.rect.bottom, x.rect.right, h - x.rect.top);
                }
            },
            v);
    }

    // The texts of an element's owned attributes, gathered in `values_`
    // (reused from element to element) until their owners are written.
    struct Slot {
        std::uint32_t from = 0, to = 0;
        bool set = false;
    };
    std::string values_;

    // The element's own entries and its owned attributes. Kept out of elem,
    // which recurses, so that these slots are not on the stack once per level.
    [[gnu::noinline]] void attributes(std::string& s, std::span<const Attribute> attrs,
                                      std::optional<std::uint64_t> location,
                                      std::optional<std::uint32_t> first_page) {
        // Owned attributes are written by owner, each owner's keys in the
        // order of their names; a later value of a key replaces an earlier one.
        static constexpr const char* layout_keys[] = {"BBox",
                                                      "BackgroundColor",
                                                      "BaselineShift",
                                                      "BorderColor",
                                                      "BorderStyle",
                                                      "BorderThickness",
                                                      "LineHeight",
                                                      "Placement",
                                                      "TextDecorationColor",
                                                      "TextDecorationThickness",
                                                      "TextDecorationType"};
        static constexpr const char* list_keys[] = {"ListNumbering"};
        static constexpr const char* table_keys[] = {"ColSpan", "Headers", "RowSpan", "Scope",
                                                     "Summary"};
        Slot layout[std::size(layout_keys)], list[std::size(list_keys)],
            table[std::size(table_keys)];
        bool any_layout = false, any_list = false, any_table = false;
        values_.clear();
        const std::uint32_t page_hint = first_page.value_or(0);
        auto own = [&](Slot* slots, std::size_t at, bool& any, const AttrValue& value) {
            const auto from = std::uint32_t(values_.size());
            attr_value(values_, value, page_hint);
            slots[at] = {from, std::uint32_t(values_.size()), true};
            any = true;
        };
        for (const auto& a : attrs) {
            auto entry = [&](const char* key) {
                s += key;
                attr_value(s, a.value, page_hint);
            };
            switch (a.name) {
                case AttrName::Lang:
                    entry(" /Lang ");
                    break;
                case AttrName::Alt:
                    entry(" /Alt ");
                    break;
                case AttrName::ActualText:
                    entry(" /ActualText ");
                    break;
                case AttrName::Expansion:
                    entry(" /E ");
                    break;
                case AttrName::Title:
                    entry(" /T ");
                    break;
                case AttrName::Id: {
                    // The value's text is made for its checks only.
                    const std::size_t mark = values_.size();
                    attr_value(values_, a.value, page_hint);
                    values_.resize(mark);
                    s += " /ID ";
                    if (const auto* str = std::get_if<std::string>(&a.value)) syn.bytes(s, *str);
                    break;
                }
                case AttrName::BBox:
                    own(layout, 0, any_layout, a.value);
                    break;
                case AttrName::BackgroundColor:
                    own(layout, 1, any_layout, a.value);
                    break;
                case AttrName::BaselineShift:
                    own(layout, 2, any_layout, a.value);
                    break;
                case AttrName::BorderColor:
                    own(layout, 3, any_layout, a.value);
                    break;
                case AttrName::BorderStyle:
                    own(layout, 4, any_layout, a.value);
                    break;
                case AttrName::BorderThickness:
                    own(layout, 5, any_layout, a.value);
                    break;
                case AttrName::LineHeight:
                    own(layout, 6, any_layout, a.value);
                    break;
                case AttrName::Placement:
                    own(layout, 7, any_layout, a.value);
                    break;
                case AttrName::TextDecorationColor:
                    own(layout, 8, any_layout, a.value);
                    break;
                case AttrName::TextDecorationThickness:
                    own(layout, 9, any_layout, a.value);
                    break;
                case AttrName::TextDecorationType:
                    own(layout, 10, any_layout, a.value);
                    break;
                case AttrName::ListNumbering:
                    own(list, 0, any_list, a.value);
                    break;
                case AttrName::ColSpan:
                    own(table, 0, any_table, a.value);
                    break;
                case AttrName::Headers: {
                    if (const auto* hs = std::get_if<std::vector<std::string>>(&a.value))
                        for (const auto& h : *hs)
                            if (!ids.contains(h)) fail(errors::UnknownTagId{location});
                    own(table, 1, any_table, a.value);
                    break;
                }
                case AttrName::RowSpan:
                    own(table, 2, any_table, a.value);
                    break;
                case AttrName::Scope:
                    own(table, 3, any_table, a.value);
                    break;
                case AttrName::Summary:
                    own(table, 4, any_table, a.value);
                    break;
            }
        }
        if (any_layout || any_list || any_table) {
            s += " /A [";
            bool first = true;
            auto owner = [&](const char* o, bool any, const char* const* keys, const Slot* slots,
                             std::size_t n) {
                if (!any) return;
                if (!first) s += ' ';
                first = false;
                s += "<< /O /";
                s += o;
                for (std::size_t i = 0; i < n; ++i) {
                    if (!slots[i].set) continue;
                    s += " /";
                    s += keys[i];
                    s += ' ';
                    s.append(values_, slots[i].from, slots[i].to - slots[i].from);
                }
                s += " >>";
            };
            owner("Layout", any_layout, layout_keys, layout, std::size(layout_keys));
            owner("List", any_list, list_keys, list, std::size(list_keys));
            owner("Table", any_table, table_keys, table, std::size(table_keys));
            s += ']';
        }
    }

    // The element of `job`: `[first, last)` are the entries of its direct
    // children and their subtrees; the document element's loose leaves come
    // wrapped, one each, in a NonStruct element of no entry of its own.
    void write(const StructurePool& pool, const ElemJob& job) {
        const StructEntry& t = job.at ? pool.entries[*job.at] : wrapper_entry();
        const bool pdf20 = d.profile.version == PdfVersion::Pdf20;
        const std::string type = structure_type(t.kind, t.heading_level, pdf20);
        // Every element is written once and a long document has thousands, so
        // its text is appended in place, in one string: the page of its first
        // marked content is looked up before the children are written.
        std::optional<std::uint32_t> first_page;
        std::size_t nchildren = 0;
        for (std::size_t i = job.first; i < job.last; i = next_entry(pool, i)) {
            ++nchildren;
            const StructEntry& c = pool.entries[i];
            if (!first_page && c.type == StructEntry::Type::MarkedContent &&
                c.leaf < d.mcs.size() && d.mcs[c.leaf].page != UINT32_MAX)
                first_page = d.mcs[c.leaf].page;
        }
        // Written in a buffer kept from element to element and copied out
        // at its size: one allocation per element, none of it unused.
        std::string& s = text_;
        s.clear();
        s.reserve(96 + 44 * nchildren);
        put(s, "<< /Type /StructElem /S ");
        syn.name(s, type);
        Piece head;
        head.lit(" /P ");
        head.ref(job.parent);
        if (first_page) {
            head.lit(" /Pg ");
            head.ref(d.pages[*first_page].page_id);
        }
        head.lit(" /K [");
        put(s, head.view());
        const std::size_t kids_at = s.size();
        std::size_t nkids = 0;
        for (std::size_t i = job.first; i < job.last; i = next_entry(pool, i)) {
            const StructEntry& c = pool.entries[i];
            // Each kid is formatted in a small buffer and appended once.
            Piece kid;
            if (nkids) kid.lit(" ");
            if (c.type == StructEntry::Type::Element) {
                kid.ref(id_of[i]);
            } else if (c.type == StructEntry::Type::MarkedContent) {
                if (c.leaf >= d.mcs.size() || d.mcs[c.leaf].page == UINT32_MAX) continue;
                auto [page, mcid] = d.mcs[c.leaf];
                kid.lit("<< /Type /MCR /Pg ");
                kid.ref(d.pages[page].page_id);
                kid.lit(" /MCID ");
                kid.num(mcid);
                kid.lit(" >>");
            } else {
                if (c.leaf >= d.annots.size()) continue;
                const auto& rec = d.annots[c.leaf];
                kid.lit("<< /Type /OBJR /Obj ");
                kid.ref(rec.id);
                kid.lit(" /Pg ");
                kid.ref(d.pages[rec.page].page_id);
                kid.lit(" >>");
            }
            ++nkids;
            put(s, kid.view());
        }
        syn.array_size(nkids);
        if (nkids)
            s += ']';
        else
            s.resize(kids_at - 5);  // no kids: no " /K ["
        // Most elements have none: their slots need not be set up.
        if (t.attribute_count)
            attributes(s, pool.attributes_of(t), t.location_or_none(), first_page);
        put(s, " >>");
        written.emplace_back(job.id, std::string(s));
    }

  private:
    std::string text_;
};

}  // namespace

std::expected<std::vector<std::uint8_t>, Error> Document::finish() && {
    auto& d = *s_;
    const auto& prof = d.profile;
    const auto& syn = d.syn;
    Finisher fin{d, syn, 0, {}, {}, {}, {}, false};
    std::vector<std::uint32_t> elem_ids;  // by pool entry
    std::vector<std::unique_ptr<ElemWriter>> elem_writers;
    std::vector<std::string> annot_bodies(d.annots.size());
    std::vector<std::unique_ptr<AnnotWriter>> annot_writers;
    std::unique_ptr<TreeObjectsWriter> tree_objects = std::make_unique<TreeObjectsWriter>(d);
    ElemNumbering numbering;
    // Jobs read the locals above: whatever way the finish is left, they end first.
    struct WaitBeside {
        Beside* beside;
        ~WaitBeside() {
            if (!beside) return;
            try {
                beside->wait();
            } catch (...) {
                // Only a way out that is already failing gets here.
            }
        }
    } waiting{d.settings.beside};
    // Stages of the finish, for benchmarks that time them.
    std::optional<quorel::StageScope> stage(std::in_place, "number elements");
    auto next_stage = [&stage](std::string_view name) {
        stage.reset();
        stage.emplace(name);
    };
    // The annotations are written first, beside the structure tree's
    // numbering where a Beside is given (started after its shares, which
    // the tree's writing waits for).
    bool annotations_started = false;
    auto start_annotations = [&] {
        if (annotations_started) return;
        annotations_started = true;
        const std::size_t share = d.settings.beside ? kAnnotShare : d.annots.size();
        for (std::size_t from = 0; from < d.annots.size(); from += share) {
            const std::size_t to = std::min(d.annots.size(), from + share);
            AnnotWriter* writer =
                annot_writers.emplace_back(std::make_unique<AnnotWriter>(d)).get();
            auto write = [writer, &d, &annot_bodies, from, to] {
                quorel::StageScope stage("write annotations");
                for (std::size_t i = from; i < to; ++i) writer->write(d.annots[i], annot_bodies[i]);
            };
            if (d.settings.beside)
                d.settings.beside->start(write);
            else
                write();
        }
    };
    fin.pages_id = d.alloc();
    std::uint32_t catalog_id = d.alloc();
    std::optional<quorel::TimingScope> step(std::in_place, "pdf: finish tree");

    // Structure tree first: it decides the parents of marked content and annotations.
    std::string struct_root;
    std::uint32_t parent_tree_id = 0, id_tree_id = 0;
    bool tree_written = false;
    fin.parent_of_mcid.resize(d.pages.size());
    if (d.tree && !d.tree->entries.empty() && prof.tagged) {
        const StructurePool& pool = *d.tree;
        // Each page's parents, one for each of its marked contents.
        for (std::size_t p = 0; p < d.pages.size(); ++p)
            fin.parent_of_mcid[p].assign(d.pages[p].mcid_count, 0);
        std::uint32_t root_id = d.alloc();
        std::uint32_t doc_elem = d.alloc();
        numbering.doc_elem = doc_elem;
        fin.count_elements(pool, numbering, doc_elem, elem_ids);
        // The elements' and annotations' numbers follow the document element's.
        d.objects.resize(numbering.end);
        // The document element holds the top-level nodes; it is written by hand
        // because its type is Document, which no kind names.
        std::string kids;
        for (const std::uint32_t id : numbering.top_ids) kids += std::to_string(id) + " 0 R ";
        // Each share is written by a writer of its own, joined in share order
        // once the pages' content is waited for.
        for (std::size_t k = 0; k < numbering.shares.size(); ++k)
            elem_writers.push_back(std::make_unique<ElemWriter>(d, fin.ids, elem_ids));
        auto write_share = [&pool, &numbering, &elem_writers](std::size_t k) {
            quorel::StageScope stage("write elements");
            for (const ElemJob& job : numbering.shares[k].jobs) elem_writers[k]->write(pool, job);
        };
        // The shares are taken in turn, beside where a Beside is given: each
        // is written as soon as it is numbered, while the rest of the tree
        // goes on once every share is numbered.
        Beside* beside = d.settings.beside;
        auto take_shares = [&fin, &pool, &numbering, &elem_ids, write_share, beside](bool here) {
            for (;;) {
                const std::size_t k = numbering.next_share.fetch_add(1);
                if (k >= numbering.shares.size()) return;
                NumberShare& share = numbering.shares[k];
                {
                    quorel::StageScope stage("number share");
                    try {
                        fin.number_share(pool, numbering, share, elem_ids);
                    } catch (...) {
                        share.failure = std::current_exception();
                    }
                }
                const bool failed = bool(share.failure);
                {
                    std::lock_guard hold(numbering.lock);
                    if (++numbering.numbered == numbering.shares.size())
                        numbering.changed.notify_all();
                }
                if (failed) continue;
                if (here || !beside)
                    write_share(k);
                else
                    beside->start([write_share, k] { write_share(k); });
            }
        };
        if (beside)
            for (std::size_t k = 1; k < numbering.shares.size(); ++k)
                beside->start([take_shares] { take_shares(true); });
        start_annotations();
        take_shares(false);
        {
            std::unique_lock hold(numbering.lock);
            numbering.changed.wait(hold,
                                   [&] { return numbering.numbered == numbering.shares.size(); });
        }
        fin.join_shares(numbering);
        next_stage("parent tree");
        std::string de = "<< /Type /StructElem /S /Document /P " + std::to_string(root_id) + " 0 R";
        if (d.metadata.language) {
            de += " /Lang ";
            syn.text(de, *d.metadata.language);
        }
        de += " /K [" + kids + "] >>";
        d.set_object(doc_elem, de);
        // Parent tree: pages first (by StructParents), then annotations. The
        // keys are given here; the tree's arrays and the ID tree's names are
        // written beside where a Beside is given.
        std::uint32_t key = 0;
        for (std::size_t p = 0; p < d.pages.size(); ++p) {
            if (d.pages[p].mcid_count == 0) continue;
            fin.parent_of_mcid[p].resize(d.pages[p].mcid_count, 0);
            tree_objects->keyed_pages.push_back(p);
            d.pages[p].mcid_count = key + 1;  // reused below as StructParents + 1
            ++key;
        }
        for (std::uint32_t& e : fin.annot_parent) {
            if (!e) continue;
            tree_objects->annotations.emplace_back(key, e);
            e = key + 1;  // from now on: the annotation's parent-tree key + 1
            ++key;
        }
        parent_tree_id = d.alloc();
        std::string role;
        for (const auto& [from, to] : fin.role_types) role += " /" + from + " /" + to;
        std::string idtree;
        if (!fin.ids.empty()) {
            id_tree_id = d.alloc();
            idtree = " /IDTree " + std::to_string(id_tree_id) + " 0 R";
        }
        auto write_tree_objects = [writer = tree_objects.get(), &fin] { writer->write(fin); };
        if (d.settings.beside)
            d.settings.beside->start(write_tree_objects);
        else
            write_tree_objects();
        const std::uint32_t pt = parent_tree_id;
        d.set_object(root_id, "<< /Type /StructTreeRoot /K [" + std::to_string(doc_elem) +
                                  " 0 R] /ParentTree " + std::to_string(pt) +
                                  " 0 R /ParentTreeNextKey " + std::to_string(key) +
                                  (role.empty() ? "" : " /RoleMap <<" + role + " >>") + idtree +
                                  " >>");
        struct_root =
            " /StructTreeRoot " + std::to_string(root_id) + " 0 R /MarkInfo << /Marked true >>";
        tree_written = true;
    } else {
        for (auto& p : d.pages) p.mcid_count = 0;
    }
    start_annotations();
    if (prof.accessible && !tree_written)
        d.validation.add({ValidationKind::MissingTags, std::nullopt, {}, {}, 0, {}});

    next_stage("annotations");
    step.emplace("pdf: finish annotations");
    // Annotations: numbered where the tree did not number them, given
    // their parent-tree keys and set, with what their writing found.
    if (d.settings.beside) d.settings.beside->wait();
    if (parent_tree_id) {
        for (const ValidationError& e : tree_objects->validation.errors()) d.validation.add(e);
        d.set_object(parent_tree_id, "<< /Nums [" + tree_objects->nums + "] >>");
        if (id_tree_id) d.set_object(id_tree_id, "<< /Names [" + tree_objects->names + "] >>");
    }
    tree_objects.reset();
    for (const auto& writer : annot_writers)
        for (const ValidationError& e : writer->validation.errors()) d.validation.add(e);
    annot_writers.clear();
    for (std::size_t i = 0; i < d.annots.size(); ++i) {
        auto& rec = d.annots[i];
        if (!rec.id) rec.id = d.alloc();
        std::string& s = annot_bodies[i];
        if (i < fin.annot_parent.size() && fin.annot_parent[i])
            s += " /StructParent " + std::to_string(fin.annot_parent[i] - 1);
        s += " >>";
        d.set_object(rec.id, std::move(s));
    }

    // What was done beside is taken in: the structure elements, with what
    // their writing found (in the order of the tree), and the pages' content.
    next_stage("wait beside");
    step.emplace("pdf: finish wait beside");
    if (d.settings.beside) d.settings.beside->wait();
    next_stage("pages and fonts");
    step.emplace("pdf: finish elements taken");
    for (const auto& writer : elem_writers) {
        for (auto& [id, body] : writer->written) d.set_object(id, std::move(body));
        for (const ValidationError& e : writer->validation.errors()) d.validation.add(e);
        if (writer->error) d.fail(std::move(*writer->error));
    }
    elem_writers.clear();

    step.emplace("pdf: finish pages");
    std::string kids;
    for (std::size_t p = 0; p < d.pages.size(); ++p) {
        auto& pg = d.pages[p];
        std::uint32_t content_id = d.alloc();
        if (pg.pending)
            d.set_kept_object(content_id, std::move(pg.pending->stream));
        else if (pg.stream)
            d.set_kept_object(content_id, std::move(pg.stream));
        else
            d.set_stream(content_id, "", pg.content, prof.compress);
        pg.content = std::string();
        std::string s =
            "<< /Type /Page /Parent " + std::to_string(fin.pages_id) + " 0 R /MediaBox ";
        syn.rect(s, 0, 0, pg.settings.size.width, pg.settings.size.height);
        s += " /Resources " + pg.resources.dict(syn) + " /Contents " + std::to_string(content_id) +
             " 0 R";
        if (pg.mcid_count) s += " /StructParents " + std::to_string(pg.mcid_count - 1);
        if (!pg.annots.empty()) {
            s += " /Annots [";
            for (auto a : pg.annots) s += std::to_string(d.annots[a].id) + " 0 R ";
            s += "]";
            syn.array_size(pg.annots.size());
            if (tree_written) s += " /Tabs /S";
        }
        s += " >>";
        d.set_object(pg.page_id, s);
        kids += std::to_string(pg.page_id) + " 0 R ";
    }
    syn.array_size(d.pages.size());
    d.set_object(fin.pages_id, "<< /Type /Pages /Kids [" + kids + "] /Count " +
                                   std::to_string(d.pages.size()) + " >>");

    step.emplace("pdf: finish fonts");
    d.write_fonts();
    d.write_images();
    step.emplace("pdf: finish rest");

    next_stage("outline and metadata");
    // Outline.
    std::string catalog = "<< /Type /Catalog /Pages " + std::to_string(fin.pages_id) + " 0 R";
    if (!d.outline.empty()) {
        std::uint32_t root = d.alloc(), first = 0, last = 0;
        fin.outline_items(d.outline, root, first, last);
        std::uint32_t count = 0;
        for (const auto& it : d.outline) count += 1 + (it.open ? fin.visible(it) : 0);
        d.set_object(root, "<< /Type /Outlines /First " + std::to_string(first) + " 0 R /Last " +
                               std::to_string(last) + " 0 R /Count " + std::to_string(count) +
                               " >>");
        catalog += " /Outlines " + std::to_string(root) + " 0 R /PageMode /UseOutlines";
    } else if (prof.ua && fin.has_heading) {
        d.validation.add({ValidationKind::MissingOutline, std::nullopt, {}, {}, 0, {}});
    }

    // Page labels: a new range wherever a page does not continue the previous one.
    {
        std::string nums;
        std::optional<PageLabel> prev;
        std::uint32_t prev_start = 0, prev_index = 0;
        bool any = false;
        for (std::size_t p = 0; p < d.pages.size(); ++p) {
            const auto& lab = d.pages[p].settings.label;
            if (!lab && !prev) continue;
            if (lab) any = true;
            std::uint32_t start = lab ? lab->start.value_or(1) : 0;
            bool continues = lab && prev && prev->style == lab->style &&
                             prev->prefix == lab->prefix && start == prev_start + (p - prev_index);
            if (continues) continue;
            std::string dict = "<<";
            if (lab) {
                static constexpr const char* styles[] = {"D", "r", "R", "a", "A"};
                if (lab->style)
                    dict += std::string(" /S /") + styles[static_cast<int>(*lab->style)];
                if (lab->prefix) {
                    dict += " /P ";
                    syn.text(dict, *lab->prefix);
                }
                if (lab->start && *lab->start > 1) dict += " /St " + std::to_string(*lab->start);
            }
            dict += " >>";
            nums += std::to_string(p) + " " + dict + " ";
            prev = lab;
            prev_start = start;
            prev_index = static_cast<std::uint32_t>(p);
            if (!lab) prev.reset();
        }
        if (any) catalog += " /PageLabels << /Nums [" + nums + "] >>";
    }

    // Names: destinations and embedded files.
    std::string names;
    if (!d.named_dests.empty()) {
        std::string arr;
        for (const auto& [n, dst] : d.named_dests) {
            syn.bytes(arr, n);
            arr += " " + fin.dest_array(dst) + " ";
        }
        syn.array_size(d.named_dests.size() * 2);
        std::uint32_t id = d.alloc();
        d.set_object(id, "<< /Names [" + arr + "] >>");
        names += " /Dests " + std::to_string(id) + " 0 R";
    }
    std::string af;
    if (!d.files.empty()) {
        bool allowed = !prof.pdfa || prof.pdfa3 || d.settings.validator == Validator::PdfA4f;
        bool strict = prof.pdfa3 || d.settings.validator == Validator::PdfA4f;
        bool write_af = prof.pdfa3 || prof.version == PdfVersion::Pdf20;
        std::vector<const EmbeddedFile*> sorted;
        for (const auto& f : d.files) sorted.push_back(&f);
        std::sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->name < b->name; });
        std::string arr;
        for (const auto* f : sorted) {
            auto issue = [&](EmbeddedFileIssue i) {
                d.validation.add({ValidationKind::EmbeddedFile, f->location, {}, {}, 0, i});
            };
            if (!allowed) issue(EmbeddedFileIssue::Forbidden);
            if (strict && !f->modification_date) issue(EmbeddedFileIssue::MissingDate);
            if (strict && !f->description) issue(EmbeddedFileIssue::MissingDescription);
            if (strict && !f->mime_type) issue(EmbeddedFileIssue::MissingMimeType);
        }
        for (const auto* f : sorted) {
            std::uint32_t stream = d.alloc(), spec = d.alloc();
            std::string dict = "/Type /EmbeddedFile";
            if (f->mime_type) {
                dict += " /Subtype ";
                syn.name(dict, *f->mime_type);
            }
            dict += " /Params << /Size " + std::to_string(f->bytes.data.size());
            if (f->modification_date) {
                dict += " /ModDate ";
                syn.bytes(dict, detail::date_string(*f->modification_date));
            }
            dict += " >>";
            d.set_stream(stream, dict,
                         std::string_view(reinterpret_cast<const char*>(f->bytes.data.data()),
                                          f->bytes.data.size()),
                         f->compress);
            std::string s = "<< /Type /Filespec /F ";
            syn.bytes(s, f->name);
            s += " /UF ";
            syn.text(s, f->name);
            if (f->description) {
                s += " /Desc ";
                syn.text(s, *f->description);
            }
            if (write_af) {
                static constexpr const char* rel[] = {"Source", "Data", "Alternative", "Supplement",
                                                      "Unspecified"};
                s += std::string(" /AFRelationship /") + rel[static_cast<int>(f->relationship)];
            }
            s += " /EF << /F " + std::to_string(stream) + " 0 R /UF " + std::to_string(stream) +
                 " 0 R >> >>";
            d.set_object(spec, s);
            syn.text(arr, f->name);
            arr += " " + std::to_string(spec) + " 0 R ";
            af += std::to_string(spec) + " 0 R ";
        }
        std::uint32_t id = d.alloc();
        d.set_object(id, "<< /Names [" + arr + "] >>");
        names += " /EmbeddedFiles " + std::to_string(id) + " 0 R";
        if (!write_af) af.clear();
    }
    if (!names.empty()) catalog += " /Names <<" + names + " >>";
    if (!af.empty()) catalog += " /AF [" + af + "]";

    // Metadata.
    const Metadata& m = d.metadata;
    auto nonempty = [](const std::optional<std::string>& s) { return s && !s->empty(); };
    if (prof.accessible && !nonempty(m.language))
        d.validation.add({ValidationKind::MissingLanguage, std::nullopt, {}, {}, 0, {}});
    if (prof.ua && !nonempty(m.title))
        d.validation.add({ValidationKind::MissingTitle, std::nullopt, {}, {}, 0, {}});
    if (prof.pdfa && !m.creation_date)
        d.validation.add({ValidationKind::MissingDate, std::nullopt, {}, {}, 0, {}});
    if (nonempty(m.language)) {
        catalog += " /Lang ";
        syn.text(catalog, *m.language);
    }
    if (nonempty(m.title)) catalog += " /ViewerPreferences << /DisplayDocTitle true";
    if (nonempty(m.title))
        catalog += m.direction == TextDirection::RightToLeft ? " /Direction /R2L >>" : " >>";
    else if (m.direction == TextDirection::RightToLeft)
        catalog += " /ViewerPreferences << /Direction /R2L >>";

    std::string producer = m.producer.value_or("Tarvel PDF writer");
    std::uint32_t info_id = 0;
    if (prof.version != PdfVersion::Pdf20) {
        info_id = d.alloc();
        std::string info = "<<";
        auto entry = [&](const char* k, const std::string& v) {
            if (v.empty()) return;
            info += std::string(" /") + k + " ";
            syn.text(info, v);
        };
        entry("Title", m.title.value_or(""));
        entry("Author", join(m.authors));
        entry("Subject", m.subject.value_or(""));
        entry("Keywords", join(m.keywords));
        entry("Creator", m.creator.value_or(""));
        entry("Producer", producer);
        if (m.creation_date) {
            std::string ds = detail::date_string(*m.creation_date);
            info += " /CreationDate ";
            syn.bytes(info, ds);
            info += " /ModDate ";
            syn.bytes(info, ds);
        }
        d.set_object(info_id, info + " >>");
    }

    // The identifier: the caller's, or one derived from the content.
    std::string doc_id;
    step.emplace("pdf: finish identifier");
    if (m.identifier) {
        detail::Hash128 idh;
        idh.feed(*m.identifier);
        doc_id = idh.hex();
    } else {
        next_stage("identifier");
        // Kept page streams come with their pieces' digests.
        std::vector<std::string_view> bodies(d.objects.size());
        std::vector<const std::vector<DeflatedPages::Digest>*> known(d.kept_objects.size());
        for (std::size_t i = 0; i < bodies.size(); ++i) bodies[i] = d.body(i);
        for (std::size_t i = 0; i < known.size(); ++i)
            if (d.kept_objects[i] && !d.kept_objects[i]->pieces.empty())
                known[i] = &d.kept_objects[i]->pieces;
        doc_id = detail::content_identifier(bodies, known, d.settings.beside);
        next_stage("metadata");
    }

    if (prof.xmp) {
        std::string x =
            "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
            "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n<rdf:RDF "
            "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
            "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
            "xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\" "
            "xmlns:xmpMM=\"http://ns.adobe.com/xap/1.0/mm/\" "
            "xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\" "
            "xmlns:pdfuaid=\"http://www.aiim.org/pdfua/ns/id/\">\n";
        if (nonempty(m.title))
            x += "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">" + xml_escape(*m.title) +
                 "</rdf:li></rdf:Alt></dc:title>\n";
        if (!m.authors.empty()) {
            // One entry per author; PDF/A validators want a single entry equal to
            // the information dictionary's joined Author, so there it stays one.
            x += "<dc:creator><rdf:Seq>";
            if (prof.pdfa) {
                x += "<rdf:li>" + xml_escape(join(m.authors)) + "</rdf:li>";
            } else {
                for (const std::string& author : m.authors)
                    x += "<rdf:li>" + xml_escape(author) + "</rdf:li>";
            }
            x += "</rdf:Seq></dc:creator>\n";
        }
        if (nonempty(m.subject))
            x += "<dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">" +
                 xml_escape(*m.subject) + "</rdf:li></rdf:Alt></dc:description>\n";
        if (nonempty(m.language))
            x += "<dc:language><rdf:Bag><rdf:li>" + xml_escape(*m.language) +
                 "</rdf:li></rdf:Bag></dc:language>\n";
        x += "<dc:format>application/pdf</dc:format>\n";
        if (!m.keywords.empty())
            x += "<pdf:Keywords>" + xml_escape(join(m.keywords)) + "</pdf:Keywords>\n";
        x += "<pdf:Producer>" + xml_escape(producer) + "</pdf:Producer>\n";
        if (nonempty(m.creator))
            x += "<xmp:CreatorTool>" + xml_escape(*m.creator) + "</xmp:CreatorTool>\n";
        if (m.creation_date) {
            std::string ds = detail::xmp_date(*m.creation_date);
            x += "<xmp:CreateDate>" + ds + "</xmp:CreateDate>\n<xmp:ModifyDate>" + ds +
                 "</xmp:ModifyDate>\n";
        }
        x += "<xmpMM:DocumentID>uuid:" + doc_id +
             "</xmpMM:DocumentID>\n<xmpMM:InstanceID>uuid:" + doc_id + "</xmpMM:InstanceID>\n";
        const char* part = nullptr;
        const char* conf = nullptr;
        switch (d.settings.validator) {
            case Validator::PdfA1a:
                part = "1", conf = "A";
                break;
            case Validator::PdfA1b:
                part = "1", conf = "B";
                break;
            case Validator::PdfA2a:
                part = "2", conf = "A";
                break;
            case Validator::PdfA2b:
                part = "2", conf = "B";
                break;
            case Validator::PdfA2u:
                part = "2", conf = "U";
                break;
            case Validator::PdfA3a:
                part = "3", conf = "A";
                break;
            case Validator::PdfA3b:
                part = "3", conf = "B";
                break;
            case Validator::PdfA3u:
                part = "3", conf = "U";
                break;
            case Validator::PdfA4:
                part = "4";
                break;
            case Validator::PdfA4f:
                part = "4", conf = "F";
                break;
            case Validator::PdfA4e:
                part = "4", conf = "E";
                break;
            default:
                break;
        }
        if (part) {
            x += std::string("<pdfaid:part>") + part + "</pdfaid:part>\n";
            if (conf) x += std::string("<pdfaid:conformance>") + conf + "</pdfaid:conformance>\n";
            if (prof.pdfa4) x += "<pdfaid:rev>2020</pdfaid:rev>\n";
        }
        if (prof.ua) x += "<pdfuaid:part>1</pdfuaid:part>\n";
        x += "</rdf:Description>\n</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end=\"w\"?>";
        std::uint32_t id = d.alloc();
        if (prof.ascii) {
            // Metadata stays readable XML without a filter: characters beyond
            // ASCII become character references, and the packet's byte-order mark
            // is left out, which marks it as UTF-8.
            x = xml_ascii(x);
            d.set_object(id, "<< /Type /Metadata /Subtype /XML /Length " +
                                 std::to_string(x.size()) + " >>\nstream\n" + x + "\nendstream");
        } else {
            d.set_stream(id, "/Type /Metadata /Subtype /XML", x, false);
        }
        catalog += " /Metadata " + std::to_string(id) + " 0 R";
    }

    if (prof.pdfa) {
        // The output intent names the colour space that device colours mean.
        std::uint32_t icc = 0;
        if (d.settings.cmyk_profile && d.cmyk_id) {
            icc = d.alloc();
            const auto& b = d.settings.cmyk_profile->data;
            d.set_stream(icc, "/N 4",
                         std::string_view(reinterpret_cast<const char*>(b.data()), b.size()), true);
        } else {
            icc = d.alloc();
            d.set_stream(icc, "/N 3", detail::icc_srgb_profile(), true);
        }
        std::string oi = "<< /Type /OutputIntent /S /GTS_PDFA1 /OutputConditionIdentifier ";
        syn.bytes(oi, d.settings.cmyk_profile && d.cmyk_id ? "Custom" : "sRGB");
        oi += " /Info ";
        syn.bytes(
            oi, d.settings.cmyk_profile && d.cmyk_id ? "CMYK output profile" : "sRGB IEC61966-2.1");
        oi += " /DestOutputProfile " + std::to_string(icc) + " 0 R >>";
        std::uint32_t oid = d.alloc();
        d.set_object(oid, oi);
        catalog += " /OutputIntents [" + std::to_string(oid) + " 0 R]";
    }
    catalog += struct_root + " >>";
    d.set_object(catalog_id, catalog);

    if (prof.pdfa123 && d.objects.size() > prof.object_limit)
        d.validation.limit(ValidationKind::TooManyObjects);

    if (!d.errors.empty()) return std::unexpected(std::move(d.errors.front()));
    if (!d.validation.errors().empty()) {
        auto list = d.validation.take();
        std::stable_sort(
            list.begin(), list.end(),
            [](const ValidationError& a, const ValidationError& b) { return a.kind < b.kind; });
        return std::unexpected(errors::Validation{std::move(list)});
    }

    if (d.settings.before_file) {
        // Only the objects' bodies go into the file: the structure, the
        // pages' and fonts' records and the numbering they were written from
        // go first, and the caller may hand their memory back before the
        // file's bytes take their place.
        d.tree.reset();
        d.pages = {};
        d.mcs = {};
        d.annots = {};
        d.fonts = {};
        numbering.shares = {};
        elem_ids = {};
        fin.parent_of_mcid = {};
        fin.ids = {};
        d.settings.before_file();
    }

    next_stage("serialise");
    step.emplace("pdf: finish serialise");
    // Serialise.
    static constexpr const char* versions[] = {"1.4", "1.5", "1.6", "1.7", "2.0"};
    // The marker comment tells transfer tools the file is binary; an ASCII-only file has none.
    const std::string header = std::string("%PDF-") + versions[static_cast<int>(prof.version)] +
                               (prof.ascii ? "\n" : "\n%\xE2\xE3\xCF\xD3\n");
    // A tagged document has an object per structure element, thousands of
    // them: each object's place in the file is known from the sizes, so the
    // file is sized once and the objects are copied into it in shares,
    // beside where a Beside is given, while the cross-reference table is
    // written.
    const std::size_t count = d.objects.size();
    auto body_of = [&d](std::size_t i) {
        const std::string_view body = d.body(i);
        return body.empty() ? std::string_view("null") : body;
    };
    auto digits = [](std::uint64_t v) {
        std::size_t n = 1;
        for (; v >= 10; v /= 10) ++n;
        return n;
    };
    static constexpr std::string_view kObj = " 0 obj\n", kEndObj = "\nendobj\n";
    std::vector<std::size_t> offsets(count);
    std::size_t xref = header.size();
    for (std::size_t i = 0; i < count; ++i) {
        offsets[i] = xref;
        xref += digits(i + 1) + kObj.size() + body_of(i).size() + kEndObj.size();
    }
    // Each entry of the cross-reference table takes 20 bytes while the
    // offsets have at most ten digits; it is written with its object.
    const std::string table_head =
        "xref\n0 " + std::to_string(count + 1) + "\n0000000000 65535 f \n";
    const std::size_t table_at = xref + table_head.size();
    auto entry = [](char* at, std::size_t offset) {
        // "%010zu 00000 n \n"
        char buf[32];
        char* end = std::to_chars(buf, buf + sizeof buf, offset).ptr;
        const std::size_t length = std::size_t(end - buf);
        const std::size_t pad = length < 10 ? 10 - length : 0;
        std::memset(at, '0', pad);
        std::memcpy(at + pad, buf, length);
        std::memcpy(at + pad + length, " 00000 n \n", 10);
        return pad + length + 10;
    };
    const bool fixed_entries = xref < 10'000'000'000ull;
    std::size_t table_end = table_at + 20 * count;
    if (!fixed_entries)
        for (auto off : offsets) table_end += std::max<std::size_t>(digits(off), 10) + 10 - 20;
    std::string trailer = "trailer\n<< /Size " + std::to_string(d.objects.size() + 1) + " /Root " +
                          std::to_string(catalog_id) + " 0 R";
    if (info_id) trailer += " /Info " + std::to_string(info_id) + " 0 R";
    trailer += " /ID [<" + doc_id + "> <" + doc_id + ">] >>\nstartxref\n" + std::to_string(xref) +
               "\n%%EOF\n";
    std::vector<std::uint8_t> out(table_end + trailer.size());
    auto put_at = [&out](std::size_t at, std::string_view text) {
        std::memcpy(out.data() + at, text.data(), text.size());
        return at + text.size();
    };
    auto text_at = [&out](std::size_t at) { return reinterpret_cast<char*>(out.data() + at); };
    auto copy = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            std::size_t at = offsets[i];
            at +=
                std::size_t(std::to_chars(text_at(at), text_at(at) + 24, i + 1).ptr - text_at(at));
            at = put_at(at, kObj);
            at = put_at(at, body_of(i));
            put_at(at, kEndObj);
            if (fixed_entries) entry(text_at(table_at + 20 * i), offsets[i]);
        }
    };
    put_at(0, header);
    put_at(xref, table_head);
    WaitBeside copying{d.settings.beside};  // the shares read `out` and the offsets
    if (d.settings.beside && count > kCopyShareObjects) {
        // Shares of about the same bytes, and not too many objects each.
        std::size_t from = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t end = i + 1 < count ? offsets[i + 1] : xref;
            if (i + 1 < count && end - offsets[from] < kCopyShareBytes &&
                i + 1 - from < kCopyShareObjects)
                continue;
            d.settings.beside->start([&copy, from, to = i + 1] { copy(from, to); });
            from = i + 1;
        }
        d.settings.beside->wait();
    } else {
        copy(0, count);
    }
    if (!fixed_entries) {
        std::size_t at = table_at;
        for (auto off : offsets) at += entry(text_at(at), off);
    }
    put_at(table_end, trailer);
    return out;
}

}  // namespace pdfw
