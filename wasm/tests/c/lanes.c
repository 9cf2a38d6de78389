/* Lane-edge tables of the SIMD instructions. Built for wasm32 with -msimd128,
 * each operation is one SIMD instruction (wasm_simd128.h); built natively, the
 * same operation is worked out lane by lane in plain C: the reference that the
 * tests hold the interpreter's lanes to. A table applies its operation to all
 * 16 x 16 pairs of edge vectors of its lane types (INT_MIN lanes, -0.0, NaNs,
 * infinities, saturating values, swizzle indices of 16 and more). The edge
 * vectors are filled by a call of their own, so that the compiler cannot fold
 * the tables at compile time. */
#include <stdint.h>
#ifdef __wasm_simd128__
#include <wasm_simd128.h>
#endif

/* All members overlay the same 16 bytes, so a row can read its operands as one lane type and write
   its result as another, for example signed compares that produce masks, or abs and neg of floats
   done on their bits. The unsigned views also matter for the arithmetic: negating INT32_MIN
   through u32 wraps back to 0x80000000, whereas negating it through i32 would overflow, which C
   leaves undefined. */
typedef union {
  uint8_t u8[16];
  int8_t i8[16];
  uint16_t u16[8];
  int16_t i16[8];
  uint32_t u32[4];
  int32_t i32[4];
  uint64_t u64[2];
  int64_t i64[2];
  float f32[4];
  double f64[2];
} V;

/* The kinds are row indices into lane_edges, and each operation names one for a and one for b.
   INDEX holds byte indices for the second operand of swizzle. KINDS sizes the array, so it must
   stay last, and a new kind also needs its own fill in lane_fill_edges. */
enum { I8, I16, I32, I64, F32, F64, INDEX, KINDS };
/* This is the number of vectors per kind. It matches the 16 values in each edge table: vector k
   starts at value k, so 16 vectors put every value into every lane once. The fill loops take the
   index modulo a literal 16, so the two must change together. */
#define EDGES 16

/* Modes of comparison: bits, or float lanes where a NaN stands for any
 * NaN with the quiet bit set. */
enum { EXACT, NAN32, NAN64 };

