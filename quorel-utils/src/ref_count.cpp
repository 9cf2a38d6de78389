/*
 * Reports a reference count overflow on stderr and terminates the process instead of returning.
 */
#include "quorel/utils/ref_count.hpp"

#include <cstdio>
#include <exception>

namespace quorel::ref_count_detail {

void count_overflow() noexcept {
    std::fputs("fatal: reference count overflow\n", stderr);
    std::fflush(stderr);
    std::terminate();
}

}  // namespace quorel::ref_count_detail
