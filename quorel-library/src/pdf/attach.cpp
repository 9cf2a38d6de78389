// The `attach` element: its record, field types and constructor.
#include "quorel/pdf/attach.hpp"

#include <array>
#include <string>
#include <utility>

#include "quorel/diag/file_error.hpp"
#include "quorel/foundations/args.hpp"
#include "quorel/foundations/cast.hpp"
#include "quorel/foundations/castable.hpp"
#include "quorel/foundations/element_define.hpp"
#include "quorel/foundations/hash.hpp"
#include "quorel/foundations/pass_context.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/syntax/project_path.hpp"
#include "quorel/text/raw/field_ops.hpp"
#include "quorel/utils/internal_error.hpp"

namespace quorel {

using pdf::AttachData;
using pdf::AttachedFileRelationship;
using pdf::AttachElem;
using pdf::AttachPath;

namespace {

// The order must match the numeric values of AttachedFileRelationship and the order of
// kRelationshipDebug, since both arrays are indexed by the enum.
constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kRelationships = {{
    {"source", "The PDF document was created from the source file."},
    {"data", "The file was used to derive a visual presentation in the PDF."},
    {"alternative", "An alternative representation of the document."},
    {"supplement", "Additional resources for the document."},
}};
constexpr std::string_view kRelationshipDebug[] = {"Source", "Data", "Alternative", "Supplement"};

AcceptedInput relationship_input() {
    AcceptedInput out = AcceptedInput::empty_union();
    for (const auto& [name, docs] : kRelationships)
        out = union_of_accepted_inputs(std::move(out), AcceptedInput::of_string(name, docs));
    // None is added last because cast_relationship takes it too, and errors should list it.
    return union_of_accepted_inputs(std::move(out), AcceptedInput::of_type(NativeTypeId::none));
}

// There are two levels of absence: none succeeds with an empty optional, while an unknown string
// or another type gives an error. "data" matches at index 1 and becomes the relationship with
// value 1.
HintedMessageResult<std::optional<AttachedFileRelationship>> cast_relationship(const Value& value) {
    if (value.is<NoneValue>()) return std::optional<AttachedFileRelationship>();
    if (const auto* text = value.get_if<SharedString>()) {
        for (std::size_t i = 0; i < kRelationships.size(); ++i)
            if (text->view() == kRelationships[i].first)
                return std::optional<AttachedFileRelationship>(
                    static_cast<AttachedFileRelationship>(i));
    }
    return std::unexpected(describe_cast_error(relationship_input(), value));
}

}  // namespace

// The path reads back as written; both strings take part in hashing and
// equality, so that two paths naming one file under different spellings
// stay distinct elements.
template <>
struct FieldOps<AttachPath> {
    static Value into(const AttachPath& v) { return Value(v.source); }
    static std::span<const NativeTypeId> accepts() {
        static constexpr NativeTypeId ids[] = {NativeTypeId::str};
        return ids;
    }
    // Covers the same two strings as eq, so that equal paths hash alike.
    static void hash(Hasher128& h, const AttachPath& v) {
        h.write_str(v.source.view());
        h.write_str(v.name.view());
    }
    static bool eq(const AttachPath& a, const AttachPath& b) {
        return a.source.view() == b.source.view() && a.name.view() == b.name.view();
    }
    static void debug(std::string& out, const AttachPath& v) {
        out += "Derived { source: " + repr_string(v.source.view()).str() +
               ", derived: " + repr_string(v.name.view()).str() + " }";
    }
};

template <>
struct FieldOps<AttachData> {
    static Value into(const AttachData& v) { return Value(v.bytes); }
    static std::span<const NativeTypeId> accepts() {
        static constexpr NativeTypeId ids[] = {NativeTypeId::bytes};
        return ids;
    }
    // Feeds in a digest of the bytes instead of the bytes themselves, while eq compares the
    // contents.
    static void hash(Hasher128& h, const AttachData& v) {
        h.write_hash(hash_bytes_cached(v.bytes));
    }
    static bool eq(const AttachData& a, const AttachData& b) {
        return bytes_equal(a.bytes, b.bytes);
    }
    static void debug(std::string& out, const AttachData& v) {
        // Prints the length and not the contents: three bytes read as "Bytes(3)".
        out += "Bytes(" + std::to_string(bytes_data(v.bytes).size()) + ")";
    }
};

template <>
struct FieldOps<std::optional<AttachedFileRelationship>> {
    using T = std::optional<AttachedFileRelationship>;
    static Value into(const T& v) {
        if (!v) return Value(NoneValue{});
        // The index is not masked or checked, so the enum must hold one of the four listed values.
        return Value(SharedString(kRelationships[static_cast<std::size_t>(*v)].first));
    }
    static HintedMessageResult<T> cast(const Value& v) { return cast_relationship(v); }
    static MessageResult<T> from(const Value& v) {
        auto result = cast_relationship(v);
        // MessageResult carries a single message, so the first one is passed on without its hints.
        if (!result) return std::unexpected(result.error()[0]);
        return *result;
    }
    static std::span<const NativeTypeId> accepts() {
        static constexpr NativeTypeId ids[] = {NativeTypeId::str, NativeTypeId::none};
        return ids;
    }
    // Shifting by one keeps 0 free for the empty case: the relationship with value 0 hashes as 1,
    // and the one with value 3 as 4.
    static void hash(Hasher128& h, const T& v) { h.write_u8(v ? 1 + static_cast<uint8_t>(*v) : 0); }
    static bool eq(const T& a, const T& b) { return a == b; }
    static void debug(std::string& out, const T& v) {
        if (!v) {
            out += "None";
            return;
        }
        out += "Some(";
        out += kRelationshipDebug[static_cast<std::size_t>(*v)];
        out += ")";
    }
};

}  // namespace quorel

