/*
 * Creates modules and derives changed ones from them. A module is a name plus a shared body; the
 * name belongs to the handle, while changes to the body go through make_mut so that other holders
 * of it are not affected.
 */
#include "quorel/foundations/module.hpp"

namespace quorel {

Module module_new_from_scope(Scope scope) {
    return Module{SharedString(),
                  Rc<ModuleBody>::make(ModuleBody{std::move(scope), Content(), syntax::FileId{}})};
}

Module module_with_name(Module module, SharedString name) {
    module.name = std::move(name);
    return module;
}

Module module_with_content(Module module, Content content) {
    // `make_mut` copies a shared body and lets go of one reference to it.
    module.body.make_mut().content = std::move(content);
    return module;
}

Module module_with_file_id(Module module, syntax::FileId file) {
    // Goes through make_mut for the same reason as the content: a body shared with other modules
    // keeps its old file.
    module.body.make_mut().file = file;
    return module;
}

Content module_into_content(Module module) {
    // The sole owner can give its content away; a shared body must keep it for the others.
    if (module.body.is_unique()) return std::move(module.body.make_mut().content);
    return module.body->content;
}

bool modules_equal(const Module& a, const Module& b) {
    // Bodies are compared by identity, so two modules built separately from equal scopes are not
    // equal, and neither are two handles to one body with different names.
    return a.has_name() == b.has_name() && a.name.view() == b.name.view() && ptr_eq(a.body, b.body);
}

}  // namespace quorel
