// The structure elements' objects, written in shares beside the rest of the
// finish.

#include <algorithm>
#include <variant>

#include "finish.hpp"
#include "identifier.hpp"

namespace pdfw::finishing {

// Appends the value's text to `s`.
void ElemWriter::attr_value(std::string& s, const AttrValue& v, std::uint32_t page_hint) {
    // The branch is chosen at compile time from the type held. There is no final else: a type
    // added to the variant but not to this chain would compile and write nothing.
    std::visit(
        [&](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            // Components go from 0 to 255 in the value and from 0 to 1 in the file, so 51 becomes
            // 0.2. The space after the third one is overwritten by the closing bracket.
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
                s += repeated(real_texts, v, [&](std::string& out, double w) { syn.real(out, w); });
            };
            if constexpr (std::is_same_v<T, std::string>)
                syn.text(s, x);
            else if constexpr (std::is_same_v<T, NameValue>)
                syn.name(s, x.name);
            else if constexpr (std::is_same_v<T, double>)
                real(x);
            else if constexpr (std::is_same_v<T, std::vector<double>>) {
                // A list keeps the space behind its last value, which PDF reads as plain white
                // space: 1 and 2 give "[1 2 ]".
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
                    // The strings of a list go out as bytes, the way `attributes` writes an /ID,
                    // so that a table cell's Headers match the identifiers they name.
                    syn.bytes(s, n);
                    s += ' ';
                }
                s += "]";
            } else if constexpr (std::is_same_v<T, BBoxValue>) {
                // A box with a page number out of range is placed on the page of the element's
                // first marked content. If that number is out of range too, the height is taken as
                // 0.
                std::uint32_t page = x.page < d.pages.size() ? x.page : page_hint;
                float h = page < d.pages.size() ? d.pages[page].settings.size.height : 0;
                syn.rect(s, x.rect.left, h - x.rect.bottom, x.rect.right, h - x.rect.top);
            }
        },
        v);
}

