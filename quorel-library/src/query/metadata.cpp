/*
 * Defines the metadata element, which carries one arbitrary value through the document. Its
 * constructor wraps the positional argument in a MetadataValue, and FieldOps passes conversion,
 * hashing, comparison and printing straight to the inner value. Locating is left to the shared
 * locatable capability, and show_nothing is a show step with empty output.
 */
#include "quorel/query/metadata.hpp"

#include "quorel/foundations/args.hpp"
#include "quorel/foundations/args_casts.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/element_define.hpp"
#include "quorel/foundations/hash.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/foundations/value_compare.hpp"
#include "quorel/utils/no_destructor.hpp"

namespace quorel {

template <>
struct FieldOps<MetadataValue> {
    static Value into(const MetadataValue& v) { return v.value; }
    static MessageResult<MetadataValue> from(const Value& v) { return MetadataValue{v}; }
    // The empty list names no particular type, in line with `from`, which takes any value and
    // cannot fail.
    static std::span<const NativeTypeId> accepts() { return {}; }
    static void hash(Hasher128& h, const MetadataValue& v) { hash_value(v.value, h); }
    static bool eq(const MetadataValue& a, const MetadataValue& b) {
        return values_equal(a.value, b.value);
    }
    static void debug(std::string& out, const MetadataValue& v) {
        out += repr_value(v.value).view();
    }
};

QUOREL_DEFINE_ELEMENT(MetadataElem)

DiagResult<Content> MetadataElem::construct(PassContext&, Arguments& args) {
    Value value = QTRY(expect_positional<AnyValue>(args, "value"));
    return make_content(MetadataElem{MetadataValue{std::move(value)}});
}

const void* MetadataElem::capability(CapabilityId id) {
    return locatable_capability(id);
}

// All three arguments are ignored, so the result is the same for every element and style.
DiagResult<Content> show_nothing(const Content&, PassContext&, const StyleChain&) {
    // Built once; every use shares it.
    static NoDestructor<Content> nothing(empty_content());
    return *nothing;
}

}  // namespace quorel
