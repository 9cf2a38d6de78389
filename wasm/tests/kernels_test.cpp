// The benchmark's kernels give the same results interpreted as natively.
#include <gtest/gtest.h>

#include <cstring>

#include "kernels.h"
#include "sample.hpp"
#include "wasm/runtime.hpp"
#include "wasm_test_support.hpp"

using namespace wasm::testing;

namespace {

TEST(Kernels, InterpretedResultsMatchNative) {
    // The native build and the wasm module each have their own input, digest and output buffers,
    // so the same sample is loaded into both and the native results are copied out for comparison.
    Bytes data = wasm_bench::sample(64 * 1024);
    std::memcpy(kernel_input(), data.data(), data.size());
    kernel_sha256(uint32_t(data.size()));
    Bytes native_digest(kernel_digest(), kernel_digest() + 32);
    uint32_t native_len = kernel_lz77(uint32_t(data.size()));
    Bytes native_out(kernel_output(), kernel_output() + native_len);
    // Output as long as the input would mean nothing was compressed, and the comparison below
    // would show little.
    ASSERT_LT(native_len, data.size());

    auto m = wasm::Module::compile(read_file(WASM_KERNELS));
    ASSERT_TRUE(m) << m.error();
    wasm::Store store;
    auto inst = wasm::instantiate(store, wasm::Linker(), *m);
    ASSERT_TRUE(inst) << inst.error();
    // Run as wasm, the buffer getters return an offset into linear memory, which is what
    // memory.read and memory.write take.
    auto address = [&](const char* f) { return inst->func(f)->call(store, {})->at(0).as_i32(); };
    wasm::Memory memory = *inst->memory("memory");
    ASSERT_TRUE(memory.write(address("kernel_input"), data));
    std::vector<wasm::Value> len = {wasm::Value::i32(uint32_t(data.size()))};
    ASSERT_TRUE(inst->func("kernel_sha256")->call(store, len));
    Bytes digest(32);
    ASSERT_TRUE(memory.read(address("kernel_digest"), digest));
    EXPECT_EQ(digest, native_digest);
    auto out_len = inst->func("kernel_lz77")->call(store, len);
    ASSERT_TRUE(out_len);
    // The lengths must agree first, because native_len sizes the read below.
    ASSERT_EQ(out_len->at(0).as_i32(), native_len);
    Bytes out(native_len);
    ASSERT_TRUE(memory.read(address("kernel_output"), out));
    EXPECT_EQ(out, native_out);
}

}  // namespace
