/* Kernels of the WebAssembly engine benchmark, built once for wasm32 and once
 * natively: SHA-256 of a buffer and an LZ77-style compression of it. No C
 * library: the buffers are static arrays, reached through their addresses. */
#include <stdint.h>

/* The kernels do not check len against this, so a caller must keep len within it. */
#define KERNEL_CAPACITY (4u << 20)

static uint8_t input[KERNEL_CAPACITY];
/* The worst case is all literals: every 8 input bytes cost 9 output bytes, hence the extra eighth.
   A match never takes more bytes than it replaces. */
static uint8_t output[KERNEL_CAPACITY + KERNEL_CAPACITY / 8 + 64];
static uint8_t digest[32];

uint8_t* kernel_input(void) { return input; }
uint8_t* kernel_output(void) { return output; }
uint8_t* kernel_digest(void) { return digest; }

static const uint32_t k[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

/* n must be 1 to 31, since a shift by 32 is undefined. */
static uint32_t rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

/* Updates h in place, so calls on successive blocks chain into one hash. */
static void block(uint32_t h[8], const uint8_t* p) {
  uint32_t w[64];
  for (int i = 0; i < 16; ++i)
    w[i] = (uint32_t)p[4 * i] << 24 | (uint32_t)p[4 * i + 1] << 16 | (uint32_t)p[4 * i + 2] << 8 | p[4 * i + 3];
  for (int i = 16; i < 64; ++i) {
    uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
    uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
  for (int i = 0; i < 64; ++i) {
    uint32_t t1 = hh + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + k[i] + w[i];
    uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
    hh = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e, h[5] += f, h[6] += g, h[7] += hh;
}

/* SHA-256 of input[0, len) into digest. */
void kernel_sha256(uint32_t len) {
  uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  uint32_t i = 0;
  for (; i + 64 <= len; i += 64) block(h, input + i);
  uint8_t last[128];
  /* The tail needs one marker byte and eight length bytes: a rest of 55 just fills one block (55 +
     1 + 8 = 64), while 56 needs a second. */
  uint32_t rest = len - i, n = rest < 56 ? 64 : 128;
  for (uint32_t j = 0; j < n; ++j) last[j] = j < rest ? input[i + j] : 0;
  last[rest] = 0x80;
  uint64_t bits = (uint64_t)len * 8;
  /* The bit count goes big-endian into the last eight bytes, lowest byte last. */
  for (int j = 0; j < 8; ++j) last[n - 1 - j] = (uint8_t)(bits >> (8 * j));
  block(h, last);
  if (n == 128) block(h, last + 64);
  for (int j = 0; j < 8; ++j) {
    digest[4 * j] = (uint8_t)(h[j] >> 24);
    digest[4 * j + 1] = (uint8_t)(h[j] >> 16);
    digest[4 * j + 2] = (uint8_t)(h[j] >> 8);
    digest[4 * j + 3] = (uint8_t)h[j];
  }
}

/* LZ77-style compression of input[0, len) into output; returns its length.
 * Tokens: a flag byte for eight items, each a literal byte or a match of
 * 3 to 258 bytes up to 65,535 back (offset: 2 bytes, length - 3: 1 byte). */
#define HASH_BITS 15
static uint32_t table[1u << HASH_BITS];

uint32_t kernel_lz77(uint32_t len) {
  /* Position 0 is valid, so all ones marks an empty slot. Clearing on each call makes repeated
     runs give the same output. */
  for (uint32_t i = 0; i < (1u << HASH_BITS); ++i) table[i] = 0xffffffffu;
  uint32_t out = 0, pos = 0, flag_at = 0;
  /* Starting at 8 makes the first item open a flag byte; empty input writes nothing. */
  int items = 8;
  while (pos < len) {
    if (items == 8) {
      flag_at = out++;
      output[flag_at] = 0;
      items = 0;
    }
    uint32_t best = 0, offset = 0;
    /* Hashing reads three bytes, so the last one or two positions always become literals. */
    if (pos + 3 <= len) {
      uint32_t h = ((uint32_t)input[pos] << 16 | (uint32_t)input[pos + 1] << 8 | input[pos + 2]) * 2654435761u;
      h >>= 32 - HASH_BITS;
      uint32_t cand = table[h];
      table[h] = pos;
      if (cand != 0xffffffffu && pos - cand <= 65535) {
        /* The cap of 258 lets length - 3 fit a byte. A match may run past pos into itself: ten
           equal bytes give one literal, then a match of offset 1 and length 9. */
        uint32_t max = len - pos < 258 ? len - pos : 258;
        while (best < max && input[cand + best] == input[pos + best]) ++best;
        offset = pos - cand;
      }
    }
    /* Hash collisions end up here too, as the bytes were really compared and best stays small. */
    if (best >= 3) {
      output[flag_at] |= (uint8_t)(1u << items);
      output[out++] = (uint8_t)offset;
      output[out++] = (uint8_t)(offset >> 8);
      output[out++] = (uint8_t)(best - 3);
      pos += best;
    } else {
      output[out++] = input[pos++];
    }
    ++items;
  }
  return out;
}
