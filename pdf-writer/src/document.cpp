#include "pdfw/document.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "finish.hpp"
#include "identifier.hpp"
#include "quorel/utils/hasher128.hpp"
#include "quorel/utils/stage_clock.hpp"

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

// Frees what `value` holds: an empty string or vector assigned keeps the
// room it had.
template <class T>
void drop(T& value) {
    T().swap(value);
}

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
                                                         DeflatedPages& kept, Raw raw,
                                                         DeflatedPages::Digest* named = nullptr) {
    h.write_bool(profile.ascii);  // the one setting the stream's object depends on
    const quorel::Hash128 digest = h.finish128();
    const DeflatedPages::Digest name{digest.lo, digest.hi};
    if (named) *named = name;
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
    const std::vector<detail::Splice>& splices, const detail::Profile& profile, DeflatedPages& kept,
    DeflatedPages::Digest* named) {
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
    return kept_stream(
        h, profile, kept, [&] { return spliced_content(own, recorded, splices); }, named);
}

// The stream of a page whose bytes are a replay kept whole (`replay`), by
// the name a page with the same bytes gave it; null where none is known yet
// or the stream is no longer kept.
std::shared_ptr<const DeflatedPages::Stream> stream_of_replay(const detail::KeptReplay& replay,
                                                              DeflatedPages& kept) {
    std::optional<DeflatedPages::Digest> name;
    {
        std::lock_guard hold(replay.name_lock);
        name = replay.stream_name;
    }
    return name ? kept.find(*name) : nullptr;
}

// Names the stream of `replay`'s bytes for the pages that take them.
void name_replay(const detail::KeptReplay& replay, const DeflatedPages::Digest& name) {
    std::lock_guard hold(replay.name_lock);
    replay.stream_name = name;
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
    // Spliced only where the content is deflated (see the replay).
    std::shared_ptr<const detail::Recorded> spliced = std::move(s_->spliced);
    // A page that is a replay kept whole, nothing written after it: its
    // stream is the one its bytes were named by.
    std::shared_ptr<const detail::KeptReplay> replay = std::move(s_->replay);
    if (replay &&
        !(kept && spliced && spliced->digested && ss.content.size() == replay->own.size() &&
          s_->splices.size() == replay->splices.size()))
        replay.reset();
    std::shared_ptr<const DeflatedPages::Stream> found =
        replay ? stream_of_replay(*replay, *kept) : nullptr;
    auto stream_of = [kept, profile = s_->doc->profile](std::string_view raw,
                                                        const detail::Recorded* recorded,
                                                        const std::vector<detail::Splice>& splices,
                                                        const detail::KeptReplay* replay) {
        if (!recorded) return stream_of_content(raw, profile, kept);
        // Named by the recording's digest only where it was made.
        if (kept && recorded->digested) {
            DeflatedPages::Digest name{};
            auto stream = stream_of_spliced(raw, *recorded, splices, profile, *kept, &name);
            if (replay) name_replay(*replay, name);
            return stream;
        }
        return stream_of_content(spliced_content(raw, *recorded, splices), profile, kept);
    };
    if (found) {
        rec.stream = std::move(found);
        ss.content = std::string();
    } else if (s_->doc->profile.compress && s_->doc->settings.beside) {
        // Deflated beside while the next pages are drawn.
        auto pending = std::make_shared<detail::PendingContent>();
        pending->raw = std::move(ss.content);
        ss.content = std::string();
        pending->spliced = std::move(spliced);
        pending->splices = std::move(s_->splices);
        rec.pending = pending;
        s_->doc->settings.beside->start([pending, stream_of, replay = std::move(replay)] {
            quorel::StageScope stage("deflate page");
            pending->stream =
                stream_of(pending->raw, pending->spliced.get(), pending->splices, replay.get());
            drop(pending->raw);  // assigned an empty one, it kept every page's room to the end
            pending->spliced.reset();
            drop(pending->splices);
        });
    } else if (s_->doc->profile.compress) {
        rec.stream = stream_of(ss.content, spliced.get(), s_->splices, replay.get());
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
    s_->numbering.reset();
}
void Document::set_structure_tree(StructurePool tree) {
    s_->tree = std::move(tree);
    s_->numbering.reset();
}
void Document::set_structure_tree(StructurePool tree,
                                  std::shared_ptr<const StructureNumbering> numbering) {
    s_->tree = std::move(tree);
    s_->numbering = std::move(numbering);
}

// Finishing ---------------------------------------------------------------------

std::expected<std::vector<std::uint8_t>, Error> Document::finish() && {
    auto& d = *s_;
    const auto& prof = d.profile;
    finishing::Run run(d);
    run.fin.pages_id = d.alloc();
    run.catalog_id = d.alloc();
    run.step.emplace("pdf: finish tree");

    // Structure tree first: it decides the parents of marked content and annotations.
    finishing::start_keeping(run);
    finishing::write_structure_tree(run);
    finishing::start_annotations(run);
    if (prof.accessible && !run.tree_written)
        d.validation.add({ValidationKind::MissingTags, std::nullopt, {}, {}, 0, {}});

    // The page tree, the fonts and the images are written while the
    // elements, annotations and last pages' content are written beside.
    finishing::write_pages_and_fonts(run);
    finishing::write_annotations(run);
    finishing::take_elements(run);
    finishing::take_pages_and_fonts(run);
    run.step.emplace("pdf: finish rest");

    finishing::write_catalog(run);
    finishing::write_metadata(run);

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

    // Only a finish without errors keeps its elements for the next one, and
    // texts of which little is still used are not carried on: the next
    // document then writes its elements anew, into texts of its own.
    if (run.keep_elements && run.elements) {
        const KeptStructure::Elements& e = *run.elements;
        if (e.stored_bytes <= 2 * e.used_bytes + (std::size_t(1) << 20))
            d.settings.kept_structure->keep(run.elements);
        else
            d.settings.kept_structure->keep(nullptr);
    }

    if (d.settings.before_file) {
        // Only the objects' bodies go into the file: the structure, the
        // pages' and fonts' records and the numbering they were written from
        // go first, and the caller may hand their memory back before the
        // file's bytes take their place.
        d.tree.reset();
        drop(d.pages);
        drop(d.mcs);
        drop(d.annots);
        drop(d.fonts);
        drop(run.numbering.shares);
        drop(run.elem_ids);
        drop(run.fin.parent_of_mcid);
        drop(run.fin.ids);
        d.settings.before_file();
    }

    return finishing::write_file(run);
}

}  // namespace pdfw
