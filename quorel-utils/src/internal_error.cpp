/*
 * Throws an InternalError that carries a copy of the message.
 */
#include "quorel/utils/internal_error.hpp"

namespace quorel {

void throw_internal_error(std::string_view message) {
    throw InternalError(std::string(message));
}

}  // namespace quorel
