#include "csl/readers.hpp"

namespace csl {

std::expected<Library, YamlError> read_yaml_bibliography(std::string_view) {
    return Library{};
}

}  // namespace csl