namespace quorel::pdf {

QUOREL_DEFINE_ELEMENT(AttachElem)

namespace {

// Lets construct look for an optional bytes argument by type. cast_from_value dereferences the
// get_if result, so can_cast must have accepted the value first.
struct BytesArg {
    using Output = Bytes;
    static bool can_cast(const Value& value) { return value.is<Bytes>(); }
    static HintedMessageResult<Bytes> cast_from_value(Value value) {
        return std::move(*value.get_if<Bytes>());
    }
};

// can_cast turns nothing away; refusing is left to cast_relationship, whose error names the
// accepted values.
struct RelationshipArg {
    using Output = std::optional<AttachedFileRelationship>;
    static bool can_cast(const Value&) { return true; }
    static HintedMessageResult<Output> cast_from_value(Value value) {
        return cast_relationship(value);
    }
};

// Looks at the element's own field and not at any style chain, and gives the fallback when the
// field was never set.
template <class T>
T own_or(const Settable<T>& field, T fallback) {
    return field.is_set() ? field.get() : std::move(fallback);
}

}  // namespace

// Builds the element from a path, optional bytes and three optional named arguments. Given bytes
// are used as they are; otherwise the file is read through the host. Failures to resolve or read
// are reported at the path argument's span.
DiagResult<Content> AttachElem::construct(PassContext& engine, Arguments& args) {
    auto path = QTRY(expect_positional<Spanned<Castable<SharedString>>>(args, "path"));
    // The path is resolved even when the bytes are given: it names the file.
    auto file = path.span.resolve_path(path.value.view());
    if (!file) return error_at_span(path.span, std::move(file).error());
    // The stored name comes from the resolved path, without its root and with forward slashes, so
    // a rootless path data\x.csv is stored as data/x.csv.
    std::string name(file->path().as_rootless());
    for (char& c : name)
        if (c == '\\') c = '/';

    std::optional<Bytes> data = QTRY(find_positional<BytesArg>(args));
    if (!data) {
        // A host is needed on this branch alone; with explicit bytes this function does not read
        // through it.
        if (!engine.host) throw_internal_error("attach: reading a file without a compile host");
        auto read = engine.host->file(*file);
        if (!read) return error_at_span(path.span, file_error_message(std::move(read).error()));
        data = std::move(*read);
    }

    AttachElem e;
    // Keeps the spelling the user wrote beside the derived name, since FieldOps gives back the
    // former.
    e.path = AttachPath{path.value, SharedString(name)};
    e.data = AttachData{std::move(*data)};
    // The outer optional tells whether the argument was given, the inner one whether it was none.
    // An explicit none therefore sets the field to empty, while leaving the argument out keeps it
    // unset; the same holds for the two arguments below.
    if (auto relationship = QTRY(take_named<RelationshipArg>(args, "relationship")))
        e.relationship.set(*relationship);
    if (auto mime = QTRY(take_named<Castable<std::optional<SharedString>>>(args, "mime-type")))
        e.mime_type.set(std::move(*mime));
    if (auto description =
            QTRY(take_named<Castable<std::optional<SharedString>>>(args, "description")))
        e.description.set(std::move(*description));
    return make_content(std::move(e));
}

const void* AttachElem::capability(CapabilityId id) {
    return locatable_capability(id);
}

// An unset relationship and an explicit none both come back as an empty optional, as with the two
// accessors below.
std::optional<AttachedFileRelationship> attach_relationship(const AttachElem& elem) {
    return own_or(elem.relationship, std::optional<AttachedFileRelationship>());
}
std::optional<SharedString> attach_mime_type(const AttachElem& elem) {
    return own_or(elem.mime_type, std::optional<SharedString>());
}
std::optional<SharedString> attach_description(const AttachElem& elem) {
    return own_or(elem.description, std::optional<SharedString>());
}

}  // namespace quorel::pdf