/* name, lane kinds of a and b, mode, SIMD form (x, y), lanes, reference (a, b, r, i) */
#define LANE_OPS(X)                                                                                          \
  X("i8x16.add_sat_s", I8, I8, EXACT, wasm_i8x16_add_sat(x, y), 16, r.i8[i] = sat_s8(a.i8[i] + b.i8[i]))      \
  X("i8x16.add_sat_u", I8, I8, EXACT, wasm_u8x16_add_sat(x, y), 16, r.u8[i] = sat_u8(a.u8[i] + b.u8[i]))      \
  X("i8x16.sub_sat_s", I8, I8, EXACT, wasm_i8x16_sub_sat(x, y), 16, r.i8[i] = sat_s8(a.i8[i] - b.i8[i]))      \
  X("i8x16.sub_sat_u", I8, I8, EXACT, wasm_u8x16_sub_sat(x, y), 16, r.u8[i] = sat_u8(a.u8[i] - b.u8[i]))      \
  X("i8x16.min_s", I8, I8, EXACT, wasm_i8x16_min(x, y), 16, r.i8[i] = a.i8[i] < b.i8[i] ? a.i8[i] : b.i8[i])   \
  X("i8x16.min_u", I8, I8, EXACT, wasm_u8x16_min(x, y), 16, r.u8[i] = a.u8[i] < b.u8[i] ? a.u8[i] : b.u8[i])   \
  X("i8x16.max_s", I8, I8, EXACT, wasm_i8x16_max(x, y), 16, r.i8[i] = a.i8[i] > b.i8[i] ? a.i8[i] : b.i8[i])   \
  X("i8x16.max_u", I8, I8, EXACT, wasm_u8x16_max(x, y), 16, r.u8[i] = a.u8[i] > b.u8[i] ? a.u8[i] : b.u8[i])   \
  X("i8x16.avgr_u", I8, I8, EXACT, wasm_u8x16_avgr(x, y), 16, r.u8[i] = (a.u8[i] + b.u8[i] + 1) / 2)          \
  X("i8x16.abs", I8, I8, EXACT, wasm_i8x16_abs(x), 16, r.u8[i] = a.i8[i] < 0 ? -a.u8[i] : a.u8[i])            \
  X("i8x16.neg", I8, I8, EXACT, wasm_i8x16_neg(x), 16, r.u8[i] = -a.u8[i])                                    \
  X("i8x16.popcnt", I8, I8, EXACT, wasm_i8x16_popcnt(x), 16, r.u8[i] = popcount(a.u8[i]))                     \
  X("i8x16.gt_s", I8, I8, EXACT, wasm_i8x16_gt(x, y), 16, r.i8[i] = a.i8[i] > b.i8[i] ? -1 : 0)               \
  X("i8x16.le_u", I8, I8, EXACT, wasm_u8x16_le(x, y), 16, r.i8[i] = a.u8[i] <= b.u8[i] ? -1 : 0)              \
  X("i8x16.bitmask", I8, I8, EXACT, wasm_u32x4_make(wasm_i8x16_bitmask(x), 0, 0, 0), 16,                      \
    r.u32[0] |= (uint32_t)(a.i8[i] < 0) << i)                                                                 \
  X("i8x16.all_true", I8, I8, EXACT, wasm_u32x4_make(wasm_i8x16_all_true(x), 0, 0, 0), 1,                     \
    r.u32[0] = all_nonzero(a.u8, 16))                                                                         \
  X("i8x16.swizzle", I8, INDEX, EXACT, wasm_i8x16_swizzle(x, y), 16, r.u8[i] = b.u8[i] < 16 ? a.u8[b.u8[i]] : 0) \
  X("i8x16.shuffle", I8, I8, EXACT,                                                                           \
    wasm_i8x16_shuffle(x, y, 0, 17, 2, 19, 4, 21, 6, 23, 31, 30, 9, 8, 16, 15, 1, 1), 16,                     \
    r.u8[i] = shuffle_lane(a, b, i))                                                                          \
  X("i16x8.extmul_low_i8x16_s", I8, I8, EXACT, wasm_i16x8_extmul_low_i8x16(x, y), 8,                          \
    r.i16[i] = a.i8[i] * b.i8[i])                                                                             \
  X("i16x8.extmul_high_i8x16_u", I8, I8, EXACT, wasm_u16x8_extmul_high_u8x16(x, y), 8,                        \
    r.u16[i] = a.u8[i + 8] * b.u8[i + 8])                                                                     \
  X("i16x8.extadd_pairwise_i8x16_s", I8, I8, EXACT, wasm_i16x8_extadd_pairwise_i8x16(x), 8,                   \
    r.i16[i] = a.i8[2 * i] + a.i8[2 * i + 1])                                                                 \
  X("i16x8.extadd_pairwise_i8x16_u", I8, I8, EXACT, wasm_u16x8_extadd_pairwise_u8x16(x), 8,                   \
    r.u16[i] = a.u8[2 * i] + a.u8[2 * i + 1])                                                                 \
  X("i16x8.extend_low_i8x16_s", I8, I8, EXACT, wasm_i16x8_extend_low_i8x16(x), 8, r.i16[i] = a.i8[i])        \
  X("i16x8.extend_high_i8x16_u", I8, I8, EXACT, wasm_u16x8_extend_high_u8x16(x), 8, r.u16[i] = a.u8[i + 8])  \
  X("i16x8.add_sat_s", I16, I16, EXACT, wasm_i16x8_add_sat(x, y), 8, r.i16[i] = sat_s16(a.i16[i] + b.i16[i])) \
  X("i16x8.add_sat_u", I16, I16, EXACT, wasm_u16x8_add_sat(x, y), 8, r.u16[i] = sat_u16(a.u16[i] + b.u16[i])) \
  X("i16x8.sub_sat_s", I16, I16, EXACT, wasm_i16x8_sub_sat(x, y), 8, r.i16[i] = sat_s16(a.i16[i] - b.i16[i])) \
  X("i16x8.sub_sat_u", I16, I16, EXACT, wasm_u16x8_sub_sat(x, y), 8, r.u16[i] = sat_u16(a.u16[i] - b.u16[i])) \
  X("i16x8.mul", I16, I16, EXACT, wasm_i16x8_mul(x, y), 8, r.u16[i] = (uint16_t)((uint32_t)a.u16[i] * b.u16[i])) \
  X("i16x8.min_s", I16, I16, EXACT, wasm_i16x8_min(x, y), 8, r.i16[i] = a.i16[i] < b.i16[i] ? a.i16[i] : b.i16[i]) \
  X("i16x8.max_u", I16, I16, EXACT, wasm_u16x8_max(x, y), 8, r.u16[i] = a.u16[i] > b.u16[i] ? a.u16[i] : b.u16[i]) \
  X("i16x8.avgr_u", I16, I16, EXACT, wasm_u16x8_avgr(x, y), 8, r.u16[i] = (a.u16[i] + b.u16[i] + 1) / 2)      \
  X("i16x8.abs", I16, I16, EXACT, wasm_i16x8_abs(x), 8, r.u16[i] = a.i16[i] < 0 ? -a.u16[i] : a.u16[i])       \
  X("i16x8.q15mulr_sat_s", I16, I16, EXACT, wasm_i16x8_q15mulr_sat(x, y), 8,                                 \
    r.i16[i] = sat_s16((a.i16[i] * b.i16[i] + 0x4000) >> 15))                                                 \
  X("i16x8.bitmask", I16, I16, EXACT, wasm_u32x4_make(wasm_i16x8_bitmask(x), 0, 0, 0), 8,                     \
    r.u32[0] |= (uint32_t)(a.i16[i] < 0) << i)                                                                \
  X("i8x16.narrow_i16x8_s", I16, I16, EXACT, wasm_i8x16_narrow_i16x8(x, y), 16,                              \
    r.i8[i] = sat_s8(i < 8 ? a.i16[i] : b.i16[i - 8]))                                                        \
  X("i8x16.narrow_i16x8_u", I16, I16, EXACT, wasm_u8x16_narrow_i16x8(x, y), 16,                              \
    r.u8[i] = sat_u8(i < 8 ? a.i16[i] : b.i16[i - 8]))                                                        \
  X("i32x4.dot_i16x8_s", I16, I16, EXACT, wasm_i32x4_dot_i16x8(x, y), 4,                                      \
    r.u32[i] = (uint32_t)((int64_t)a.i16[2 * i] * b.i16[2 * i] + (int64_t)a.i16[2 * i + 1] * b.i16[2 * i + 1])) \
  X("i32x4.extmul_high_i16x8_s", I16, I16, EXACT, wasm_i32x4_extmul_high_i16x8(x, y), 4,                      \
    r.i32[i] = a.i16[i + 4] * b.i16[i + 4])                                                                   \
  X("i32x4.extmul_low_i16x8_u", I16, I16, EXACT, wasm_u32x4_extmul_low_u16x8(x, y), 4,                        \
    r.u32[i] = (uint32_t)a.u16[i] * b.u16[i])                                                                 \
  X("i32x4.extadd_pairwise_i16x8_s", I16, I16, EXACT, wasm_i32x4_extadd_pairwise_i16x8(x), 4,                 \
    r.i32[i] = a.i16[2 * i] + a.i16[2 * i + 1])                                                               \
  X("i32x4.extadd_pairwise_i16x8_u", I16, I16, EXACT, wasm_u32x4_extadd_pairwise_u16x8(x), 4,                 \
    r.u32[i] = (uint32_t)a.u16[2 * i] + a.u16[2 * i + 1])                                                     \
  X("i32x4.extend_high_i16x8_s", I16, I16, EXACT, wasm_i32x4_extend_high_i16x8(x), 4, r.i32[i] = a.i16[i + 4]) \
  X("i32x4.abs", I32, I32, EXACT, wasm_i32x4_abs(x), 4, r.u32[i] = a.i32[i] < 0 ? -a.u32[i] : a.u32[i])       \
  X("i32x4.neg", I32, I32, EXACT, wasm_i32x4_neg(x), 4, r.u32[i] = -a.u32[i])                                 \
  X("i32x4.mul", I32, I32, EXACT, wasm_i32x4_mul(x, y), 4, r.u32[i] = a.u32[i] * b.u32[i])                    \
  X("i32x4.min_s", I32, I32, EXACT, wasm_i32x4_min(x, y), 4, r.i32[i] = a.i32[i] < b.i32[i] ? a.i32[i] : b.i32[i]) \
  X("i32x4.max_u", I32, I32, EXACT, wasm_u32x4_max(x, y), 4, r.u32[i] = a.u32[i] > b.u32[i] ? a.u32[i] : b.u32[i]) \
  X("i32x4.lt_s", I32, I32, EXACT, wasm_i32x4_lt(x, y), 4, r.i32[i] = a.i32[i] < b.i32[i] ? -1 : 0)           \
  X("i32x4.ge_u", I32, I32, EXACT, wasm_u32x4_ge(x, y), 4, r.i32[i] = a.u32[i] >= b.u32[i] ? -1 : 0)          \
  X("i16x8.narrow_i32x4_s", I32, I32, EXACT, wasm_i16x8_narrow_i32x4(x, y), 8,                               \
    r.i16[i] = sat_s16(i < 4 ? a.i32[i] : b.i32[i - 4]))                                                      \
  X("i16x8.narrow_i32x4_u", I32, I32, EXACT, wasm_u16x8_narrow_i32x4(x, y), 8,                               \
    r.u16[i] = sat_u16(i < 4 ? a.i32[i] : b.i32[i - 4]))                                                      \
  X("i64x2.extmul_low_i32x4_s", I32, I32, EXACT, wasm_i64x2_extmul_low_i32x4(x, y), 2,                        \
    r.i64[i] = (int64_t)a.i32[i] * b.i32[i])                                                                  \
  X("i64x2.extmul_high_i32x4_u", I32, I32, EXACT, wasm_u64x2_extmul_high_u32x4(x, y), 2,                      \
    r.u64[i] = (uint64_t)a.u32[i + 2] * b.u32[i + 2])                                                         \
  X("i64x2.extend_high_i32x4_s", I32, I32, EXACT, wasm_i64x2_extend_high_i32x4(x), 2, r.i64[i] = a.i32[i + 2]) \
  X("f32x4.convert_i32x4_s", I32, I32, EXACT, wasm_f32x4_convert_i32x4(x), 4, r.f32[i] = (float)a.i32[i])      \
  X("f32x4.convert_i32x4_u", I32, I32, EXACT, wasm_f32x4_convert_u32x4(x), 4, r.f32[i] = (float)a.u32[i])      \
  X("f64x2.convert_low_i32x4_s", I32, I32, EXACT, wasm_f64x2_convert_low_i32x4(x), 2, r.f64[i] = a.i32[i])     \
  X("f64x2.convert_low_i32x4_u", I32, I32, EXACT, wasm_f64x2_convert_low_u32x4(x), 2, r.f64[i] = a.u32[i])     \
  X("i32x4.bitmask", I32, I32, EXACT, wasm_u32x4_make(wasm_i32x4_bitmask(x), 0, 0, 0), 4,                     \
    r.u32[0] |= (uint32_t)(a.i32[i] < 0) << i)                                                                \
  X("i64x2.abs", I64, I64, EXACT, wasm_i64x2_abs(x), 2, r.u64[i] = a.i64[i] < 0 ? -a.u64[i] : a.u64[i])       \
  X("i64x2.neg", I64, I64, EXACT, wasm_i64x2_neg(x), 2, r.u64[i] = -a.u64[i])                                 \
  X("i64x2.mul", I64, I64, EXACT, wasm_i64x2_mul(x, y), 2, r.u64[i] = a.u64[i] * b.u64[i])                    \
  X("i64x2.lt_s", I64, I64, EXACT, wasm_i64x2_lt(x, y), 2, r.i64[i] = a.i64[i] < b.i64[i] ? -1 : 0)           \
  X("i64x2.ge_s", I64, I64, EXACT, wasm_i64x2_ge(x, y), 2, r.i64[i] = a.i64[i] >= b.i64[i] ? -1 : 0)          \
  X("i64x2.all_true", I64, I64, EXACT, wasm_u32x4_make(wasm_i64x2_all_true(x), 0, 0, 0), 1,                   \
    r.u32[0] = a.u64[0] != 0 && a.u64[1] != 0)                                                                \
  X("f32x4.add", F32, F32, NAN32, wasm_f32x4_add(x, y), 4, r.f32[i] = a.f32[i] + b.f32[i])                    \
  X("f32x4.sub", F32, F32, NAN32, wasm_f32x4_sub(x, y), 4, r.f32[i] = a.f32[i] - b.f32[i])                    \
  X("f32x4.mul", F32, F32, NAN32, wasm_f32x4_mul(x, y), 4, r.f32[i] = a.f32[i] * b.f32[i])                    \
  X("f32x4.div", F32, F32, NAN32, wasm_f32x4_div(x, y), 4, r.f32[i] = a.f32[i] / b.f32[i])                    \
  X("f32x4.min", F32, F32, NAN32, wasm_f32x4_min(x, y), 4, r.f32[i] = min32(a.f32[i], b.f32[i]))              \
  X("f32x4.max", F32, F32, NAN32, wasm_f32x4_max(x, y), 4, r.f32[i] = max32(a.f32[i], b.f32[i]))              \
  X("f32x4.pmin", F32, F32, EXACT, wasm_f32x4_pmin(x, y), 4, r.f32[i] = b.f32[i] < a.f32[i] ? b.f32[i] : a.f32[i]) \
  X("f32x4.pmax", F32, F32, EXACT, wasm_f32x4_pmax(x, y), 4, r.f32[i] = a.f32[i] < b.f32[i] ? b.f32[i] : a.f32[i]) \
  X("f32x4.sqrt", F32, F32, NAN32, wasm_f32x4_sqrt(x), 4, r.f32[i] = __builtin_sqrtf(a.f32[i]))               \
  X("f32x4.ceil", F32, F32, NAN32, wasm_f32x4_ceil(x), 4, r.f32[i] = __builtin_ceilf(a.f32[i]))               \
  X("f32x4.floor", F32, F32, NAN32, wasm_f32x4_floor(x), 4, r.f32[i] = __builtin_floorf(a.f32[i]))            \
  X("f32x4.trunc", F32, F32, NAN32, wasm_f32x4_trunc(x), 4, r.f32[i] = __builtin_truncf(a.f32[i]))            \
  X("f32x4.nearest", F32, F32, NAN32, wasm_f32x4_nearest(x), 4, r.f32[i] = __builtin_nearbyintf(a.f32[i]))    \
  X("f32x4.abs", F32, F32, EXACT, wasm_f32x4_abs(x), 4, r.u32[i] = a.u32[i] & 0x7fffffffu)                     \
  X("f32x4.neg", F32, F32, EXACT, wasm_f32x4_neg(x), 4, r.u32[i] = a.u32[i] ^ 0x80000000u)                     \
  X("f32x4.eq", F32, F32, EXACT, wasm_f32x4_eq(x, y), 4, r.i32[i] = a.f32[i] == b.f32[i] ? -1 : 0)            \
  X("f32x4.ne", F32, F32, EXACT, wasm_f32x4_ne(x, y), 4, r.i32[i] = a.f32[i] != b.f32[i] ? -1 : 0)            \
  X("f32x4.le", F32, F32, EXACT, wasm_f32x4_le(x, y), 4, r.i32[i] = a.f32[i] <= b.f32[i] ? -1 : 0)            \
  X("i32x4.trunc_sat_f32x4_s", F32, F32, EXACT, wasm_i32x4_trunc_sat_f32x4(x), 4,                             \
    r.i32[i] = trunc_sat_s32(a.f32[i]))                                                                       \
  X("i32x4.trunc_sat_f32x4_u", F32, F32, EXACT, wasm_u32x4_trunc_sat_f32x4(x), 4,                             \
    r.u32[i] = trunc_sat_u32(a.f32[i]))                                                                       \
  X("f64x2.promote_low_f32x4", F32, F32, NAN64, wasm_f64x2_promote_low_f32x4(x), 2, r.f64[i] = a.f32[i])      \
  X("f64x2.add", F64, F64, NAN64, wasm_f64x2_add(x, y), 2, r.f64[i] = a.f64[i] + b.f64[i])                    \
  X("f64x2.div", F64, F64, NAN64, wasm_f64x2_div(x, y), 2, r.f64[i] = a.f64[i] / b.f64[i])                    \
  X("f64x2.min", F64, F64, NAN64, wasm_f64x2_min(x, y), 2, r.f64[i] = min64(a.f64[i], b.f64[i]))              \
  X("f64x2.max", F64, F64, NAN64, wasm_f64x2_max(x, y), 2, r.f64[i] = max64(a.f64[i], b.f64[i]))              \
  X("f64x2.pmin", F64, F64, EXACT, wasm_f64x2_pmin(x, y), 2, r.f64[i] = b.f64[i] < a.f64[i] ? b.f64[i] : a.f64[i]) \
  X("f64x2.pmax", F64, F64, EXACT, wasm_f64x2_pmax(x, y), 2, r.f64[i] = a.f64[i] < b.f64[i] ? b.f64[i] : a.f64[i]) \
  X("f64x2.sqrt", F64, F64, NAN64, wasm_f64x2_sqrt(x), 2, r.f64[i] = __builtin_sqrt(a.f64[i]))                \
  X("f64x2.floor", F64, F64, NAN64, wasm_f64x2_floor(x), 2, r.f64[i] = __builtin_floor(a.f64[i]))             \
  X("f64x2.nearest", F64, F64, NAN64, wasm_f64x2_nearest(x), 2, r.f64[i] = __builtin_nearbyint(a.f64[i]))     \
  X("f64x2.gt", F64, F64, EXACT, wasm_f64x2_gt(x, y), 2, r.i64[i] = a.f64[i] > b.f64[i] ? -1 : 0)             \
  X("i32x4.trunc_sat_f64x2_s_zero", F64, F64, EXACT, wasm_i32x4_trunc_sat_f64x2_zero(x), 2,                   \
    r.i32[i] = trunc_sat_s32(a.f64[i]))                                                                       \
  X("i32x4.trunc_sat_f64x2_u_zero", F64, F64, EXACT, wasm_u32x4_trunc_sat_f64x2_zero(x), 2,                   \
    r.u32[i] = trunc_sat_u32(a.f64[i]))                                                                       \
  X("f32x4.demote_f64x2_zero", F64, F64, NAN32, wasm_f32x4_demote_f64x2_zero(x), 2, r.f32[i] = (float)a.f64[i])

