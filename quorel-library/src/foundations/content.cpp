// The content handle, its header and the operations every element shares.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>

#include "quorel/foundations/content_elements.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/content_run_memory.hpp"
#include "quorel/foundations/messages.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/foundations/repr_depth.hpp"
#include "quorel/utils/cached_hash.hpp"
#include "quorel/utils/hasher128.hpp"
#include "quorel/utils/internal_error.hpp"
#include "quorel/utils/stack_growth.hpp"

namespace quorel {

// Bits 0 to 63 live in the inline word and higher ones in the overflow words. Bit 130, for
// example, gives word (130 - 64) / 64 = 1 and position 66 % 64 = 2 there.
void LifecycleFlags::insert(std::size_t bit) {
    if (bit < 64) {
        inline_word |= uint64_t{1} << bit;
        return;
    }
    std::size_t word = (bit - 64) / 64;
    // Grows only as far as the word being set, so the last overflow word is never zero here. The
    // same set of bits thus ends with the same size in whatever order it was inserted, which the
    // size checks in hashing and comparison count on.
    if (word >= overflow.size()) {
        overflow.reserve(word + 1);
        while (overflow.size() <= word) overflow.push_back(0);
    }
    overflow.mut(word) |= uint64_t{1} << ((bit - 64) % 64);
}

// The count starts at 1 instead of being copied, because the new header has a single owner even
// when the source is shared or uncounted. The cached hash may come along since it depends on the
// fields and not on who holds them.
PackedElementHeader::PackedElementHeader(const PackedElementHeader& other)
    : location_present(other.location_present),
      location(other.location),
      lifecycle(other.lifecycle),
      label(other.label),
      // Another thread may be storing a freshly computed hash right now.
      field_hash(load_cached_hash128(&other.field_hash).to_u128()),
      count(1) {}

// A default handle points at the shared empty sequence, so it has a real header and record, and
// is_empty() is true for it.
Content::Content() : Content(empty_content()) {}

// Demands the sole reference because the store below overwrites the count outright: a count that
// other handles had contributed to would be lost. With no other holder, a relaxed store is enough.
Content&& Content::uncounted() && {
    if (!header_ || !is_unique())
        throw_internal_error("only the sole reference to content can make it uncounted");
    header_->count.store(PackedElementHeader::kUncounted, std::memory_order_relaxed);
    return std::move(*this);
}

// Relaxed order is enough for the increment, since the caller already reaches the allocation
// through an existing reference and nothing is published here. A null handle is left alone.
void Content::retain() {
    if (!header_) return;
    // Shared instances return before the atomic write, so their count stays at the marker value
    // and threads copying them do not contend for it.
    if (header_->count.load(std::memory_order_relaxed) == PackedElementHeader::kUncounted) return;
    int64_t before = header_->count.fetch_add(1, std::memory_order_relaxed);
    // The test is on the value before the addition. At the int64_t maximum the atomic add wraps to
    // the minimum, so the subtraction restores the old count before the overflow is reported.
    if (before < 0 || before == std::numeric_limits<int64_t>::max()) {
        header_->count.fetch_sub(1, std::memory_order_relaxed);
        content_refcount_overflow();
    }
}

namespace {

// Allocations whose last reference went while another drop was running on
// this thread. Each waits in a chain threaded through its own header: the
// location words are dead once the count is 0, so queueing allocates nothing.
struct PendingDrops {
    // The most recently queued allocation, or null when nothing waits.
    PackedElementHeader* head = nullptr;
    // True while an outermost drop is running on this thread; it decides whether drop_last() frees
    // at once or queues.
    bool draining = false;
};
// One chain per thread, so queueing needs no lock.
thread_local PendingDrops pending_drops;

// The record is saved beside the link because the handle that paired it with this header is going
// away, and the later drop call needs it. New entries go in front, so the chain is last in, first
// out.
void queue_drop(PackedElementHeader* header, const ElementRecord* record) noexcept {
    header->location.lo = reinterpret_cast<uintptr_t>(record);
    header->location.hi = reinterpret_cast<uintptr_t>(pending_drops.head);
    pending_drops.head = header;
}

}  // namespace

// Dropping an element releases its fields, and a child's last release would
// drop it in turn: one stack frame per level of the tree. Nested drops are
// queued instead and run here by the outermost one, so a tree of any depth
// is freed in constant stack, before this returns.
void Content::drop_last() noexcept {
    // The handle is cleared before anything is freed, so it never refers to a released header.
    PackedElementHeader* header = std::exchange(header_, nullptr);
    if (pending_drops.draining) {
        queue_drop(header, record_);
        return;
    }
    // Must be set before the first drop, or a child's last release would recurse. For a root with
    // a child and a grandchild, dropping the root queues the child, the first pass of the loop
    // drops the child and queues the grandchild, and the second pass drops that one.
    pending_drops.draining = true;
    record_->drop(header);
    // The head is read afresh on each pass because a drop may queue more. The entry is unlinked
    // first, as its link lies in the header that the drop releases.
    while (PackedElementHeader* next = pending_drops.head) {
        pending_drops.head = reinterpret_cast<PackedElementHeader*>(next->location.hi);
        reinterpret_cast<const ElementRecord*>(next->location.lo)->drop(next);
    }
    // Cleared only once the chain is empty. If it stayed set, later drops on this thread would
    // queue with no loop left to run them.
    pending_drops.draining = false;
}

// Compares addresses and not children: a sequence built separately with no children is not empty
// by this test.
bool Content::is_empty() const noexcept {
    static const PackedElementHeader* shared = empty_content().header();
    return header_ == shared;
}

// Copy on write: a shared allocation is cloned first, so other handles never see the change. The
// header may be a new one afterwards, so use the returned reference and not a pointer taken
// earlier.
PackedElementHeader& Content::make_unique() {
    if (!is_unique()) *this = record_->clone(*this);
    return *header_;
}

// Metadata.

void content_set_location(Content& content, Hash128 location) {
    auto& header = content.make_unique();
    // Presence has its own flag, so any hash value, zero included, can be a location.
    header.location_present = 1;
    header.location = location;
}

// Takes the handle by value: a caller that keeps its own handle sees no change, and one that moves
// its last reference in avoids the clone.
Content content_with_location(Content content, Hash128 location) {
    content_set_location(content, location);
    return content;
}

std::optional<Hash128> content_location(const Content& content) {
    if (!content.header()->location_present) return std::nullopt;
    return content.header()->location;
}

void content_set_label(Content& content, Label label) {
    // Stored as the interned number. Zero means no label to the readers below, so a label needs a
    // nonzero id to be found again.
    content.make_unique().label = label.name.value();
}

Content content_labelled(Content content, Label label) {
    content_set_label(content, label);
    return content;
}

std::optional<Label> content_label(const Content& content) {
    uint64_t id = content.header()->label;
    if (id == 0) return std::nullopt;
    return Label{InternedName::from_value(id)};
}

void content_mark_prepared(Content& content) {
    // Bit 0 marks prepared content. Recipe guards share the same set, so a guard number must be at
    // least 1 to stay apart from this mark.
    content.make_unique().lifecycle.insert(0);
}

bool content_is_prepared(const Content& content) {
    return content.header()->lifecycle.contains(0);
}

Content content_guarded(Content content, std::size_t recipe) {
    content.make_unique().lifecycle.insert(recipe);
    return content;
}

bool content_is_guarded(const Content& content, std::size_t recipe) {
    return content.header()->lifecycle.contains(recipe);
}

// Runs the slots in table order and stops after the first 255, indices 0 to 254.
void content_materialize(Content& content, const StyleChain& styles) {
    const auto& fields = content.element().fields;
    // The slot may replace the allocation, so the table is read from the record.
    for (std::size_t i = 0; i < fields.size() && i < 255; ++i)
        fields[i].materialize(content, styles);
}

// Equality and hashing.

bool content_eq(const Content& a, const Content& b) {
    // Different records mean different element types. Label, location, lifecycle and span are not
    // compared here.
    if (a.record() != b.record()) return false;
    if (a.header() == b.header()) return true;
    // Fields hold content in turn, as deep as a document nests it.
    return with_stack([&] {
        const ElementRecord& record = a.element();
        // An element's own comparison replaces the field-by-field one entirely.
        if (record.eq) return record.eq(a, b);
        for (const auto& field : record.fields)
            if (!field.eq(a, b)) return false;
        return true;
    });
}

// A zero word means not yet computed. Threads that race here compute the same value, so either
// store will do. Code that changes a field must clear the word, or the old hash is returned.
Hash128 content_field_hash(const Content& content) {
    auto* word = &content.header()->field_hash;
    Hash128 cached = load_cached_hash128(word);
    if (!cached.is_zero()) return cached;
    Hash128 computed = with_stack([&] { return content.element().hash(content); });
    store_cached_hash128(word, computed);
    return computed;
}

namespace {

// Covers the header state that the field hash leaves out. The presence flag and the length prefix
// go ahead of the optional parts, so that headers of different shape do not feed the hasher the
// same sequence.
void hash_header(Hasher128& hasher, const Content& content) {
    const PackedElementHeader& header = *content.header();
    hasher.write_address(content.record());
    hasher.write_u64(header.label);
    hasher.write_u64(header.location_present);
    if (header.location_present) hasher.write_hash(header.location);
    hasher.write_u64(header.lifecycle.inline_word);
    hasher.write_length_prefix(header.lifecycle.overflow.size());
    for (uint64_t word : header.lifecycle.overflow) hasher.write_u64(word);
}

}  // namespace

void hash_content(Hasher128& hasher, const Content& content) {
    hash_header(hasher, content);
    hasher.write_hash(content_field_hash(content));
    hasher.write_u64(content.span().bits);
}

// Tests the same inputs that hash_content() writes, so the two must change together. Fields are
// compared through their cached hashes and not walked.
bool hash_content_inputs_equal(const Content& a, const Content& b) {
    if (a.record() != b.record() || a.span().bits != b.span().bits) return false;
    const PackedElementHeader& x = *a.header();
    const PackedElementHeader& y = *b.header();
    if (&x == &y) return true;
    if (x.label != y.label || x.location_present != y.location_present) return false;
    if (x.location_present && x.location != y.location) return false;
    const LifecycleFlags& lx = x.lifecycle;
    const LifecycleFlags& ly = y.lifecycle;
    // Equal sizes are established first, which keeps the index below valid for both lists.
    if (lx.inline_word != ly.inline_word || lx.overflow.size() != ly.overflow.size()) return false;
    for (std::size_t i = 0; i < lx.overflow.size(); ++i)
        if (lx.overflow[i] != ly.overflow[i]) return false;
    return content_field_hash(a) == content_field_hash(b);
}

// Contents that differ only in their fields give the same result, and no field hash is computed.
void hash_content_apart_from_fields(Hasher128& hasher, const Content& content) {
    hash_header(hasher, content);
    hasher.write_u64(content.span().bits);
}

// Repr and debug text.

std::string repr_content(const Content& content, const ReprHooks& hooks) {
    // Nested calls each make their own guard; past the limit the elided text stands in for the
    // element, which bounds the recursion.
    ReprDepth depth;
    if (depth.too_deep()) return kReprElided;
    const ElementRecord& record = content.element();
    if (record.repr) return record.repr(content, hooks);
    std::vector<std::string> items;
    for (const auto& field : record.fields) {
        auto value = field.get(content);
        // Fields without a value are left out of the text.
        if (!value) continue;
        items.push_back(std::string(field.name) + ": " + hooks.value(*value));
    }
    return std::string(record.name) + hooks.list(items, false);
}

void debug_content(const Content& content, std::string& out) {
    content.element().debug(content, out);
}

// Field access.

bool content_has_field(const Content& content, std::string_view name) {
    // The label lives in the header and not in the field table, so it is answered before the name
    // lookup.
    if (name == "label") return content.header()->label != 0;
    const ElementRecord& record = content.element();
    auto id = record.field_id_by_name(name);
    if (!id || *id >= record.fields.size()) return false;
    return record.fields[*id].has(content);
}

MessageResult<Value> content_get_by_name(const Content& content, std::string_view name,
                                         std::optional<Value> fallback) {
    const ElementRecord& record = content.element();
    // The fallback wins over either error. It is moved out, so this may run only once per call;
    // every use returns straight away.
    auto fail = [&](MissingField why) -> MessageResult<Value> {
        if (fallback) return std::move(*fallback);
        return std::unexpected(
            missing_field_no_default(record.name, repr_string(name).view(), why));
    };
    if (name == "label") {
        if (auto label = content_label(content)) return Value(*label);
        return fail(MissingField::no_such_field);
    }
    auto id = record.field_id_by_name(name);
    if (!id || *id >= record.fields.size()) return fail(MissingField::no_such_field);
    if (auto value = record.fields[*id].get(content)) return std::move(*value);
    return fail(MissingField::not_available);
}

// Same lookup as content_get_by_name() but with no fallback. An unknown name and a known field
// without a value are reported as different reasons.
MessageResult<Value> content_field_by_name(const Content& content, std::string_view name) {
    const ElementRecord& record = content.element();
    if (name == "label") {
        if (auto label = content_label(content)) return Value(*label);
        return std::unexpected(missing_field_message(record.name, repr_string(name).view(),
                                                     MissingField::no_such_field));
    }
    auto id = record.field_id_by_name(name);
    if (!id || *id >= record.fields.size())
        return std::unexpected(missing_field_message(record.name, repr_string(name).view(),
                                                     MissingField::no_such_field));
    if (auto value = record.fields[*id].get(content)) return std::move(*value);
    return std::unexpected(
        missing_field_message(record.name, repr_string(name).view(), MissingField::not_available));
}

// Lists only fields that have a value, in table order, with the label last.
ContentFieldList content_fields(const Content& content) {
    ContentFieldList out;
    for (const auto& field : content.element().fields) {
        if (auto value = field.get(content)) out.emplace_back(field.name, std::move(*value));
    }
    if (auto label = content_label(content)) out.emplace_back("label", Value(*label));
    return out;
}

// The element name comes first under "func", so two set fields and a label make four entries.
ContentFieldList content_serialized_fields(const Content& content) {
    ContentFieldList out;
    out.emplace_back("func", Value(SharedString(content.element().name)));
    for (auto& entry : content_fields(content)) out.push_back(std::move(entry));
    return out;
}

MessageResult<void> serialize_content(const Content& content, DataMapWriter& writer) {
    // Collected up front because the writer needs the entry count before the first entry.
    ContentFieldList entries = content_serialized_fields(content);
    QTRY(writer.begin_map(entries.size()));
    for (const auto& [key, value] : entries) QTRY(writer.write_entry(key, value));
    return writer.end_map();
}

Function content_func(const Content& content) {
    return Function{FunctionRepr(std::in_place_index<1>, content.record()), NodeSpan::detached()};
}

}  // namespace quorel
