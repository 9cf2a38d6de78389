// The lanes of the SIMD instructions in portable C++: GCC vector types
// (which clang reads too) where every lane does the same plain operation,
// loops over the lanes elsewhere. Each result is what the code says, whatever
// vector instructions the build machine has; integer lanes wrap through
// unsigned types, float lanes keep IEEE results and their NaN bits.
#include "simd.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <tuple>
#include <type_traits>
#include <utility>

#include "numeric.hpp"

namespace wasm {

namespace {

// The handlers copy whole vectors between frame slots, memory and registers with memcpy, so lane 0
// has to sit at the lowest address and a lane's low byte has to come first.
static_assert(std::endian::native == std::endian::little, "lanes are read in memory order");

// Signedness lives in the vector type: it selects signed or unsigned comparison, arithmetic or
// logical right shift, and sign or zero extension. The bits are the same either way, so handlers
// pick whichever view the operation needs.
typedef int8_t i8x16 __attribute__((vector_size(16)));
typedef uint8_t u8x16 __attribute__((vector_size(16)));
typedef int16_t i16x8 __attribute__((vector_size(16)));
typedef uint16_t u16x8 __attribute__((vector_size(16)));
typedef int32_t i32x4 __attribute__((vector_size(16)));
typedef uint32_t u32x4 __attribute__((vector_size(16)));
typedef int64_t i64x2 __attribute__((vector_size(16)));
typedef uint64_t u64x2 __attribute__((vector_size(16)));
typedef float f32x4 __attribute__((vector_size(16)));
typedef double f64x2 __attribute__((vector_size(16)));

// Subscripting yields a reference to a lane, so the reference and qualifiers are stripped to leave
// the plain scalar type.
template <class V>
using Elem = std::remove_cvref_t<decltype(std::declval<V&>()[0])>;
// The number of lanes in the 16 bytes: 16 for u8x16, 2 for f64x2.
template <class V>
constexpr int kLanes = int(16 / sizeof(Elem<V>));

// Frame slots: a vector takes two, an i32 or i64 one.
template <class T>
T get(const uint64_t* p) {
  // Slots are uint64_t and so promise only 8-byte alignment; memcpy avoids the 16-byte alignment
  // that dereferencing a vector pointer would assume.
  if constexpr (sizeof(T) == 16) {
    T v;
    std::memcpy(&v, p, 16);
    return v;
  } else {
    // Scalar operands are limited to the two unsigned types, so a lambda that declares a float or
    // a narrow parameter fails to compile. Reading a uint32_t drops the upper half of the slot.
    static_assert(std::is_same_v<T, uint32_t> || std::is_same_v<T, uint64_t>);
    return T(*p);
  }
}
// Writes a result by its size. A vector fills two slots; a scalar fills one, and a 4-byte result
// is zero-extended, so the upper half of its slot becomes 0. Comparison results, whose lanes are
// signed integers whatever the operands were, go through the 16-byte branch unchanged.
template <class T>
void put(uint64_t* p, T v) {
  if constexpr (sizeof(T) == 16) std::memcpy(p, &v, 16);
  else if constexpr (sizeof(T) == 4) p[0] = std::bit_cast<uint32_t>(v);
  else p[0] = std::bit_cast<uint64_t>(v);
}

// The parameter types of a lambda.
template <class F>
struct Sig : Sig<decltype(&F::operator())> {};
// Matches the const call operator of a non-mutable lambda and takes its parameter list apart. The
// primary template inherits from this one, so Sig can be given the lambda type itself.
template <class C, class R, class... A>
struct Sig<R (C::*)(A...) const> {
  template <size_t I>
  using Arg = std::tuple_element_t<I, std::tuple<A...>>;
};
// The type found here decides how get reads an operand, so changing a lambda's parameter type
// changes how many slots its handler reads.
template <class F, size_t I>
using Arg = typename Sig<F>::template Arg<I>;

// Handlers by operand shape (see compiled.hpp): F is a captureless lambda.
template <class F>
const Instr* un(const Instr* ip, uint64_t* fp, uint8_t*, uint64_t) {
  // A captureless lambda type can be default-constructed, so F{} recreates the operation from its
  // type and the handler needs no state beyond the instruction and the frame.
  put(fp + ip->a, F{}(get<Arg<F, 0>>(fp + ip->b)));
  return ip + 1;
}
template <class F>
const Instr* bin(const Instr* ip, uint64_t* fp, uint8_t*, uint64_t) {
  // Both operands are copied out before the result is written, so the destination slots may
  // overlap either source.
  auto x = get<Arg<F, 0>>(fp + ip->b);
  auto y = get<Arg<F, 1>>(fp + ip->c);
  put(fp + ip->a, F{}(x, y));
  return ip + 1;
}
template <class F>
const Instr* un_lane(const Instr* ip, uint64_t* fp, uint8_t*, uint64_t) {
  // The bits of op above the low 16 carry the lane index. It is used as a subscript without a
  // range check, so it must already be below the lane count.
  put(fp + ip->a, F{}(get<Arg<F, 0>>(fp + ip->b), ip->op >> 16));
  return ip + 1;
}
template <class F>
const Instr* bin_lane(const Instr* ip, uint64_t* fp, uint8_t*, uint64_t) {
  auto x = get<Arg<F, 0>>(fp + ip->b);
  auto y = get<Arg<F, 1>>(fp + ip->c);
  put(fp + ip->a, F{}(x, y, ip->op >> 16));
  return ip + 1;
}
template <class F>
const Instr* tern(const Instr* ip, uint64_t* fp, uint8_t*, uint64_t) {
  auto x = get<Arg<F, 0>>(fp + ip->b);
  auto y = get<Arg<F, 1>>(fp + ip->c);
  // Three sources and a destination don't fit in a, b and c, so the third source slot sits in
  // field a of the following Instr. That entry is data, which is why the handler returns ip + 2.
  auto z = get<Arg<F, 2>>(fp + ip[1].a);
  put(fp + ip->a, F{}(x, y, z));
  return ip + 2;
}

// Memory: the whole access is checked before anything is read or written.
inline bool address(const Instr* ip, uint32_t slot, const uint64_t* fp, uint64_t n, uint64_t size, uint64_t& ea) {
  // The base is cut to 32 bits but the sum is made in 64, so base 0xffffffff with offset 1 gives
  // 0x100000000 and fails the check against a smaller memory, where a 32-bit sum would wrap to 0.
  ea = uint64_t(uint32_t(fp[slot])) + ip->c;
  // The end may equal the size: with 65536 bytes, a 16-byte access at 65520 passes and one at
  // 65521 fails.
  return ea + n <= size;
}
// F makes the vector from the N bytes read.
template <unsigned N, class F>
const Instr* load(const Instr* ip, uint64_t* fp, uint8_t* mem, uint64_t size) {
  uint64_t ea;
  // Null in place of the next instruction reports an access out of bounds; the destination slots
  // are untouched at that point. N is the number of bytes F reads, not the size of the vector it
  // builds, so the two must agree at each use.
  if (!address(ip, ip->b, fp, N, size, ea)) return nullptr;
  put(fp + ip->a, F{}(mem + ea));
  return ip + 1;
}
// Operand roles differ from load: a holds the address slot and b the value. The 16 bytes go
// straight from the two slots to memory.
const Instr* store(const Instr* ip, uint64_t* fp, uint8_t* mem, uint64_t size) {
  uint64_t ea;
  if (!address(ip, ip->a, fp, 16, size, ea)) return nullptr;
  std::memcpy(mem + ea, fp + ip->b, 16);
  return ip + 1;
}
// Replaces one lane of an existing vector with a value from memory. Destination, address and
// offset use up a, b and c, so the old vector's slot is in the next Instr, and the handler steps
// over both.
template <class V>
const Instr* load_lane(const Instr* ip, uint64_t* fp, uint8_t* mem, uint64_t size) {
  uint64_t ea;
  // Only the lane's own bytes are checked, so a one-byte lane may be loaded from the last byte of
  // memory.
  if (!address(ip, ip->b, fp, sizeof(Elem<V>), size, ea)) return nullptr;
  V v = get<V>(fp + ip[1].a);
  Elem<V> x;
  std::memcpy(&x, mem + ea, sizeof x);
  v[ip->op >> 16] = x;
  put(fp + ip->a, v);
  return ip + 2;
}
// With no destination slot to name, the vector fits in b and the instruction takes a single Instr,
// unlike load_lane.
template <class V>
const Instr* store_lane(const Instr* ip, uint64_t* fp, uint8_t* mem, uint64_t size) {
  uint64_t ea;
  if (!address(ip, ip->a, fp, sizeof(Elem<V>), size, ea)) return nullptr;
  Elem<V> x = get<V>(fp + ip->b)[ip->op >> 16];
  std::memcpy(mem + ea, &x, sizeof x);
  return ip + 1;
}

// Lane loops.
template <class R, class V, class F>
R map_to(V a, F f) {
  R r;
  // The source's lane count drives the loop, so R needs the same number of lanes; with more, the
  // rest of r would stay unset. Conversions from two lanes to four are therefore written out by
  // hand in make_handlers.
  for (int i = 0; i < kLanes<V>; ++i) r[i] = f(a[i]);
  return r;
}
template <class V, class F>
V each(V a, F f) {
  return map_to<V>(a, f);
}
template <class V, class F>
V each2(V a, V b, F f) {
  V r;
  for (int i = 0; i < kLanes<V>; ++i) r[i] = f(a[i], b[i]);
  return r;
}

// Clamps in 64 bits and then narrows: 300 becomes 127 as int8_t and 255 as uint8_t, and -5 becomes
// 0 as uint8_t. T must have limits that fit in int64_t, which rules out uint64_t.
template <class T>
T saturate(int64_t x) {
  return T(std::clamp<int64_t>(x, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
}

// Lanes read as a narrower type.
template <class R, class V>
R widen(V a, int from) {
  // Takes kLanes<R> lanes starting at `from`. The source lane type decides the extension: byte
  // 0xff becomes 0xffff through i8x16 and 0x00ff through u8x16.
  R r;
  for (int i = 0; i < kLanes<R>; ++i) r[i] = Elem<R>(a[from + i]);
  return r;
}
template <class R, class V>
R narrow(V a, V b) {
  R r;
  // The n lanes of a fill the low half of the result and those of b the high half. The uses below
  // pass signed sources even for unsigned results, so a negative lane clamps to 0 there.
  constexpr int n = kLanes<V>;
  for (int i = 0; i < n; ++i) {
    r[i] = saturate<Elem<R>>(a[i]);
    r[n + i] = saturate<Elem<R>>(b[i]);
  }
  return r;
}
template <class R, class V>
R extmul(V a, V b, int from) {
  R r;
  // Both factors are widened before multiplying, so the product fits the wider lane: -128 * -128
  // is 16384 in 16 signed bits, and 255 * 255 is 65025 in 16 unsigned bits.
  for (int i = 0; i < kLanes<R>; ++i) r[i] = Elem<R>(Elem<R>(a[from + i]) * Elem<R>(b[from + i]));
  return r;
}
template <class R, class V>
R pairwise(V a) {
  R r;
  // Adds neighbours 2i and 2i + 1 after widening, so 127 + 127 gives 254 in a 16-bit lane instead
  // of wrapping.
  for (int i = 0; i < kLanes<R>; ++i) r[i] = Elem<R>(Elem<R>(a[2 * i]) + Elem<R>(a[2 * i + 1]));
  return r;
}

// Negates in the unsigned type, because the smallest value has no positive counterpart and signed
// negation could overflow. It wraps to itself: -128 in an 8-bit lane stays -128.
template <class V>
V abs_lanes(V a) {
  using U = std::make_unsigned_t<Elem<V>>;
  return each(a, [](auto x) { return Elem<V>(x < 0 ? U(U(0) - U(x)) : U(x)); });
}
template <class V>
uint32_t all_true(V a) {
  for (int i = 0; i < kLanes<V>; ++i)
    if (a[i] == 0) return 0;
  return 1;
}
// Gathers the sign bits, lane 0 into bit 0: lanes {-1, 5, -7, 0} give 0b0101. V must be signed,
// since an unsigned lane is not below zero and would contribute nothing.
template <class V>
uint32_t bitmask(V a) {
  uint32_t m = 0;
  for (int i = 0; i < kLanes<V>; ++i) m |= uint32_t(a[i] < 0) << i;
  return m;
}
// For the 8- and 16-bit lanes used here the 64-bit sum is exact, so saturation sees the true
// value: 100 + 100 in a signed byte becomes 127.
template <class V>
V add_sat(V a, V b) {
  return each2(a, b, [](auto x, auto y) { return saturate<Elem<V>>(int64_t(x) + int64_t(y)); });
}
// The difference is signed even for unsigned lanes, so 3 - 5 in an unsigned byte reaches saturate
// as -2 and becomes 0.
template <class V>
V sub_sat(V a, V b) {
  return each2(a, b, [](auto x, auto y) { return saturate<Elem<V>>(int64_t(x) - int64_t(y)); });
}
template <class V>
V min_lanes(V a, V b) {
  return each2(a, b, [](auto x, auto y) { return std::min(x, y); });
}
template <class V>
V max_lanes(V a, V b) {
  return each2(a, b, [](auto x, auto y) { return std::max(x, y); });
}
// Rounds halves up: 1 and 2 average to 2. Summing in 32 bits keeps the carry, so 255 and 255 give
// 255.
template <class V>
V avgr(V a, V b) {
  return each2(a, b, [](auto x, auto y) { return Elem<V>((uint32_t(x) + uint32_t(y) + 1) >> 1); });
}

// Floats. pmin and pmax pick one operand's bits, NaN or not.
template <class U, class V>
U pick(V mask_source_a, V mask_source_b, U a, U b) {
  // The comparison yields all-ones or all-zero lanes, which then select b or a bit by bit. A NaN
  // on either side makes it false, so a is kept, and so are equal values such as -0.0 against
  // +0.0.
  U m = std::bit_cast<U>(mask_source_a < mask_source_b);
  return (b & m) | (a & ~m);
}
template <class V>
V fmin_lanes(V a, V b) {
  // The scalar helper settles NaN and signed zeros for each pair, so this differs from pmin, which
  // only compares and selects.
  return each2(a, b, [](auto x, auto y) { return wasm_min(x, y); });
}
template <class V>
V fmax_lanes(V a, V b) {
  return each2(a, b, [](auto x, auto y) { return wasm_max(x, y); });
}
template <class V>
V sqrt_lanes(V a) {
  return each(a, [](auto x) { return std::sqrt(x); });
}
template <class V>
V ceil_lanes(V a) {
  return each(a, [](auto x) { return rounded(x, [](auto v) { return std::ceil(v); }); });
}
template <class V>
V floor_lanes(V a) {
  return each(a, [](auto x) { return rounded(x, [](auto v) { return std::floor(v); }); });
}
template <class V>
V trunc_lanes(V a) {
  return each(a, [](auto x) { return rounded(x, [](auto v) { return std::trunc(v); }); });
}
template <class V>
V nearest_lanes(V a) {
  // std::nearbyint follows the current rounding mode; in the default mode ties go to the even
  // neighbour, so 2.5 gives 2 and 3.5 gives 4.
  return each(a, [](auto x) { return rounded(x, [](auto v) { return std::nearbyint(v); }); });
}

// Adding a scalar to a vector broadcasts it, so each lane becomes 0 + x. That is exact for the
// integer vectors used below; with float lanes, 0.0 + -0.0 would lose the sign of zero.
template <class T>
T splat(Elem<T> x) {
  T v{};
  return v + x;
}

// Handler templates take a lambda's type, not its value. The macro is variadic because commas in
// the lambda's parameter list and body would otherwise split it into several arguments.
#define FN(...) decltype(__VA_ARGS__)

// Comparisons giving all-ones lanes, in opcode order: eq, ne, lt_s, lt_u,
// gt_s, gt_u, le_s, le_u, ge_s, ge_u.
template <class S, class U>
constexpr void integer_compares(std::array<SimdHandler, 256>& t, int at) {
  // Equality is the same for either signedness, so U serves both entries. Order is not: byte 0xff
  // is below 1 as signed (-1) and above it as unsigned (255), hence the pairs that follow.
  t[at + 0] = bin<FN([](U a, U b) { return a == b; })>;
  t[at + 1] = bin<FN([](U a, U b) { return a != b; })>;
  t[at + 2] = bin<FN([](S a, S b) { return a < b; })>;
  t[at + 3] = bin<FN([](U a, U b) { return a < b; })>;
  t[at + 4] = bin<FN([](S a, S b) { return a > b; })>;
  t[at + 5] = bin<FN([](U a, U b) { return a > b; })>;
  t[at + 6] = bin<FN([](S a, S b) { return a <= b; })>;
  t[at + 7] = bin<FN([](U a, U b) { return a <= b; })>;
  t[at + 8] = bin<FN([](S a, S b) { return a >= b; })>;
  t[at + 9] = bin<FN([](U a, U b) { return a >= b; })>;
}
// eq, ne, lt, gt, le, ge.
template <class F>
constexpr void float_compares(std::array<SimdHandler, 256>& t, int at) {
  t[at + 0] = bin<FN([](F a, F b) { return a == b; })>;
  // With a NaN operand this is the one comparison in the group that gives all ones; the other five
  // give zero.
  t[at + 1] = bin<FN([](F a, F b) { return a != b; })>;
  t[at + 2] = bin<FN([](F a, F b) { return a < b; })>;
  t[at + 3] = bin<FN([](F a, F b) { return a > b; })>;
  t[at + 4] = bin<FN([](F a, F b) { return a <= b; })>;
  t[at + 5] = bin<FN([](F a, F b) { return a >= b; })>;
}
// shl, shr_s, shr_u: the count is taken modulo the lane width.
template <class S, class U>
constexpr void shifts(std::array<SimdHandler, 256>& t, int at) {
  // Lane widths are powers of two, so the mask is the modulo: for 8-bit lanes it is 7, and a count
  // of 9 shifts by 1. It also keeps the count below the lane width, as C++ needs.
  constexpr uint32_t mask = sizeof(Elem<U>) * 8 - 1;
  t[at + 0] = bin<FN([](U a, uint32_t n) { return a << Elem<U>(n & mask); })>;
  // The signed lane type makes this shift copy the sign bit: 0x80 shifted by 1 gives 0xc0 here and
  // 0x40 in the unsigned entry below.
  t[at + 1] = bin<FN([](S a, uint32_t n) { return a >> Elem<S>(n & mask); })>;
  t[at + 2] = bin<FN([](U a, uint32_t n) { return a >> Elem<U>(n & mask); })>;
}
// add, add_sat_s, add_sat_u, sub, sub_sat_s, sub_sat_u.
template <class S, class U>
constexpr void add_sub(std::array<SimdHandler, 256>& t, int at) {
  t[at + 0] = bin<FN([](U a, U b) { return a + b; })>;
  t[at + 1] = bin<FN([](S a, S b) { return add_sat(a, b); })>;
  t[at + 2] = bin<FN([](U a, U b) { return add_sat(a, b); })>;
  t[at + 3] = bin<FN([](U a, U b) { return a - b; })>;
  t[at + 4] = bin<FN([](S a, S b) { return sub_sat(a, b); })>;
  t[at + 5] = bin<FN([](U a, U b) { return sub_sat(a, b); })>;
}
// min_s, min_u, max_s, max_u.
template <class S, class U>
constexpr void min_max(std::array<SimdHandler, 256>& t, int at) {
  t[at + 0] = bin<FN([](S a, S b) { return min_lanes(a, b); })>;
  t[at + 1] = bin<FN([](U a, U b) { return min_lanes(a, b); })>;
  t[at + 2] = bin<FN([](S a, S b) { return max_lanes(a, b); })>;
  t[at + 3] = bin<FN([](U a, U b) { return max_lanes(a, b); })>;
}
// abs, neg, (popcnt or nothing), all_true, bitmask.
template <class S, class U>
constexpr void unary_tests(std::array<SimdHandler, 256>& t, int at) {
  t[at + 0] = un<FN([](S a) { return abs_lanes(a); })>;
  t[at + 1] = un<FN([](U a) { return U{} - a; })>;
  // Entry at + 2 is skipped. make_handlers fills it separately for 0x62 and 0x82 and leaves it
  // null for 0xa2 and 0xc2.
  t[at + 3] = un<FN([](U a) { return all_true(a); })>;
  t[at + 4] = un<FN([](S a) { return bitmask(a); })>;
}
// extend_low_s, extend_high_s, extend_low_u, extend_high_u of the narrower
// lanes S, U into R.
template <class R, class RU, class S, class U>
constexpr void extends(std::array<SimdHandler, 256>& t, int at) {
  // The wide lane count is also the index where the narrow vector's upper half begins, 8 when
  // bytes become 16-bit lanes.
  constexpr int half = kLanes<R>;
  t[at + 0] = un<FN([](S a) { return widen<R>(a, 0); })>;
  t[at + 1] = un<FN([](S a) { return widen<R>(a, half); })>;
  t[at + 2] = un<FN([](U a) { return widen<RU>(a, 0); })>;
  t[at + 3] = un<FN([](U a) { return widen<RU>(a, half); })>;
}
// extmul_low_s, extmul_high_s, extmul_low_u, extmul_high_u.
template <class R, class RU, class S, class U>
constexpr void extmuls(std::array<SimdHandler, 256>& t, int at) {
  constexpr int half = kLanes<R>;
  t[at + 0] = bin<FN([](S a, S b) { return extmul<R>(a, b, 0); })>;
  t[at + 1] = bin<FN([](S a, S b) { return extmul<R>(a, b, half); })>;
  t[at + 2] = bin<FN([](U a, U b) { return extmul<RU>(a, b, 0); })>;
  t[at + 3] = bin<FN([](U a, U b) { return extmul<RU>(a, b, half); })>;
}
// add, sub, mul, div, min, max, pmin, pmax.
template <class F, class U>
constexpr void float_arith(std::array<SimdHandler, 256>& t, int at) {
  t[at + 0] = bin<FN([](F a, F b) { return a + b; })>;
  t[at + 1] = bin<FN([](F a, F b) { return a - b; })>;
  t[at + 2] = bin<FN([](F a, F b) { return a * b; })>;
  t[at + 3] = bin<FN([](F a, F b) { return a / b; })>;
  t[at + 4] = bin<FN([](F a, F b) { return fmin_lanes(a, b); })>;
  t[at + 5] = bin<FN([](F a, F b) { return fmax_lanes(a, b); })>;
  // pmin: b < a ? b : a;  pmax: a < b ? b : a.
  t[at + 6] = bin<FN([](F a, F b) { return pick(b, a, std::bit_cast<U>(a), std::bit_cast<U>(b)); })>;
  // Operands are swapped relative to pmin so that a is still what remains when the comparison is
  // false.
  t[at + 7] = bin<FN([](F a, F b) { return pick(a, b, std::bit_cast<U>(a), std::bit_cast<U>(b)); })>;
}

// Builds the table indexed by SIMD opcode. Entries start null and stay so where no handler is
// assigned, as at 0x0d, so a caller has to tell those apart before calling. The group helpers
// write runs of consecutive entries, so a base index must leave room for its whole run.
constexpr std::array<SimdHandler, 256> make_handlers() {
  std::array<SimdHandler, 256> t{};
  // Loads and stores.
  t[0x00] = load<16, FN([](const uint8_t* p) {
                   u64x2 v;
                   std::memcpy(&v, p, 16);
                   return v;
                 })>;
  t[0x01] = load<8, FN([](const uint8_t* p) {
                   // The vector is zeroed first because only 8 of its 16 bytes are read from
                   // memory; widen then takes just that low half.
                   i8x16 v{};
                   std::memcpy(&v, p, 8);
                   return widen<i16x8>(v, 0);
                 })>;
  t[0x02] = load<8, FN([](const uint8_t* p) {
                   u8x16 v{};
                   std::memcpy(&v, p, 8);
                   return widen<u16x8>(v, 0);
                 })>;
  t[0x03] = load<8, FN([](const uint8_t* p) {
                   i16x8 v{};
                   std::memcpy(&v, p, 8);
                   return widen<i32x4>(v, 0);
                 })>;
  t[0x04] = load<8, FN([](const uint8_t* p) {
                   u16x8 v{};
                   std::memcpy(&v, p, 8);
                   return widen<u32x4>(v, 0);
                 })>;
  t[0x05] = load<8, FN([](const uint8_t* p) {
                   i32x4 v{};
                   std::memcpy(&v, p, 8);
                   return widen<i64x2>(v, 0);
                 })>;
  t[0x06] = load<8, FN([](const uint8_t* p) {
                   u32x4 v{};
                   std::memcpy(&v, p, 8);
                   return widen<u64x2>(v, 0);
                 })>;
  t[0x07] = load<1, FN([](const uint8_t* p) { return splat<u8x16>(*p); })>;
  t[0x08] = load<2, FN([](const uint8_t* p) {
                   uint16_t x;
                   // The address may have any alignment, so the scalar is copied out bytewise
                   // instead of being read through a cast pointer.
                   std::memcpy(&x, p, 2);
                   return splat<u16x8>(x);
                 })>;
  t[0x09] = load<4, FN([](const uint8_t* p) {
                   uint32_t x;
                   std::memcpy(&x, p, 4);
                   return splat<u32x4>(x);
                 })>;
  t[0x0a] = load<8, FN([](const uint8_t* p) {
                   uint64_t x;
                   std::memcpy(&x, p, 8);
                   return splat<u64x2>(x);
                 })>;
  t[0x5c] = load<4, FN([](const uint8_t* p) {
                   // The zeroed vector supplies the upper lanes, and only 4 bytes are checked and
                   // read.
                   u32x4 v{};
                   std::memcpy(&v, p, 4);
                   return v;
                 })>;
  t[0x5d] = load<8, FN([](const uint8_t* p) {
                   u64x2 v{};
                   std::memcpy(&v, p, 8);
                   return v;
                 })>;
  t[0x0b] = store;
  t[0x54] = load_lane<u8x16>;
  t[0x55] = load_lane<u16x8>;
  t[0x56] = load_lane<u32x4>;
  t[0x57] = load_lane<u64x2>;
  t[0x58] = store_lane<u8x16>;
  t[0x59] = store_lane<u16x8>;
  t[0x5a] = store_lane<u32x4>;
  t[0x5b] = store_lane<u64x2>;

  // Lanes: swizzle, splats, extract and replace (floats by their bits).
  t[0x0e] = bin<FN([](u8x16 a, u8x16 s) {
    u8x16 r;
    // The selector lanes are unsigned, so any value from 16 to 255 yields 0 and the subscript into
    // a stays within 0 to 15.
    for (int i = 0; i < 16; ++i) r[i] = s[i] < 16 ? a[s[i]] : 0;
    return r;
  })>;
  t[0x0f] = un<FN([](uint32_t x) { return splat<u8x16>(uint8_t(x)); })>;
  t[0x10] = un<FN([](uint32_t x) { return splat<u16x8>(uint16_t(x)); })>;
  t[0x11] = un<FN([](uint32_t x) { return splat<u32x4>(x); })>;
  t[0x12] = un<FN([](uint64_t x) { return splat<u64x2>(x); })>;
  // A float's slot holds its bits, so the integer splats serve the float forms too and leave NaN
  // payloads and the sign of zero alone.
  t[0x13] = t[0x11];
  t[0x14] = t[0x12];
  // Goes through int32_t to sign-extend, then to uint32_t for put: lane 0xff returns 0xffffffff,
  // where the unsigned form below returns 0xff.
  t[0x15] = un_lane<FN([](i8x16 v, uint32_t l) { return uint32_t(int32_t(v[l])); })>;
  t[0x16] = un_lane<FN([](u8x16 v, uint32_t l) { return uint32_t(v[l]); })>;
  t[0x17] = bin_lane<FN([](u8x16 v, uint32_t x, uint32_t l) {
    // v is the lambda's own copy, so the source slots keep their old vector; only the low 8 bits
    // of x are used.
    v[l] = uint8_t(x);
    return v;
  })>;
  t[0x18] = un_lane<FN([](i16x8 v, uint32_t l) { return uint32_t(int32_t(v[l])); })>;
  t[0x19] = un_lane<FN([](u16x8 v, uint32_t l) { return uint32_t(v[l]); })>;
  t[0x1a] = bin_lane<FN([](u16x8 v, uint32_t x, uint32_t l) {
    v[l] = uint16_t(x);
    return v;
  })>;
  t[0x1b] = un_lane<FN([](u32x4 v, uint32_t l) { return uint32_t(v[l]); })>;
  t[0x1c] = bin_lane<FN([](u32x4 v, uint32_t x, uint32_t l) {
    v[l] = x;
    return v;
  })>;
  t[0x1d] = un_lane<FN([](u64x2 v, uint32_t l) { return uint64_t(v[l]); })>;
  t[0x1e] = bin_lane<FN([](u64x2 v, uint64_t x, uint32_t l) {
    v[l] = x;
    return v;
  })>;
  t[0x1f] = t[0x1b];
  t[0x20] = t[0x1c];
  t[0x21] = t[0x1d];
  t[0x22] = t[0x1e];

  // Ten entries per call, so the three runs end at 0x2c, 0x36 and 0x40, and the two float runs of
  // six fill up to 0x4c.
  integer_compares<i8x16, u8x16>(t, 0x23);
  integer_compares<i16x8, u16x8>(t, 0x2d);
  integer_compares<i32x4, u32x4>(t, 0x37);
  float_compares<f32x4>(t, 0x41);
  float_compares<f64x2>(t, 0x47);
  // The 64-bit lanes have only signed order comparisons, so these six are set singly;
  // integer_compares would write ten entries and run into 0xdc.
  t[0xd6] = bin<FN([](u64x2 a, u64x2 b) { return a == b; })>;
  t[0xd7] = bin<FN([](u64x2 a, u64x2 b) { return a != b; })>;
  t[0xd8] = bin<FN([](i64x2 a, i64x2 b) { return a < b; })>;
  t[0xd9] = bin<FN([](i64x2 a, i64x2 b) { return a > b; })>;
  t[0xda] = bin<FN([](i64x2 a, i64x2 b) { return a <= b; })>;
  t[0xdb] = bin<FN([](i64x2 a, i64x2 b) { return a >= b; })>;

  // Bitwise.
  t[0x4d] = un<FN([](u64x2 a) { return ~a; })>;
  t[0x4e] = bin<FN([](u64x2 a, u64x2 b) { return a & b; })>;
  t[0x4f] = bin<FN([](u64x2 a, u64x2 b) { return a & ~b; })>;
  t[0x50] = bin<FN([](u64x2 a, u64x2 b) { return a | b; })>;
  t[0x51] = bin<FN([](u64x2 a, u64x2 b) { return a ^ b; })>;
  // A set bit in m takes a, a clear one takes b: a = 1100, b = 1010, m = 0110 gives 1100.
  t[0x52] = tern<FN([](u64x2 a, u64x2 b, u64x2 m) { return (a & m) | (b & ~m); })>;
  // Nonzero if any bit of the vector is set, in contrast to all_true, which needs every lane
  // nonzero.
  t[0x53] = un<FN([](u64x2 a) { return uint32_t((a[0] | a[1]) != 0); })>;

  // Integer lanes.
  unary_tests<i8x16, u8x16>(t, 0x60);
  t[0x62] = un<FN([](u8x16 a) { return each(a, [](uint8_t x) { return uint8_t(std::popcount(x)); }); })>;
  unary_tests<i16x8, u16x8>(t, 0x80);
  unary_tests<i32x4, u32x4>(t, 0xa0);
  unary_tests<i64x2, u64x2>(t, 0xc0);
  t[0x65] = bin<FN([](i16x8 a, i16x8 b) { return narrow<i8x16>(a, b); })>;
  t[0x66] = bin<FN([](i16x8 a, i16x8 b) { return narrow<u8x16>(a, b); })>;
  t[0x85] = bin<FN([](i32x4 a, i32x4 b) { return narrow<i16x8>(a, b); })>;
  t[0x86] = bin<FN([](i32x4 a, i32x4 b) { return narrow<u16x8>(a, b); })>;
  shifts<i8x16, u8x16>(t, 0x6b);
  shifts<i16x8, u16x8>(t, 0x8b);
  shifts<i32x4, u32x4>(t, 0xab);
  shifts<i64x2, u64x2>(t, 0xcb);
  add_sub<i8x16, u8x16>(t, 0x6e);
  add_sub<i16x8, u16x8>(t, 0x8e);
  // The 32- and 64-bit lanes have no saturating forms here, so add and subtract are set singly at
  // the offsets add_sub would use, + 0 and + 3.
  t[0xae] = bin<FN([](u32x4 a, u32x4 b) { return a + b; })>;
  t[0xb1] = bin<FN([](u32x4 a, u32x4 b) { return a - b; })>;
  t[0xce] = bin<FN([](u64x2 a, u64x2 b) { return a + b; })>;
  t[0xd1] = bin<FN([](u64x2 a, u64x2 b) { return a - b; })>;
  // Vector multiplication stays in the lane type and wraps; scalar uint16_t factors would be
  // promoted to int, where a large product can overflow.
  t[0x95] = bin<FN([](u16x8 a, u16x8 b) { return a * b; })>;
  t[0xb5] = bin<FN([](u32x4 a, u32x4 b) { return a * b; })>;
  t[0xd5] = bin<FN([](u64x2 a, u64x2 b) { return a * b; })>;
  min_max<i8x16, u8x16>(t, 0x76);
  min_max<i16x8, u16x8>(t, 0x96);
  min_max<i32x4, u32x4>(t, 0xb6);
  t[0x7b] = bin<FN([](u8x16 a, u8x16 b) { return avgr(a, b); })>;
  t[0x9b] = bin<FN([](u16x8 a, u16x8 b) { return avgr(a, b); })>;
  t[0x7c] = un<FN([](i8x16 a) { return pairwise<i16x8>(a); })>;
  t[0x7d] = un<FN([](u8x16 a) { return pairwise<u16x8>(a); })>;
  t[0x7e] = un<FN([](i16x8 a) { return pairwise<i32x4>(a); })>;
  t[0x7f] = un<FN([](u16x8 a) { return pairwise<u32x4>(a); })>;
  t[0x82] = bin<FN([](i16x8 a, i16x8 b) {
    // Fixed-point product with 15 fraction bits; 0x4000 adds half a unit before the shift. 16384 *
    // 16384 gives 8192, that is 0.5 * 0.5 = 0.25. Only -32768 * -32768 goes out of range, reaching
    // 32768, and saturates to 32767.
    return each2(a, b, [](int16_t x, int16_t y) { return saturate<int16_t>((int32_t(x) * y + 0x4000) >> 15); });
  })>;
  extends<i16x8, u16x8, i8x16, u8x16>(t, 0x87);
  extends<i32x4, u32x4, i16x8, u16x8>(t, 0xa7);
  extends<i64x2, u64x2, i32x4, u32x4>(t, 0xc7);
  extmuls<i16x8, u16x8, i8x16, u8x16>(t, 0x9c);
  extmuls<i32x4, u32x4, i16x8, u16x8>(t, 0xbc);
  extmuls<i64x2, u64x2, i32x4, u32x4>(t, 0xdc);
  t[0xba] = bin<FN([](i16x8 a, i16x8 b) {
    // Four products of -32768 * -32768 taken in pairs sum to 2^31 per lane, one more than int32_t
    // holds, so the sum is made in 64 bits and wraps on the cast to 0x80000000.
    u32x4 r;
    for (int i = 0; i < 4; ++i)
      r[i] = uint32_t(int64_t(a[2 * i]) * b[2 * i] + int64_t(a[2 * i + 1]) * b[2 * i + 1]);
    return r;
  })>;

  // Float lanes; abs and neg change the sign bit only.
  t[0xe0] = un<FN([](u32x4 a) { return a & 0x7fffffffu; })>;
  t[0xe1] = un<FN([](u32x4 a) { return a ^ 0x80000000u; })>;
  t[0xe3] = un<FN([](f32x4 a) { return sqrt_lanes(a); })>;
  t[0xec] = un<FN([](u64x2 a) { return a & 0x7fffffffffffffffull; })>;
  t[0xed] = un<FN([](u64x2 a) { return a ^ 0x8000000000000000ull; })>;
  t[0xef] = un<FN([](f64x2 a) { return sqrt_lanes(a); })>;
  float_arith<f32x4, u32x4>(t, 0xe4);
  float_arith<f64x2, u64x2>(t, 0xf0);
  t[0x67] = un<FN([](f32x4 a) { return ceil_lanes(a); })>;
  t[0x68] = un<FN([](f32x4 a) { return floor_lanes(a); })>;
  t[0x69] = un<FN([](f32x4 a) { return trunc_lanes(a); })>;
  t[0x6a] = un<FN([](f32x4 a) { return nearest_lanes(a); })>;
  t[0x74] = un<FN([](f64x2 a) { return ceil_lanes(a); })>;
  t[0x75] = un<FN([](f64x2 a) { return floor_lanes(a); })>;
  t[0x7a] = un<FN([](f64x2 a) { return trunc_lanes(a); })>;
  t[0x94] = un<FN([](f64x2 a) { return nearest_lanes(a); })>;

  // Conversions.
  t[0x5e] = un<FN([](f64x2 a) { return f32x4{float(a[0]), float(a[1]), 0.0f, 0.0f}; })>;
  // Only the two low lanes are converted; the upper two are ignored.
  t[0x5f] = un<FN([](f32x4 a) { return f64x2{double(a[0]), double(a[1])}; })>;
  t[0xf8] = un<FN([](f32x4 a) { return map_to<i32x4>(a, [](float x) { return trunc_sat<int32_t>(x); }); })>;
  t[0xf9] = un<FN([](f32x4 a) { return map_to<u32x4>(a, [](float x) { return trunc_sat<uint32_t>(x); }); })>;
  // Integers beyond 24 significant bits may round: 16777217 becomes 16777216 in the default
  // rounding mode.
  t[0xfa] = un<FN([](i32x4 a) { return map_to<f32x4>(a, [](int32_t x) { return float(x); }); })>;
  t[0xfb] = un<FN([](u32x4 a) { return map_to<f32x4>(a, [](uint32_t x) { return float(x); }); })>;
  // Two doubles fill the low lanes, and the upper two are set to 0 explicitly.
  t[0xfc] = un<FN([](f64x2 a) { return i32x4{trunc_sat<int32_t>(a[0]), trunc_sat<int32_t>(a[1]), 0, 0}; })>;
  t[0xfd] = un<FN([](f64x2 a) { return u32x4{trunc_sat<uint32_t>(a[0]), trunc_sat<uint32_t>(a[1]), 0, 0}; })>;
  // Reads the low two lanes; a double represents every 32-bit integer exactly, so nothing rounds.
  t[0xfe] = un<FN([](i32x4 a) { return f64x2{double(a[0]), double(a[1])}; })>;
  t[0xff] = un<FN([](u32x4 a) { return f64x2{double(a[0]), double(a[1])}; })>;
  return t;
}

#undef FN

}  // namespace

// Being constexpr, the table is computed at compile time and is ready before any dynamic
// initialization runs.
constexpr std::array<SimdHandler, 256> kSimdHandlers = make_handlers();

// Picks 16 bytes out of the 32 formed by a followed by b: index 17 selects byte 1 of b. Each entry
// of lanes must be below 32, as it is not checked here. The result is assembled in r, so dst may
// overlap a or b.
void simd_shuffle(uint64_t* dst, const uint64_t* a, const uint64_t* b, const uint8_t* lanes) {
  uint8_t both[32], r[16];
  std::memcpy(both, a, 16);
  std::memcpy(both + 16, b, 16);
  for (int i = 0; i < 16; ++i) r[i] = both[lanes[i]];
  std::memcpy(dst, r, 16);
}

}  // namespace wasm
