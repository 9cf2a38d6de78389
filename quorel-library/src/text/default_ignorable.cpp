#include "quorel/text/default_ignorable.hpp"

#include <unicode/uchar.h>
#include <unicode/uniset.h>

#include "quorel/utils/internal_error.hpp"
#include "quorel/utils/no_destructor.hpp"

namespace quorel {

namespace {

// Read from the Unicode data built into ICU, then frozen, so that any
// thread may query it.
struct DefaultIgnorables {
    icu::UnicodeSet set;
    DefaultIgnorables() {
        UErrorCode status = U_ZERO_ERROR;
        set.applyIntPropertyValue(UCHAR_DEFAULT_IGNORABLE_CODE_POINT, 1, status);
        if (U_FAILURE(status) || set.isEmpty())
            throw InternalError("the default-ignorable code points cannot be read");
        set.freeze();
    }
};

const icu::UnicodeSet& default_ignorables() {
    static const NoDestructor<DefaultIgnorables> table;
    return table.get().set;
}

}  // namespace

bool is_default_ignorable(uint32_t code_point) {
    if (code_point > 0x10FFFF) return false;
    return default_ignorables().contains(UChar32(code_point));
}

}  // namespace quorel
