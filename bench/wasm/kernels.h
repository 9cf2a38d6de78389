/* The benchmark's kernels, as the native build exports them. */
#pragma once
#include <stdint.h>
#ifdef __cplusplus
extern "C" {
#endif
#define KERNEL_CAPACITY (4u << 20)
uint8_t* kernel_input(void);
uint8_t* kernel_output(void);
uint8_t* kernel_digest(void);
void kernel_sha256(uint32_t len);
uint32_t kernel_lz77(uint32_t len);
#ifdef __cplusplus
}
#endif
