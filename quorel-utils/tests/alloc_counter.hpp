#pragma once

#include <cstddef>

// Counts heap allocations made by the current thread (the replacement global
// operator new lives in shared_vector_test.cpp).
namespace quorel::testing {
size_t thread_allocations() noexcept;
}
