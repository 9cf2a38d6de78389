#pragma once
// Running the 0xFD instructions (fixed-width SIMD) of the compact form. A
// v128 lives in two frame slots, its bytes in memory order.
#include <array>
#include <cstdint>

#include "wasm/compiled.hpp"

namespace wasm {

// Runs the SIMD instruction at `ip` (sub-opcode in the low byte of its op)
// over the frame `fp` and the memory `mem` of `mem_size` bytes; returns the
// instruction after it (and its operand word), or null for an access outside
// the memory, in which case nothing was written.
using SimdHandler = const Instr* (*)(const Instr* ip, uint64_t* fp, uint8_t* mem, uint64_t mem_size);

// By sub-opcode; null for what is no instruction, and for v128.const and
// i8x16.shuffle, which need the module's constants and are run by the
// interpreter with simd_shuffle.
extern const std::array<SimdHandler, 256> kSimdHandlers;

void simd_shuffle(uint64_t* dst, const uint64_t* a, const uint64_t* b, const uint8_t* lanes);

}  // namespace wasm