/* Each row becomes "+1", so OPS expands to 0 +1 +1 and so on, a constant that can size arrays.
   Adding a row to LANE_OPS resizes the results and extends the switch, the kinds, the names and
   the modes with it. A row's position in the list is its operation number, so inserting one in the
   middle renumbers those after it. */
#define COUNT_OP(name, ka, kb, mode, simd, lanes, ref) +1
enum { OPS = 0 LANE_OPS(COUNT_OP) };

/* These are the operands of every table, indexed by kind and then by rotation k. Being static
   storage they start as zeros, so lane_fill_edges has to run before lane_tables, or each table
   would only show its operation on zero vectors. */
V lane_edges[KINDS][EDGES];
/* The result for operation op, a-vector k and b-vector m sits at [op][k][m]. One operation takes
   256 vectors of 16 bytes, 4096 bytes in all, and lane_tables hands out the whole array as one
   flat run. */
static V results[OPS][EDGES][EDGES];

/* Vector k, lane i holds value (i + k) % 16 of its kind: every pair of
 * values meets in some lane of some pair of vectors. */
static const int8_t edge_i8[16] = {0, 1, -1, 2, 127, -128, 126, -127, 64, -64, 100, -100, 0x55, -86, 15, -16};
/* The values sit on both sides of the narrowing limits: 128 and -129 just miss int8_t and clamp to
   127 and -128, while 255 still fits uint8_t and 256 does not. 181 * 181 is 32761, just inside
   int16_t. 0x5555 and -21846 (0xAAAA) are alternating bit patterns that complement each other. */
