// What a test plugin needs of the host: the two protocol functions, a bump
// allocator on the heap the linker leaves, and the usual argument reading.
#pragma once
#include <stddef.h>
#include <stdint.h>

#define EXPORT(name) __attribute__((export_name(#name))) int32_t name

__attribute__((import_module("quorel_env"),
               import_name("wasm_minimal_protocol_write_args_to_buffer"))) void
write_args(uint8_t* ptr);
__attribute__((import_module("quorel_env"),
               import_name("wasm_minimal_protocol_send_result_to_host"))) void
send_result(const uint8_t* ptr, size_t len);

extern unsigned char __heap_base;
static uintptr_t heap_next;

static uint8_t* alloc(size_t size) {
    if (!heap_next) heap_next = (uintptr_t)&__heap_base;
    uintptr_t start = (heap_next + 7) & ~(uintptr_t)7;
    uintptr_t end = start + size;
    size_t have = __builtin_wasm_memory_size(0) * 65536;
    if (end > have && __builtin_wasm_memory_grow(0, (end - have + 65535) / 65536) == (size_t)-1)
        __builtin_trap();
    heap_next = end;
    return (uint8_t*)start;
}

static void copy(uint8_t* to, const uint8_t* from, size_t n) {
    for (size_t i = 0; i < n; ++i) to[i] = from[i];
}

static void send_text(const char* text) {
    size_t n = 0;
    while (text[n]) ++n;
    send_result((const uint8_t*)text, n);
}
