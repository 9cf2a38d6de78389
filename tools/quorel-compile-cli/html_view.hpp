#pragma once
// The developer's HTML view of a document: the compile loop with a pass that
// realizes the content for HTML and writes its `html.elem` tree as text.
#include <string>

#include "quorel/driver/compile.hpp"

namespace quorel_cli {

// The text of the last pass, or the compilation's errors; warnings of the
// last pass either way.
quorel::WithWarnings<std::string> compile_html(const quorel::CompileHost& host);

}  // namespace quorel_cli
