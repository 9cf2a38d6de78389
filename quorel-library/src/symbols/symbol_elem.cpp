// The constructor of the `symbol` content element (not the `symbol` type).
#include "quorel/foundations/args.hpp"
#include "quorel/foundations/str_casts.hpp"
#include "quorel/text/text_elements.hpp"

namespace quorel {

DiagResult<Content> SymbolElem::construct(PassContext&, Arguments& args) {
    // Leftover arguments are the caller's final check to reject.
    SharedString text = QTRY(expect_positional<TextCast>(args, "text"));
    return make_content(SymbolElem{std::move(text)});
}

}  // namespace quorel
