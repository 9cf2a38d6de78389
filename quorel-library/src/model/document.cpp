// The `document` element, its set-rule casts, and the document settings'
// way into the document's metadata.
#include "quorel/model/document_element.hpp"

#include <string>

#include "quorel/foundations/array_ops.hpp"
#include "quorel/foundations/element_define.hpp"
#include "quorel/foundations/style_chain.hpp"
#include "quorel/foundations/value.hpp"
#include "quorel/model/document_metadata.hpp"
#include "quorel/visualize/shape_args.hpp"
#include "quorel/visualize/shape_field_types.hpp"

namespace quorel {

// A lone string or symbol becomes a list of one. In an array each item is cast by itself and the
// first failure ends the cast, so no partial list is returned. An empty array gives an empty list.
HintedMessageResult<StringList> cast_string_list(Value value) {
    StringList list;
    if (value.is<SharedString>() || value.is<Symbol>()) {
        list.items.push_back(QTRY(Castable<SharedString>::cast_from_value(std::move(value))));
        return list;
    }
    const Array* array = value.get_if<Array>();
    if (!array)
        return std::unexpected(
            describe_cast_error(accepted_types({NativeTypeId::str, NativeTypeId::array}), value));
    list.items = SharedVector<SharedString>::with_capacity(array->items().size());
    for (const Value& item : array->items())
        list.items.push_back(QTRY(Castable<SharedString>::cast_from_value(item)));
    return list;
}

// Keeps three states apart: auto, an explicit none, and a date. The outer layer tells auto from a
// user's choice, the inner one tells none from a date.
HintedMessageResult<Smart<std::optional<Datetime>>> cast_smart_optional_datetime(Value value) {
    using Date = Smart<std::optional<Datetime>>;
    if (value.is<AutoValue>()) return Date::automatic();
    if (value.is<NoneValue>()) return Date::of(std::nullopt);
    if (const Datetime* datetime = value.get_if<Datetime>()) return Date::of(*datetime);
    return std::unexpected(describe_cast_error(
        accepted_types({NativeTypeId::datetime, NativeTypeId::none, NativeTypeId::auto_}), value));
}

template <>
struct FieldOps<StringList> {
    // Gives an array in every case, so an author set as the single string "Ann" reads back as an
    // array of one.
    static Value into(const StringList& v) {
        auto items = SharedVector<Value>::with_capacity(v.items.size());
        for (const SharedString& item : v.items) items.push_back(Value(item));
        return Value(Array::from_items(std::move(items)));
    }
    static HintedMessageResult<StringList> cast(const Value& v) { return cast_string_list(v); }
    // Only the first entry of the cast's error list survives here; the list must not be empty.
    static MessageResult<StringList> from(const Value& v) {
        auto list = cast_string_list(v);
        if (!list) return std::unexpected(list.error()[0]);
        return std::move(*list);
    }
    static std::span<const NativeTypeId> accepts() {
        static constexpr NativeTypeId ids[] = {NativeTypeId::str, NativeTypeId::array};
        return ids;
    }
    // The count goes first, so lists of different length already differ in the first thing
    // written.
    static void hash(Hasher128& h, const StringList& v) {
        h.write_length_prefix(v.items.size());
        for (const SharedString& item : v.items) h.write_str(item.view());
    }
    // The sizes are compared first, which also keeps the index within `b` in the loop. Order
    // matters: the same authors in another order are not equal.
    static bool eq(const StringList& a, const StringList& b) {
        if (a.items.size() != b.items.size()) return false;
        for (std::size_t i = 0; i < a.items.size(); ++i)
            if (a.items[i].view() != b.items[i].view()) return false;
        return true;
    }
    static void debug(std::string& out, const StringList& v) {
        out += '[';
        for (std::size_t i = 0; i < v.items.size(); ++i) {
            if (i) out += ", ";
            out += '"';
            out += v.items[i].view();
            out += '"';
        }
        out += ']';
    }
};

template <>
struct FieldOps<Smart<std::optional<Datetime>>> {
    using Date = Smart<std::optional<Datetime>>;
    // Auto must be ruled out first, because the next line reads through the outer optional, which
    // is empty for auto.
    static Value into(const Date& v) {
        if (v.is_auto()) return Value(AutoValue{});
        if (!*v.custom) return Value(NoneValue{});
        return Value(**v.custom);
    }
    static HintedMessageResult<Date> cast(const Value& v) {
        return cast_smart_optional_datetime(v);
    }
    static MessageResult<Date> from(const Value& v) {
        auto date = cast_smart_optional_datetime(v);
        if (!date) return std::unexpected(date.error()[0]);
        return std::move(*date);
    }
    static std::span<const NativeTypeId> accepts() {
        static constexpr NativeTypeId ids[] = {NativeTypeId::datetime, NativeTypeId::none,
                                               NativeTypeId::auto_};
        return ids;
    }
    static void hash(Hasher128& h, const Date& v) {
        // The tag is 0 for auto, 1 for none and 2 for a date; the first two have nothing more to
        // write.
        h.write_u64(v.is_auto() ? 0 : *v.custom ? 2 : 1);
        if (v.is_auto() || !*v.custom) return;
        const Datetime& d = **v.custom;
        // Absent parts are hashed as 0, so a missing hour looks the same as hour 0. Writing the
        // kind before the parts lets values of different kinds differ all the same.
        h.write_u64(static_cast<uint64_t>(d.kind()));
        h.write_i64(d.year().value_or(0));
        h.write_u64(d.month().value_or(0));
        h.write_u64(d.day().value_or(0));
        h.write_u64(d.hour().value_or(0));
        h.write_u64(d.minute().value_or(0));
        h.write_u64(d.second().value_or(0));
        h.write_u64(d.nanosecond().value_or(0));
    }
    static bool eq(const Date& a, const Date& b) { return a.custom == b.custom; }
    static void debug(std::string& out, const Date& v) {
        if (v.is_auto())
            out += "Auto";
        else if (!*v.custom)
            out += "None";
        else
            out += datetime_repr(**v.custom);
    }
};

QUOREL_DEFINE_ELEMENT(DocumentElem)

DiagResult<Content> DocumentElem::construct(PassContext&, Arguments& args) {
    // Calling the element fails without looking at the arguments; its settings reach the document
    // through styles, which document_metadata_populate reads.
    return error_at_span(args.span, SharedString("can only be used in set rules"));
}

namespace {

namespace document_field {
// These ids must match the field numbers in DocumentElem's record, and each must be looked up with
// the type its property was stored as.
inline constexpr FieldId title = 0, author = 1, description = 2, keywords = 3, date = 4;
}

// None stays unset, while content is reduced to its plain text and loses its markup.
std::optional<SharedString> plain_text_of(const std::optional<Content>& content) {
    if (!content) return std::nullopt;
    return SharedString(content_plain_text(*content));
}

}  // namespace

// Updates the metadata in place: a setting that the list does not hold keeps its earlier value, so
// several lists can be applied in turn.
void document_metadata_populate(DocumentMetadata& metadata, const Styles& list) {
    // The chain has no parent, so only the entries of this list are searched. It points into the
    // list, which must stay alive and unchanged until the lookups are done.
    const StyleChain chain{list.entries.data(), list.entries.size(), nullptr};
    const ElementRecord& record = DocumentElem::record();
    // Two layers are at work: the lookup says whether a title was set at all, and its value may
    // still be none. An explicit none therefore clears an earlier title, while no setting leaves
    // it.
    if (auto title = style_find_typed<std::optional<Content>>(chain, record, document_field::title))
        metadata.title = plain_text_of(*title);
    // Replaces the whole list of authors instead of adding to it, so setting an empty array clears
    // the earlier ones. Keywords are handled the same way.
    if (auto author = style_find_typed<StringList>(chain, record, document_field::author))
        metadata.author.assign(author->items.begin(), author->items.end());
    if (auto description =
            style_find_typed<std::optional<Content>>(chain, record, document_field::description))
        metadata.description = plain_text_of(*description);
    if (auto keywords = style_find_typed<StringList>(chain, record, document_field::keywords))
        metadata.keywords.assign(keywords->items.begin(), keywords->items.end());
    // The value is stored with both its layers, so the metadata can still tell auto from an
    // explicit none.
    if (auto date =
            style_find_typed<Smart<std::optional<Datetime>>>(chain, record, document_field::date))
        metadata.date = *date;
}

}  // namespace quorel