static const int16_t edge_i16[16] = {0,   1,   -1,    32767,  -32768, 32766,  -32767, 128,
                                     -129, 255, 256, 16384, -16384, 0x5555, -21846, 181};
/* 46341 is the smallest positive integer whose square, 2147488281, exceeds INT32_MAX, so it
   exercises the wrap of the 32-bit multiply and the full width of the extended one. 65535 and
   65536 lie on either side of the unsigned 16-bit narrowing limit, and -65536 clamps to 0 there
   but to -32768 in the signed form. */
static const int32_t edge_i32[16] = {0,      1,     -1,     INT32_MAX, INT32_MIN,        INT32_MAX - 1, INT32_MIN + 1, 65535,
                                     65536, -65536, 0x55555555, -0x55555556, 46341, -46341, 1000000, 2};
/* The square of 3037000500 is 9223372037000250000, just past INT64_MAX, so the product only comes
   out right if it wraps modulo 2^64. 0xffffffff and 0x100000000 straddle the boundary between the
   low and high 32-bit halves, where a carry lost between partial products would show. */
static const int64_t edge_i64[16] = {0,           1,          -1,          INT64_MAX,
                                     INT64_MIN,   INT64_MAX - 1, INT64_MIN + 1, 0xffffffffll,
                                     0x100000000ll, -0x100000000ll, 0x5555555555555555ll, -0x5555555555555556ll,
                                     3037000500ll, -3037000500ll, 1000000, 2};
