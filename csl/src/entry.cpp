/*
 * Looks up an entry's fields by name, returning a pointer into its own maps or null when absent.
 */
#include "csl/entry.hpp"

namespace csl {

const std::string* Entry::variable(std::string_view name) const {
    auto it = variables.find(name);
    return it == variables.end() ? nullptr : &it->second;
}

const std::vector<Name>* Entry::name_list(std::string_view name) const {
    auto it = names.find(name);
    // An empty list counts as absent too.
    return it == names.end() || it->second.empty() ? nullptr : &it->second;
}

const Date* Entry::date(std::string_view name) const {
    auto it = dates.find(name);
    return it == dates.end() ? nullptr : &it->second;
}

}  // namespace csl
