#include <gtest/gtest.h>

#include "wasm/module.hpp"

TEST(Module, EmptyBytesFail) {
  auto m = wasm::Module::compile({});
  ASSERT_FALSE(m);
}
