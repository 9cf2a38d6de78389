#pragma once
// The `document` element: the document's title, authors, description,
// keywords and date, given only by set rules at the top level. No document
// element is ever built; realization hands the settings to the document's
// metadata (document_metadata.hpp).
#include <optional>
#include <tuple>

#include "quorel/foundations/castable.hpp"
#include "quorel/foundations/content.hpp"
#include "quorel/foundations/datetime.hpp"
#include "quorel/foundations/element.hpp"
#include "quorel/utils/shared_string.hpp"
#include "quorel/utils/shared_vector.hpp"

namespace quorel {

struct DocumentMetadata;
struct Styles;

// A list of strings given as one string (or symbol) or as an array of them.
struct StringList {
    SharedVector<SharedString> items;
};
// A string or symbol gives a list of one; an array gives one string per item
// (the first item that is not one fails with the string cast's error);
// anything else fails naming string and array.
HintedMessageResult<StringList> cast_string_list(Value value);
// auto, none or a datetime; anything else fails naming the three.
HintedMessageResult<Smart<std::optional<Datetime>>> cast_smart_optional_datetime(Value value);

struct DocumentElem {
    static constexpr ElementInfo info{
        "document", "Document",
        "The root element of a document and its metadata.\n\nAll documents are automatically "
        "wrapped in a `document` element. You cannot\ncreate a document element yourself. "
        "This function is only used with\nset rules to specify document metadata. Such a set "
        "rule must not occur\ninside of any layout container.",
        "DocumentElem"};
    static constexpr auto fields() {
        return std::tuple{
            style_field<std::optional<Content>>("title", "The document's title.",
                                                [] { return std::optional<Content>(); }),
            style_field<StringList>("author", "The document's authors.",
                                    [] { return StringList{}; }),
            style_field<std::optional<Content>>("description", "The document's description.",
                                                [] { return std::optional<Content>(); }),
            style_field<StringList>("keywords", "The document's keywords.",
                                    [] { return StringList{}; }),
            style_field<Smart<std::optional<Datetime>>>(
                "date",
                "The document's creation date.\n\nIf this is `auto` (default), the current date "
                "and time is used.\nSetting it to `none` means no date is written.",
                [] { return Smart<std::optional<Datetime>>::automatic(); })};
    }
    // Refuses every call: "can only be used in set rules".
    static DiagResult<Content> construct(PassContext& engine, Arguments& args);
    static const ElementRecord& record();
};

// Copies the `document` settings of one top-level style list, read as a
// chain of its own, into the metadata: only the fields the list sets.
void document_metadata_populate(DocumentMetadata& metadata, const Styles& list);

}  // namespace quorel
