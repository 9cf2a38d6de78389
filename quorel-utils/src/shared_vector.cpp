/*
 * Throws std::length_error for a vector that would grow too long.
 */
#include "quorel/utils/shared_vector.hpp"

namespace quorel::shared_vector_detail {

void throw_too_long() {
    throw std::length_error("vector too long");
}

}  // namespace quorel::shared_vector_detail