// The element's own entries and its owned attributes. Kept out of elem,
// which recurses, so that these slots are not on the stack once per level.
void ElemWriter::attributes(std::string& s, std::span<const Attribute> attrs,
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
    // The numbers passed to `own` in the switch are positions in these lists, such as 2 for
    // RowSpan here. Inserting a key means renumbering the calls behind it.
    static constexpr const char* table_keys[] = {"ColSpan", "Headers", "RowSpan", "Scope",
                                                 "Summary"};
    Slot layout[std::size(layout_keys)], list[std::size(list_keys)], table[std::size(table_keys)];
    bool any_layout = false, any_list = false, any_table = false;
    // The values are collected in one string and the slots hold offsets into it, which stay right
    // when the string moves as it grows.
    values_.clear();
    const std::uint32_t page_hint = first_page.value_or(0);
    // Writes a value at the end of `values_` and points the key's slot at it. If a key's first
    // text takes bytes 0 to 4 and a second one 4 to 7, the slot ends as 4 to 7 and the first text
    // is never copied out.
    auto own = [&](Slot* slots, std::size_t at, bool& any, const AttrValue& value) {
        const auto from = std::uint32_t(values_.size());
        attr_value(values_, value, page_hint);
        slots[at] = {from, std::uint32_t(values_.size()), true};
        any = true;
    };
    for (const auto& a : attrs) {
        // Entries of the element itself go straight into `s` in the order they come; only the
        // owned ones need slots, because they are grouped and sorted.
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
                // An unknown identifier is reported at the element's location, and the value is
                // written all the same. This check depends on the identifiers of the whole
                // document, which is why `signature` refuses elements with this attribute.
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
    // Without an owned attribute there is no /A entry at all.
    if (any_layout || any_list || any_table) {
        s += " /A [";
        bool first = true;
        // Appends one owner's dictionary, or nothing if it has no value. `first` puts a space
        // between dictionaries and none before the first one, also when Layout is missing and List
        // or Table leads.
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

namespace {

void put_raw_colour(std::string& out, const Color& c) {
    out.append(reinterpret_cast<const char*>(c.c.data()), 3);  // what the object shows
}

}  // namespace

// Packs what `write` would put into this element's object, and returns false when that cannot be
// told from the element alone. The walk over the kids has to skip the same entries and find the
// same first page as the one in `write`; a change to one belongs in the other as well.
bool ElemWriter::signature(const StructurePool& pool, const ElemJob& job, std::string& out) const {
    const StructEntry& t = job.at ? pool.entries[*job.at] : wrapper_entry();
    out.clear();
    put_raw(out, std::uint8_t(t.kind));
    put_raw(out, t.heading_level);
    // Numbers in jobs and in `id_of` are relative; adding `base` gives the object number as it
    // stands in the file.
    put_raw(out, job.parent + base);
    // The kids as the object names them, and the page of the first marked
    // content (which also places a bounding box without a page of its own).
    std::optional<std::uint32_t> first_page;
    // next_entry steps over a child's whole subtree, so the loop meets direct children only.
    for (std::size_t i = job.first; i < job.last; i = next_entry(pool, i)) {
        const StructEntry& c = pool.entries[i];
        if (c.type == StructEntry::Type::Element) {
            // The letter tells the kinds of kids apart, so that an element and an annotation with
            // the same number do not give the same bytes.
            put_raw(out, 'E');
            put_raw(out, id_of[i] + base);
        } else if (c.type == StructEntry::Type::MarkedContent) {
            // Marked content without a record, or whose page is UINT32_MAX, is not named in the
            // object, so it must leave no trace here either.
            if (c.leaf >= d.mcs.size() || d.mcs[c.leaf].page == UINT32_MAX) continue;
            auto [page, mcid] = d.mcs[c.leaf];
            if (!first_page) first_page = page;
            put_raw(out, 'M');
            put_raw(out, d.pages[page].page_id);
            put_raw(out, mcid);
        } else {
            if (c.leaf >= d.annots.size()) continue;
            const auto& rec = d.annots[c.leaf];
            put_raw(out, 'A');
            put_raw(out, rec.id);
            put_raw(out, d.pages[rec.page].page_id);
        }
    }
    // The kids carry no count, as some are skipped; this mark ends them before the attributes
    // begin.
    put_raw(out, '/');
    put_raw(out, first_page ? d.pages[*first_page].page_id : 0u);
    const std::uint32_t page_hint = first_page.value_or(0);
    for (const Attribute& a : pool.attributes_of(t)) {
        // Whether such an element is written without an error depends on `ids`, which the
        // signature does not hold. The caller therefore neither takes nor keeps it.
        if (a.name == AttrName::Headers) return false;
        put_raw(out, std::uint8_t(a.name));
        // The type held is part of the signature, since the same characters are written
        // differently as a text string and as a name.
        put_raw(out, std::uint8_t(a.value.index()));
        std::visit(
            [&](const auto& x) {
                using T = std::decay_t<decltype(x)>;
                if constexpr (std::is_same_v<T, std::string>) {
                    put_raw_text(out, x);
                } else if constexpr (std::is_same_v<T, NameValue>) {
                    put_raw_text(out, x.name);
                } else if constexpr (std::is_same_v<T, double>) {
                    put_raw(out, x);
                } else if constexpr (std::is_same_v<T, std::vector<double>>) {
                    put_raw(out, std::uint64_t(x.size()));
                    for (double v : x) put_raw(out, v);
                } else if constexpr (std::is_same_v<T, Color>) {
                    put_raw_colour(out, x);
                } else if constexpr (std::is_same_v<T, std::vector<Color>>) {
                    put_raw(out, std::uint64_t(x.size()));
                    for (const Color& c : x) put_raw_colour(out, c);
                } else if constexpr (std::is_same_v<T, std::vector<NameValue>>) {
                    put_raw(out, std::uint64_t(x.size()));
                    for (const NameValue& n : x) put_raw_text(out, n.name);
                } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
                    put_raw(out, std::uint64_t(x.size()));
                    for (const std::string& n : x) put_raw_text(out, n);
                } else if constexpr (std::is_same_v<T, BBoxValue>) {
                    // The page is resolved as in attr_value, and its height goes in rather than
                    // its number. A box that moves to another page of equal height therefore keeps
                    // its signature as far as the box is concerned.
                    const std::uint32_t page = x.page < d.pages.size() ? x.page : page_hint;
                    const float h = page < d.pages.size() ? d.pages[page].settings.size.height : 0;
                    put_raw(out, x.rect.left);
                    put_raw(out, x.rect.top);
                    put_raw(out, x.rect.right);
                    put_raw(out, x.rect.bottom);
                    put_raw(out, h);
                }
            },
            a.value);
    }
    return true;
}

// The element of `job`: `[first, last)` are the entries of its direct
// children and their subtrees; the document element's loose leaves come
// wrapped, one each, in a NonStruct element of no entry of its own.
void ElemWriter::write(const StructurePool& pool, const ElemJob& job) {
    // Collects offsets into the shared texts; `place` turns them into the slot's body and
    // signature later.
    Placed out;
    const std::uint32_t id = job.id + base;
    out.id = id;
    if (keeping || kept) {
        const bool keepable = signature(pool, job, signature_);
        if (keepable && kept) {
            const KeptStructure::Elements::Slot* slot = kept->find(id);
            if (slot && slot->signature == std::string_view(signature_)) {
                // The earlier slot is copied with its body, signature and digest. Nothing is added
                // to `bodies` or `placed`, so its bytes are counted here and not in `place`.
                elements.slots[id] = *slot;
                ++reused;
                used_bytes += slot->body.size() + slot->signature.size();
                return;
            }
        }
        if (keepable && keeping) {
            // The offset is read before the signature is appended, so it marks the signature's
            // beginning.
            out.signature_from = signatures->size();
            out.signature_length = signature_.size();
            *signatures += signature_;
        }
    }
    const StructEntry& t = job.at ? pool.entries[*job.at] : wrapper_entry();
    const bool pdf20 = d.profile.version == PdfVersion::Pdf20;
    const std::string type = structure_type(t.kind, t.heading_level, pdf20);
    // Every element is written once and a long document has thousands, so
    // its text is appended in place, in one string: the page of its first
    // marked content is looked up before the children are written.
    std::optional<std::uint32_t> first_page;
    // Used for the reservation only. It includes leaves that are skipped below, so the estimate
    // may be too high; three children reserve 96 + 44 * 3 = 228 bytes.
    std::size_t nchildren = 0;
    for (std::size_t i = job.first; i < job.last; i = next_entry(pool, i)) {
        ++nchildren;
        const StructEntry& c = pool.entries[i];
        // /Pg comes before /K in the text, so the first page must be known before the kids are
        // written.
        if (!first_page && c.type == StructEntry::Type::MarkedContent && c.leaf < d.mcs.size() &&
            d.mcs[c.leaf].page != UINT32_MAX)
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
    head.ref(job.parent + base);
    if (first_page) {
        head.lit(" /Pg ");
        head.ref(d.pages[*first_page].page_id);
    }
    head.lit(" /K [");
    put(s, head.view());
    // The position just behind " /K [", those five characters being what is cut off again if no
    // kid follows: at 60, the text goes back to 55.
    const std::size_t kids_at = s.size();
    std::size_t nkids = 0;
    for (std::size_t i = job.first; i < job.last; i = next_entry(pool, i)) {
        const StructEntry& c = pool.entries[i];
        // Each kid is formatted in a small buffer and appended once.
        Piece kid;
        // The separator goes into the kid's own buffer. A leaf skipped below by `continue` drops
        // the buffer before it is appended, so it leaves no stray space and does not raise
        // `nkids`.
        if (nkids) kid.lit(" ");
        if (c.type == StructEntry::Type::Element) {
            kid.ref(id_of[i] + base);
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
            // The annotation must have its number before this runs. Its body may still be
            // unwritten, as only the number is needed.
            kid.ref(rec.id);
            kid.lit(" /Pg ");
            kid.ref(d.pages[rec.page].page_id);
            kid.lit(" >>");
        }
        ++nkids;
        put(s, kid.view());
    }
    // Given the kids actually written, not `nchildren`, which may be higher.
    syn.array_size(nkids);
    if (nkids)
        s += ']';
    else
        s.resize(kids_at - 5);  // no kids: no " /K ["
    // Most elements have none: their slots need not be set up.
    if (t.attribute_count) attributes(s, pool.attributes_of(t), t.location_or_none(), first_page);
    put(s, " >>");
    // Taken before the text is appended, so that it marks where this element begins in the shared
    // string.
    out.from = bodies->size();
    out.length = s.size();
    *bodies += s;
    // The slot is made now for its digest, while the text is at hand; its body and signature stay
    // unset until `place`, because `bodies` can still move as it grows.
    KeptStructure::Elements::Slot& slot = elements.slots[id];
    slot.digested = detail::single_piece_digest(s, slot.digest);
    placed.push_back(out);
    ++written;
}

// Gives the newly written slots their body and signature. It belongs after the last `write` of
// this writer, when both strings have stopped growing, and before a slot's body is read.
void ElemWriter::place() {
    const std::string_view texts = *bodies, signed_ = *signatures;
    for (const Placed& p : placed) {
        KeptStructure::Elements::Slot& slot = elements.slots[p.id];
        slot.body = texts.substr(p.from, p.length);
        slot.signature = signed_.substr(p.signature_from, p.signature_length);
        // Counts the new elements only; those taken were counted in `write`.
        used_bytes += p.length + p.signature_length;
    }
    // Frees the list's memory, and leaves nothing to be counted twice if `place` is called again.
    std::vector<Placed>().swap(placed);
}

}  // namespace pdfw::finishing