/* +0, -0, 1, -1.5, 2.5, +inf, -inf, quiet NaN, negative NaN with a payload,
 * signalling NaN, the largest finite, the smallest subnormal, 2^31, just
 * below -2^31, 2^32, 0.5. */
static const uint32_t edge_f32[16] = {0x00000000, 0x80000000, 0x3f800000, 0xbfc00000, 0x40200000, 0x7f800000,
                                      0xff800000, 0x7fc00000, 0xffc00001, 0x7fa00000, 0x7f7fffff, 0x00000001,
                                      0x4f000000, 0xcf000001, 0x4f800000, 0x3f000000};
/* The order follows the float table, but the values near the 32-bit limits are finer:
   0xc1e0000000200000 is exactly -2147483649, the first integer below INT32_MIN, which a float
   cannot hold. The values are kept as bits because a C literal cannot portably spell a signalling
   NaN or a chosen payload. */
static const uint64_t edge_f64[16] = {
    0x0000000000000000ull, 0x8000000000000000ull, 0x3ff0000000000000ull, 0xbff8000000000000ull,
    0x4004000000000000ull, 0x7ff0000000000000ull, 0xfff0000000000000ull, 0x7ff8000000000000ull,
    0xfff8000000000001ull, 0x7ff4000000000000ull, 0x7fefffffffffffffull, 0x0000000000000001ull,
    0x41e0000000000000ull, 0xc1e0000000200000ull, 0x41f0000000000000ull, 0x3fe0000000000000ull};
