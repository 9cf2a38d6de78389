#pragma once
// Evaluated modules: a scope with the content that the module's markup produced.
#include "quorel/foundations/content.hpp"
#include "quorel/foundations/scope.hpp"
#include "quorel/syntax/file_id.hpp"
#include "quorel/utils/rc.hpp"
#include "quorel/utils/shared_string.hpp"

namespace quorel {

struct ModuleBody {
    Scope scope;
    Content content;
    syntax::FileId file;  // 0 = none
};

// A name is present when it is not empty: every named module has a
// non-empty name, and a separate flag would not fit in three words.
struct Module {
    SharedString name;
    Rc<ModuleBody> body;

    bool has_name() const { return !name.empty(); }
    const Scope& scope() const { return body->scope; }
    const Content& content() const { return body->content; }
    syntax::FileId file() const { return body->file; }
};

Module module_new_from_scope(Scope scope);
Module module_with_name(Module module, SharedString name);
// Copy on write: a shared body is copied, the other holder keeps its own.
Module module_with_content(Module module, Content content);
Module module_with_file_id(Module module, syntax::FileId file);
// Moves the content out when the module holds the only reference to its body.
Content module_into_content(Module module);
// Same name (or both unnamed) and the same body, by identity.
bool modules_equal(const Module& a, const Module& b);

}  // namespace quorel
