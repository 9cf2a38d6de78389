#pragma once
// `class`: content set as if it were of a math class the document chooses.
#include <string_view>
#include <tuple>

#include "quorel/foundations/cast.hpp"
#include "quorel/foundations/element.hpp"
#include "quorel/utils/math_class.hpp"

namespace quorel {

struct ClassElem {
    static constexpr ElementInfo info{
        "class", "Class",
        "Forced use of a certain math class.\n\nThis is useful to treat certain symbols as if "
        "they were of a different class, e.g. to make a symbol behave like a relation. The "
        "class of a symbol defines the way it is laid out, including spacing around it, and "
        "how its scripts are attached by default. Note that the latter can always be "
        "overridden using `{limits}` and `{scripts}`.",
        "ClassElem"};
    MathClass class_ = MathClass::Normal;
    Content body;
    static constexpr auto fields() {
        return std::tuple{
            field<&ClassElem::class_>("class", "The class to apply to the content.",
                                      field_flag::positional | field_flag::required),
            field<&ClassElem::body>("body", "The content to which the class is applied.",
                                    field_flag::positional | field_flag::required)};
    }
    static const void* capability(CapabilityId id);
    static const ElementRecord& record();
};

// The language name of a class ("glyph-part"); every class has one.
std::string_view math_class_name(MathClass math_class);
// What a document may give: the ten names of the castable classes, each
// with its description, in the order the cast error lists them.
const AcceptedInput& math_class_input();
// One of the ten names; anything else fails with the standard cast error.
HintedMessageResult<MathClass> cast_math_class(const Value& value);

}  // namespace quorel