/* 15 and 16 are the last index that selects a byte and the first that yields 0. 127, 128 and 255
   check that the index is taken as unsigned: read as signed, 128 would be -128 and pass a plain
   "less than 16" test. 17 and 32 would select a byte if only the low four bits were used. */
static const uint8_t edge_index[16] = {0, 1, 15, 16, 17, 31, 32, 127, 128, 255, 3, 7, 8, 12, 64, 200};

/* Fills the operand vectors by rotating each edge table, and must be called before lane_tables. In
   lane 0, a holds value k and b holds value m, so the 256 pairs of vectors cover all 256 pairs of
   values, and the same is true of every other lane. Calling it again writes the same contents. */
void lane_fill_edges(void) {
  for (int k = 0; k < EDGES; ++k) {
    for (int i = 0; i < 16; ++i) {
      lane_edges[I8][k].i8[i] = edge_i8[(i + k) % 16];
      lane_edges[INDEX][k].u8[i] = edge_index[(i + k) % 16];
    }
    /* Eight lanes hold only half of the table at a time: vector 3 holds values 3 to 10, and vector
       12 holds 12 to 15 followed by 0 to 3. The modulo makes the later vectors wrap round instead
       of reading past the table. */
    for (int i = 0; i < 8; ++i) lane_edges[I16][k].i16[i] = edge_i16[(i + k) % 16];
    for (int i = 0; i < 4; ++i) {
      lane_edges[I32][k].i32[i] = edge_i32[(i + k) % 16];
      /* The float lanes are written through the integer view so that the NaN bits arrive
         unchanged. On some targets, moving a signalling NaN through a floating-point register sets
         its quiet bit. */
      lane_edges[F32][k].u32[i] = edge_f32[(i + k) % 16];
    }
    for (int i = 0; i < 2; ++i) {
      /* With two lanes, vector k holds just values k and k + 1, and vector 15 holds the last value
         and the first. All 16 rotations are therefore needed to bring every value into both lanes. */
      lane_edges[I64][k].i64[i] = edge_i64[(i + k) % 16];
      lane_edges[F64][k].u64[i] = edge_f64[(i + k) % 16];
    }
  }
}

#ifdef __wasm_simd128__

/* The SIMD form of run: it loads both operands, evaluates the one intrinsic expression chosen by
   op, and stores the result. The rows refer to the operands as x and y, so these names must stay
   in scope. An op outside the list matches no case and returns the zero vector that r starts with. */
