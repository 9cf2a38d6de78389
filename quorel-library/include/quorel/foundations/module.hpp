#pragma once
// Evaluated modules: a scope with the content that the module's markup produced.
#include "quorel/foundations/scope.hpp"
#include "quorel/foundations/value.hpp"

namespace quorel {

struct ModuleBody {
  Scope scope;
  Content content;
  FileId file;  // 0 = none
};

Module module_new_from_scope(Scope scope);
Module module_with_name(Module module, SharedString name);
// Copy on write: a shared body is copied, the other holder keeps its own.
Module module_with_content(Module module, Content content);
Module module_with_file_id(Module module, FileId file);
Content module_into_content(Module module);
// Same name (or both unnamed) and the same body, by identity.
bool modules_equal(const Module& a, const Module& b);

inline const Scope& module_scope(const Module& module) { return module.body->scope; }
inline const Content& module_content(const Module& module) { return module.body->content; }

}  // namespace quorel
