// The plugin of the documents: concatenation, a call counter (to see that a
// repeat does not run the plugin), a list that transitions extend, and the
// answers of the protocol's outcomes.
#include "protocol.h"

EXPORT(concat)(int32_t a, int32_t b) {
    uint8_t* buffer = alloc((size_t)a + (size_t)b);
    write_args(buffer);
    send_result(buffer, (size_t)a + (size_t)b);
    return 0;
}

static int32_t calls;
// How often it ran in this instance, as text.
EXPORT(count)(void) {
    char digits[12];
    int n = 0, v = ++calls;
    char reversed[12];
    do reversed[n++] = (char)('0' + v % 10); while ((v /= 10));
    for (int i = 0; i < n; ++i) digits[i] = reversed[n - 1 - i];
    send_result((const uint8_t*)digits, (size_t)n);
    return 0;
}

// Words added by `add`, separated by spaces; `get` answers them.
static uint8_t list[4096];
static size_t list_len;
EXPORT(add)(int32_t len) {
    uint8_t* word = alloc((size_t)len);
    write_args(word);
    if (list_len + 1 + (size_t)len > sizeof list) {
        send_text("list full");
        return 1;
    }
    if (list_len) list[list_len++] = ' ';
    copy(list + list_len, word, (size_t)len);
    list_len += (size_t)len;
    return 0;
}
EXPORT(get)(void) {
    send_result(list, list_len);
    return 0;
}

// Fails with its argument as the message.
EXPORT(fail)(int32_t len) {
    uint8_t* message = alloc((size_t)len);
    write_args(message);
    send_result(message, (size_t)len);
    return 1;
}
EXPORT(code_two)(void) { return 2; }
EXPORT(trap)(void) { __builtin_trap(); }
EXPORT(unsent)(void) { return 0; }
EXPORT(twice)(void) {
    send_text("first");
    send_text("second");
    return 0;
}
// Asks for more memory, a page at a time, until refused; answers the number
// of pages it then has.
EXPORT(grow)(void) {
    while (__builtin_wasm_memory_grow(0, 1) != (size_t)-1) {
    }
    uint32_t pages = (uint32_t)__builtin_wasm_memory_size(0);
    uint8_t out[4] = {(uint8_t)pages, (uint8_t)(pages >> 8), (uint8_t)(pages >> 16),
                      (uint8_t)(pages >> 24)};
    send_result(out, 4);
    return 0;
}