static V run(int op, const V* a, const V* b) {
  v128_t x = wasm_v128_load(a), y = wasm_v128_load(b), r = wasm_i64x2_const(0, 0);
  (void)y;
  switch (op) {
/* The ref argument is dropped here, so the reference helpers need not exist in this build. Only
   the simd expression is expanded, and its value must be a v128_t; that is why the bitmask and
   all_true rows wrap their scalar result in lane 0 of a vector. */
#define CASE(name, ka, kb, mode, simd, lanes, ref) \
  case __COUNTER__ - base - 1:                     \
    r = simd;                                      \
    break;
    /* __COUNTER__ goes up by one at each expansion, so base fixes the starting point whatever its
       value. If base is 7, the first row sees 8 and becomes case 8 - 7 - 1 = 0, the second becomes
       case 1, and so on in list order. base must stand before LANE_OPS, and each CASE may use
       __COUNTER__ only once, or the labels would skip numbers. */
    enum { base = __COUNTER__ };
    LANE_OPS(CASE)
#undef CASE
  }
  V out;
  wasm_v128_store(&out, r);
  return out;
}

#else

/* The saturating helpers take an int because C promotes narrow lanes before adding or subtracting,
   so the true sum is still there to clamp: 127 + 127 arrives as 254 and becomes 127, and -128 -
   127 arrives as -255 and becomes -128. */
static int8_t sat_s8(int x) { return x < -128 ? -128 : x > 127 ? 127 : (int8_t)x; }
/* Negative input clamps to 0, which serves two uses: an unsigned difference such as 0 - 255, and
   the unsigned narrowing, whose source lanes are read as signed. An i16 lane of -1 therefore gives
   0, not 255. */
static uint8_t sat_u8(int x) { return x < 0 ? 0 : x > 255 ? 255 : (uint8_t)x; }
/* Besides sums and narrowing, this clamps the one Q15 product that leaves the range: -32768 *
   -32768 is 2^30, and adding 0x4000 and shifting right by 15 gives 32768, which becomes 32767. */
static int16_t sat_s16(int x) { return x < -32768 ? -32768 : x > 32767 ? 32767 : (int16_t)x; }
/* The i32 lanes are passed in as signed, so INT32_MIN gives 0. For sums, 65535 + 65535 arrives as
   131070 and gives 65535. */
static uint16_t sat_u16(int x) { return x < 0 ? 0 : x > 65535 ? 65535 : (uint16_t)x; }
/* Adds up the lowest bit and shifts until nothing is left, so zero returns 0 without entering the
   loop. 0x55 gives 4. The parameter is unsigned, so the shift brings in zeros and the loop ends
   after at most eight steps. */
static uint8_t popcount(uint8_t x) {
  uint8_t n = 0;
  for (; x; x >>= 1) n += x & 1;
  return n;
}
/* Returns 1 or 0 rather than a lane mask of all ones, matching the scalar result of the all_true
   intrinsic, which goes into lane 0. */
static uint32_t all_nonzero(const uint8_t* p, int n) {
  for (int i = 0; i < n; ++i)
    if (!p[i]) return 0;
  return 1;
}
/* This must list the same 16 numbers as the wasm_i8x16_shuffle row. The intrinsic requires its
   lane numbers as compile-time constants, so they are written out there and cannot be read from
   this array. */
static const uint8_t shuffle_lanes[16] = {0, 17, 2, 19, 4, 21, 6, 23, 31, 30, 9, 8, 16, 15, 1, 1};
/* Numbers 0 to 15 pick a byte of a, and 16 to 31 a byte of b. Result lane 1 has number 17 and
   takes b.u8[1]; result lane 8 has number 31 and takes b.u8[15]. */
static uint8_t shuffle_lane(V a, V b, int i) {
  int l = shuffle_lanes[i];
  return l < 16 ? a.u8[l] : b.u8[l - 16];
}
/* Exposes the sign bit, which a comparison cannot do for zeros since -0.0 == 0.0 is true. */
static uint64_t bits64(double x) {
  union { double f; uint64_t u; } v = {x};
  return v.u;
}
/* NaN if either is; -0 below +0. A float's min or max is the same in
 * double: it picks an operand (NaNs stay NaNs). */
static double min64(double a, double b) {
  if (a != a || b != b) return a + b;
  /* Equal operands matter only for zeros of opposite sign: for a = +0 and b = -0 the sign bit of a
     is clear, so b, the -0, is returned. For other equal values both choices have the same bits. */
  if (a == b) return (bits64(a) >> 63) ? a : b;
  return a < b ? a : b;
}
/* Mirrors min64 with the zero choice reversed: for a = -0 and b = +0 the sign bit of a is set, so
   b, the +0, is returned. */
static double max64(double a, double b) {
  if (a != a || b != b) return a + b;
  if (a == b) return (bits64(a) >> 63) ? b : a;
  return a > b ? a : b;
}
/* Widening a float to double is exact, and the value that comes back is one of the two operands,
   so the narrowing cast does not round. NaN bits may change on the way, which the NAN32 mode of
   these rows allows for. */
