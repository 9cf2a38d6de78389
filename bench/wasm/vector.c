/* The vectorised workload of the WebAssembly engine benchmark, built twice
 * for wasm32 at -O2: with -msimd128 (clang's vectoriser turns both loops into
 * SIMD instructions) and without (the scalar build). No C library: the
 * buffers are static arrays, reached through their addresses. */
#include <stdint.h>

#define VECTOR_COUNT (16u << 20)
#define VECTOR_BLEND (4u << 20)

static uint32_t numbers[VECTOR_COUNT];
static uint8_t blend_a[VECTOR_BLEND], blend_b[VECTOR_BLEND], blend_out[VECTOR_BLEND];

uint32_t* vector_numbers(void) { return numbers; }
uint8_t* vector_blend_a(void) { return blend_a; }
uint8_t* vector_blend_b(void) { return blend_b; }
uint8_t* vector_blend_out(void) { return blend_out; }

uint32_t vector_sum(uint32_t n) {
  uint32_t s = 0;
  for (uint32_t i = 0; i < n; ++i) s += numbers[i];
  return s;
}

/* out = (a * alpha + b * (256 - alpha)) / 256, alpha at most 256: the sum
 * fits 16 bits, so the vectoriser works on 16-bit lanes. */
void vector_blend(uint32_t n, uint32_t alpha) {
  uint16_t w = (uint16_t)alpha, v = (uint16_t)(256 - alpha);
  for (uint32_t i = 0; i < n; ++i) blend_out[i] = (uint8_t)((uint16_t)(blend_a[i] * w + blend_b[i] * v) >> 8);
}