static float min32(float a, float b) { return (float)min64(a, b); }
static float max32(float a, float b) { return (float)max64(a, b); }
/* Serves both float and double lanes, since every float fits a double exactly. C leaves an
   out-of-range conversion to int32_t undefined, so the limits are handled before the cast. The NaN
   test must come first because a NaN fails both range comparisons and would reach the cast. */
static int32_t trunc_sat_s32(double x) {
  if (x != x) return 0;
  /* The bound is one below INT32_MIN because the cast drops the fraction: -2147483648.5 still
     truncates to a valid -2147483648, while -2147483649.0 is the first value that does not fit. */
  if (x <= -2147483649.0) return INT32_MIN;
  if (x >= 2147483648.0) return INT32_MAX;
  return (int32_t)x;
}
/* Values between -1 and 0 are let through to the cast, which truncates them to 0. At the top,
   4294967295.5 still truncates to UINT32_MAX, and 2^32 is the first value that has to be clamped. */
static uint32_t trunc_sat_u32(double x) {
  if (x != x || x <= -1.0) return 0;
  if (x >= 4294967296.0) return UINT32_MAX;
  return (uint32_t)x;
}

/* The plain C form of run, with the same signature and numbering as the SIMD one. The rows refer
   to a, b, r and i by name, so the operands are copied into locals with exactly these names. */
static V run(int op, const V* pa, const V* pb) {
  V a = *pa, b = *pb, r;
  /* The result has to start at zero. The bitmask rows OR their bits into r.u32[0], and rows that
     write fewer than 16 bytes, such as trunc_sat_f64x2_s_zero with two 32-bit lanes, depend on the
     rest being 0. */
  for (int i = 0; i < 16; ++i) r.u8[i] = 0;
  switch (op) {
/* Here the simd argument is dropped and ref runs once per lane. The lanes value counts result
   lanes for most rows, but source lanes for bitmask, where lanes 0 and 5 being negative give 1 +
   32 = 33. The all_true rows use 1, as their expression looks at the whole vector in one go. */
#define CASE(name, ka, kb, mode, simd, lanes, ref) \
  case __COUNTER__ - base - 1:                     \
    for (int i = 0; i < lanes; ++i) ref;           \
    break;
    /* The numbering works as in the SIMD form: the first row after base is case 0. Both builds
       thus give an operation the same number, which is what makes their tables comparable entry by
       entry. */
    enum { base = __COUNTER__ };
    LANE_OPS(CASE)
#undef CASE
  }
  (void)b;
  return r;
}

#endif

/* Runs every table; returns where the results lie: OPS x 16 x 16 vectors. */
V* lane_tables(void) {
  /* Tells the loop which edge vectors to feed each operation. The two kinds differ only for
     swizzle, whose second operand comes from INDEX; the one-operand rows name a second kind too,
     though their expressions do not read it. */
  static const uint8_t kinds[OPS][2] = {
#define KINDS_OF(name, ka, kb, mode, simd, lanes, ref) {ka, kb},
      LANE_OPS(KINDS_OF)
#undef KINDS_OF
  };
  /* k selects the first operand and m the second, so m varies fastest in memory. For a one-operand
     row, the 16 results of a given k are all equal. */
  for (int op = 0; op < OPS; ++op)
    for (int k = 0; k < EDGES; ++k)
      for (int m = 0; m < EDGES; ++m) results[op][k][m] = run(op, &lane_edges[kinds[op][0]][k], &lane_edges[kinds[op][1]][m]);
  /* The flat index is op * 256 + k * 16 + m: operation 2 with k = 3 and m = 5 is vector 565, at
     byte 9040. The memory is static, so the caller must not free it, and another call overwrites
     it. */
  return &results[0][0][0];
}

/* Gives the caller the length of the lane_tables result, which is this count times 256 vectors,
   and the upper bound for op. */
int lane_op_count(void) { return OPS; }

#ifndef __wasm__
/* Names and modes are left out of the wasm build, so a test gets them from the native one. Since
   they expand from the same list, index op here describes table op of either build. */
static const char* const names[OPS] = {
#define NAME_OF(name, ka, kb, mode, simd, lanes, ref) name,
    LANE_OPS(NAME_OF)
#undef NAME_OF
};
/* Tells the comparison how strict to be. Arithmetic rows get a NaN mode, as the bits of a computed
   NaN may vary between machines; pmin, pmax, abs and neg stay EXACT, because they just copy an
   operand or change its sign bit. */
static const uint8_t modes[OPS] = {
#define MODE_OF(name, ka, kb, mode, simd, lanes, ref) mode,
    LANE_OPS(MODE_OF)
#undef MODE_OF
};
/* op must be from 0 to lane_op_count() - 1, as the index is not checked. The returned string is a
   literal and lives as long as the program. */
const char* lane_op_name(int op) { return names[op]; }
/* Returns EXACT, NAN32 or NAN64 as an int, under the same bounds on op. The NaN width follows the
   result lanes, not the operands: promote_low_f32x4 reads floats but is NAN64. */
int lane_op_mode(int op) { return modes[op]; }
#endif
