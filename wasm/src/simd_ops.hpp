// The SIMD instructions (0xFD) of the compact form, included by the
// interpreter, which runs each handler inlined at a label of its own.
//
// Lanes are computed in portable C++: GCC vector types (which clang reads
// too) and whole-vector formulas where they exist, loops over the lanes for
// the rest (rounding, square roots, conversions). Each result is what the
// code says, whatever vector instructions the build machine has: integer
// lanes wrap through unsigned types, float lanes keep IEEE results and their
// NaN bits. A v128 takes two frame slots, its bytes in memory order.
#pragma once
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
#include "wasm/compiled.hpp"

// Every sub-opcode, for the interpreter's labels.
// clang-format off
#define SIMD_EACH(X) \
  X(0) X(1) X(2) X(3) X(4) X(5) X(6) X(7) X(8) X(9) X(10) X(11) X(12) X(13) X(14) X(15) \
  X(16) X(17) X(18) X(19) X(20) X(21) X(22) X(23) X(24) X(25) X(26) X(27) X(28) X(29) X(30) X(31) \
  X(32) X(33) X(34) X(35) X(36) X(37) X(38) X(39) X(40) X(41) X(42) X(43) X(44) X(45) X(46) X(47) \
  X(48) X(49) X(50) X(51) X(52) X(53) X(54) X(55) X(56) X(57) X(58) X(59) X(60) X(61) X(62) X(63) \
  X(64) X(65) X(66) X(67) X(68) X(69) X(70) X(71) X(72) X(73) X(74) X(75) X(76) X(77) X(78) X(79) \
  X(80) X(81) X(82) X(83) X(84) X(85) X(86) X(87) X(88) X(89) X(90) X(91) X(92) X(93) X(94) X(95) \
  X(96) X(97) X(98) X(99) X(100) X(101) X(102) X(103) X(104) X(105) X(106) X(107) X(108) X(109) X(110) X(111) \
  X(112) X(113) X(114) X(115) X(116) X(117) X(118) X(119) X(120) X(121) X(122) X(123) X(124) X(125) X(126) X(127) \
  X(128) X(129) X(130) X(131) X(132) X(133) X(134) X(135) X(136) X(137) X(138) X(139) X(140) X(141) X(142) X(143) \
  X(144) X(145) X(146) X(147) X(148) X(149) X(150) X(151) X(152) X(153) X(154) X(155) X(156) X(157) X(158) X(159) \
  X(160) X(161) X(162) X(163) X(164) X(165) X(166) X(167) X(168) X(169) X(170) X(171) X(172) X(173) X(174) X(175) \
  X(176) X(177) X(178) X(179) X(180) X(181) X(182) X(183) X(184) X(185) X(186) X(187) X(188) X(189) X(190) X(191) \
  X(192) X(193) X(194) X(195) X(196) X(197) X(198) X(199) X(200) X(201) X(202) X(203) X(204) X(205) X(206) X(207) \
  X(208) X(209) X(210) X(211) X(212) X(213) X(214) X(215) X(216) X(217) X(218) X(219) X(220) X(221) X(222) X(223) \
  X(224) X(225) X(226) X(227) X(228) X(229) X(230) X(231) X(232) X(233) X(234) X(235) X(236) X(237) X(238) X(239) \
  X(240) X(241) X(242) X(243) X(244) X(245) X(246) X(247) X(248) X(249) X(250) X(251) X(252) X(253) X(254) X(255)
// clang-format on

namespace wasm {

// Runs the SIMD instruction at `ip` over the frame `fp` and the memory `mem`
// of `mem_size` bytes; returns the instruction after it (and its operand
// word), or null for an access outside the memory, in which case nothing was
// written.
using SimdHandler = const Instr* (*)(const Instr* ip, uint64_t* fp, uint8_t* mem,
                                     uint64_t mem_size);

namespace simd {

static_assert(std::endian::native == std::endian::little, "lanes are read in memory order");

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

template <class V>
using Elem = std::remove_cvref_t<decltype(std::declval<V&>()[0])>;
template <class V>
constexpr int kLanes = int(16 / sizeof(Elem<V>));

// Frame slots: a vector takes two, an i32 or i64 one.
template <class T>
T get(const uint64_t* p) {
    if constexpr (sizeof(T) == 16) {
        T v;
        std::memcpy(&v, p, 16);
        return v;
    } else {
        static_assert(std::is_same_v<T, uint32_t> || std::is_same_v<T, uint64_t>);
        return T(*p);
    }
}
template <class T>
void put(uint64_t* p, T v) {
    if constexpr (sizeof(T) == 16)
        std::memcpy(p, &v, 16);
    else if constexpr (sizeof(T) == 4)
        p[0] = std::bit_cast<uint32_t>(v);
    else
        p[0] = std::bit_cast<uint64_t>(v);
}

// The parameter types of a lambda.
template <class F>
struct Sig : Sig<decltype(&F::operator())> {};
template <class C, class R, class... A>
struct Sig<R (C::*)(A...) const> {
    template <size_t I>
    using Arg = std::tuple_element_t<I, std::tuple<A...>>;
};
template <class F, size_t I>
using Arg = typename Sig<F>::template Arg<I>;

// Handlers by operand shape (see compiled.hpp): F is a captureless lambda.
template <class F>
const Instr* un(const Instr* ip, uint64_t* fp, uint8_t*, uint64_t) {
    put(fp + ip->a, F{}(get<Arg<F, 0>>(fp + ip->b)));
    return ip + 1;
}
template <class F>
const Instr* bin(const Instr* ip, uint64_t* fp, uint8_t*, uint64_t) {
    auto x = get<Arg<F, 0>>(fp + ip->b);
    auto y = get<Arg<F, 1>>(fp + ip->c);
    put(fp + ip->a, F{}(x, y));
    return ip + 1;
}
template <class F>
const Instr* un_lane(const Instr* ip, uint64_t* fp, uint8_t*, uint64_t) {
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
    auto z = get<Arg<F, 2>>(fp + ip[1].a);
    put(fp + ip->a, F{}(x, y, z));
    return ip + 2;
}

// Memory: the whole access is checked before anything is read or written.
inline bool address(const Instr* ip, uint32_t slot, const uint64_t* fp, uint64_t n, uint64_t size,
                    uint64_t& ea) {
    ea = uint64_t(uint32_t(fp[slot])) + ip->c;
    return ea + n <= size;
}
// F makes the vector from the N bytes read.
template <unsigned N, class F>
const Instr* load(const Instr* ip, uint64_t* fp, uint8_t* mem, uint64_t size) {
    uint64_t ea;
    if (!address(ip, ip->b, fp, N, size, ea)) return nullptr;
    put(fp + ip->a, F{}(mem + ea));
    return ip + 1;
}
inline const Instr* store(const Instr* ip, uint64_t* fp, uint8_t* mem, uint64_t size) {
    uint64_t ea;
    if (!address(ip, ip->a, fp, 16, size, ea)) return nullptr;
    std::memcpy(mem + ea, fp + ip->b, 16);
    return ip + 1;
}

// Whole-vector forms of the lane operations. A vector is made in one piece
// (never lane by lane through memory), so that the next instruction reads it
// at once.

// The vector of unsigned lanes of the same width (of any lane type,
// comparison masks included).
template <size_t Width>
struct UnsignedOf;
template <>
struct UnsignedOf<1> {
    using type = u8x16;
};
template <>
struct UnsignedOf<2> {
    using type = u16x8;
};
template <>
struct UnsignedOf<4> {
    using type = u32x4;
};
template <>
struct UnsignedOf<8> {
    using type = u64x2;
};
template <class V>
using UVec = typename UnsignedOf<sizeof(Elem<V>)>::type;
template <class V>
constexpr int kBits = int(sizeof(Elem<V>) * 8);

template <class T, class V>
T as(V v) {
    return std::bit_cast<T>(v);
}
template <class T>
T splat(Elem<T> x) {
    T v{};
    return v + x;
}
// Lanes of a where the mask m is all ones, of b elsewhere.
template <class V, class M>
V select(M m, V a, V b) {
    u64x2 mm = as<u64x2>(m);
    return as<V>((as<u64x2>(a) & mm) | (as<u64x2>(b) & ~mm));
}
template <class V, size_t... I>
V lane_ids(std::index_sequence<I...>) {
    return V{Elem<V>(I)...};
}
template <class V>
V replace(V v, Elem<V> x, uint32_t lane) {
    V ids = lane_ids<V>(std::make_index_sequence<kLanes<V>>());
    return select(ids == Elem<V>(lane), splat<V>(x), v);
}

// Lanes From.. of a, extended (by their signedness) to the lanes of R.
template <class R, int From, class V, size_t... I>
R widen_lanes(V a, std::index_sequence<I...>) {
    return __builtin_convertvector(__builtin_shufflevector(a, a, (From + int(I))...), R);
}
template <class R, int From, class V>
R widen(V a) {
    return widen_lanes<R, From>(a, std::make_index_sequence<kLanes<R>>());
}
// Lanes 0, 2, 4... (Odd: 1, 3, 5...) of a, extended to the lanes of R.
template <class R, int Odd, class V, size_t... I>
R take_pairs(V a, std::index_sequence<I...>) {
    return __builtin_convertvector(__builtin_shufflevector(a, a, (2 * int(I) + Odd)...), R);
}
template <class R, int Odd, class V>
R pair_lanes(V a) {
    return take_pairs<R, Odd>(a, std::make_index_sequence<kLanes<R>>());
}
// The low halves of the lanes of a and then of b.
template <class R, class V, size_t... I>
R low_halves(V a, V b, std::index_sequence<I...>) {
    return __builtin_shufflevector(as<R>(a), as<R>(b), (2 * int(I))...);
}
template <class V>
V clamp_lanes(V a, Elem<V> lo, Elem<V> hi) {
    a = select(a < lo, splat<V>(lo), a);
    return select(a > hi, splat<V>(hi), a);
}
// Saturating narrowing: a gives the low lanes, b the high ones.
template <class R, class V>
R narrow(V a, V b) {
    using E = Elem<R>;
    a = clamp_lanes(a, std::numeric_limits<E>::min(), std::numeric_limits<E>::max());
    b = clamp_lanes(b, std::numeric_limits<E>::min(), std::numeric_limits<E>::max());
    return low_halves<R>(a, b, std::make_index_sequence<kLanes<R>>());
}
// Products of lanes extended to R: they fit, and are made in unsigned lanes.
template <class R, int From, class V>
R extmul(V a, V b) {
    using U = UVec<R>;
    return as<R>(as<U>(widen<R, From>(a)) * as<U>(widen<R, From>(b)));
}
template <class R, class V>
R pairwise(V a) {
    using U = UVec<R>;
    return as<R>(as<U>(pair_lanes<R, 0>(a)) + as<U>(pair_lanes<R, 1>(a)));
}

template <class V>
V abs_lanes(V a) {
    using U = UVec<V>;
    U m = as<U>(a >> (kBits<V> - 1));
    return as<V>((as<U>(a) ^ m) - m);
}
template <class V>
uint32_t all_true(V a) {
    u64x2 zero = as<u64x2>(a == 0);
    return (zero[0] | zero[1]) == 0;
}
// Sign bits, lane 0 lowest.
template <class V>
uint32_t bitmask(V a) {
    if constexpr (kLanes<V> == 16) {
        u64x2 w = as<u64x2>(as<u8x16>(a >> 7) &
                            u8x16{1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128});
        // The multiplication sums the bytes into the top one (distinct bits: no carries).
        return uint32_t((w[0] * 0x0101010101010101ull) >> 56) |
               uint32_t((w[1] * 0x0101010101010101ull) >> 56) << 8;
    } else if constexpr (kLanes<V> == 8) {
        u64x2 w = as<u64x2>(as<u16x8>(a >> 15) & u16x8{1, 2, 4, 8, 16, 32, 64, 128});
        return uint32_t((w[0] * 0x0001000100010001ull) >> 48) |
               uint32_t((w[1] * 0x0001000100010001ull) >> 48);
    } else {
        uint32_t m = 0;
        for (int i = 0; i < kLanes<V>; ++i) m |= uint32_t(a[i] < 0) << i;
        return m;
    }
}
// Saturated results: the signed lanes overflow where both operands (add) or
// the first and the result (sub) differ in sign from what came out.
template <class V>
V saturated(V a) {
    return (a >> (kBits<V> - 1)) ^ std::numeric_limits<Elem<V>>::max();
}
template <class V>
V add_sat(V a, V b) {
    using U = UVec<V>;
    if constexpr (std::is_signed_v<Elem<V>>) {
        V r = as<V>(as<U>(a) + as<U>(b));
        return select(((r ^ a) & (r ^ b)) < 0, saturated(a), r);
    } else {
        V r = a + b;
        return r | as<V>(r < a);
    }
}
template <class V>
V sub_sat(V a, V b) {
    using U = UVec<V>;
    if constexpr (std::is_signed_v<Elem<V>>) {
        V r = as<V>(as<U>(a) - as<U>(b));
        return select(((a ^ b) & (a ^ r)) < 0, saturated(a), r);
    } else {
        return (a - b) & as<V>(a >= b);
    }
}
template <class V>
V min_lanes(V a, V b) {
    return select(a < b, a, b);
}
template <class V>
V max_lanes(V a, V b) {
    return select(a > b, a, b);
}
template <class V>
V avgr(V a, V b) {  // unsigned: (a + b + 1) / 2 without overflow
    return (a | b) - ((a ^ b) >> 1);
}
inline u8x16 popcnt(u8x16 x) {
    x = x - ((x >> 1) & 0x55);
    x = (x & 0x33) + ((x >> 2) & 0x33);
    return (x + (x >> 4)) & 0x0f;
}

// Floats. pmin and pmax pick one operand's bits, NaN or not.
template <class U, class V>
U pick(V mask_source_a, V mask_source_b, U a, U b) {
    U m = std::bit_cast<U>(mask_source_a < mask_source_b);
    return (b & m) | (a & ~m);
}
// min and max: a NaN operand gives a NaN (quieted by the addition); equal
// operands are equal but for ±0, where min takes the sign bit of either and
// max of both.
template <class V>
V fmin_lanes(V a, V b) {
    using U = UVec<decltype(a < b)>;
    V r = select(a < b, a, b);
    r = select(a == b, as<V>(as<U>(a) | as<U>(b)), r);
    return select((a != a) | (b != b), a + b, r);
}
template <class V>
V fmax_lanes(V a, V b) {
    using U = UVec<decltype(a < b)>;
    V r = select(a > b, a, b);
    r = select(a == b, as<V>(as<U>(a) & as<U>(b)), r);
    return select((a != a) | (b != b), a + b, r);
}

// bytes[index(lanes[i])] for each lane i, gathered in two words.
template <class F>
u64x2 pick_bytes(const uint8_t* bytes, u8x16 lanes, F index) {
    uint64_t w[2] = {0, 0};
    for (int i = 0; i < 16; ++i) w[i / 8] |= uint64_t(bytes[index(lanes[i])]) << (8 * (i % 8));
    return u64x2{w[0], w[1]};
}

// Lane loops, for what has no whole-vector form.
template <class R, class V, class F>
R map_to(V a, F f) {
    R r{};
    for (int i = 0; i < kLanes<V>; ++i) r[i] = f(a[i]);
    return r;
}
template <class V, class F>
V each(V a, F f) {
    return map_to<V>(a, f);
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
    return each(a, [](auto x) { return rounded(x, [](auto v) { return std::nearbyint(v); }); });
}

template <class V>
const Instr* load_lane(const Instr* ip, uint64_t* fp, uint8_t* mem, uint64_t size) {
    uint64_t ea;
    if (!address(ip, ip->b, fp, sizeof(Elem<V>), size, ea)) return nullptr;
    Elem<V> x;
    std::memcpy(&x, mem + ea, sizeof x);
    put(fp + ip->a, replace(get<V>(fp + ip[1].a), x, ip->op >> 16));
    return ip + 2;
}
template <class V>
const Instr* store_lane(const Instr* ip, uint64_t* fp, uint8_t* mem, uint64_t size) {
    uint64_t ea;
    if (!address(ip, ip->a, fp, sizeof(Elem<V>), size, ea)) return nullptr;
    Elem<V> x = get<V>(fp + ip->b)[ip->op >> 16];
    std::memcpy(mem + ea, &x, sizeof x);
    return ip + 1;
}
#define FN(...) decltype(__VA_ARGS__)

// Comparisons giving all-ones lanes, in opcode order: eq, ne, lt_s, lt_u,
// gt_s, gt_u, le_s, le_u, ge_s, ge_u.
template <class S, class U>
constexpr void integer_compares(std::array<SimdHandler, 256>& t, int at) {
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
    t[at + 1] = bin<FN([](F a, F b) { return a != b; })>;
    t[at + 2] = bin<FN([](F a, F b) { return a < b; })>;
    t[at + 3] = bin<FN([](F a, F b) { return a > b; })>;
    t[at + 4] = bin<FN([](F a, F b) { return a <= b; })>;
    t[at + 5] = bin<FN([](F a, F b) { return a >= b; })>;
}
// shl, shr_s, shr_u: the count is taken modulo the lane width.
template <class S, class U>
constexpr void shifts(std::array<SimdHandler, 256>& t, int at) {
    constexpr uint32_t mask = sizeof(Elem<U>) * 8 - 1;
    t[at + 0] = bin<FN([](U a, uint32_t n) { return a << Elem<U>(n & mask); })>;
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
    t[at + 3] = un<FN([](U a) { return all_true(a); })>;
    t[at + 4] = un<FN([](S a) { return bitmask(a); })>;
}
// extend_low_s, extend_high_s, extend_low_u, extend_high_u of the narrower
// lanes S, U into R.
template <class R, class RU, class S, class U>
constexpr void extends(std::array<SimdHandler, 256>& t, int at) {
    constexpr int half = kLanes<R>;
    t[at + 0] = un<FN([](S a) { return widen<R, 0>(a); })>;
    t[at + 1] = un<FN([](S a) { return widen<R, half>(a); })>;
    t[at + 2] = un<FN([](U a) { return widen<RU, 0>(a); })>;
    t[at + 3] = un<FN([](U a) { return widen<RU, half>(a); })>;
}
// extmul_low_s, extmul_high_s, extmul_low_u, extmul_high_u.
template <class R, class RU, class S, class U>
constexpr void extmuls(std::array<SimdHandler, 256>& t, int at) {
    constexpr int half = kLanes<R>;
    t[at + 0] = bin<FN([](S a, S b) { return extmul<R, 0>(a, b); })>;
    t[at + 1] = bin<FN([](S a, S b) { return extmul<R, half>(a, b); })>;
    t[at + 2] = bin<FN([](U a, U b) { return extmul<RU, 0>(a, b); })>;
    t[at + 3] = bin<FN([](U a, U b) { return extmul<RU, half>(a, b); })>;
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
    t[at + 6] =
        bin<FN([](F a, F b) { return pick(b, a, std::bit_cast<U>(a), std::bit_cast<U>(b)); })>;
    t[at + 7] =
        bin<FN([](F a, F b) { return pick(a, b, std::bit_cast<U>(a), std::bit_cast<U>(b)); })>;
}

constexpr std::array<SimdHandler, 256> make_handlers() {
    std::array<SimdHandler, 256> t{};
    // Loads and stores.
    t[0x00] = load<16, FN([](const uint8_t* p) {
                       u64x2 v;
                       std::memcpy(&v, p, 16);
                       return v;
                   })>;
    t[0x01] = load<8, FN([](const uint8_t* p) {
                       i8x16 v{};
                       std::memcpy(&v, p, 8);
                       return widen<i16x8, 0>(v);
                   })>;
    t[0x02] = load<8, FN([](const uint8_t* p) {
                       u8x16 v{};
                       std::memcpy(&v, p, 8);
                       return widen<u16x8, 0>(v);
                   })>;
    t[0x03] = load<8, FN([](const uint8_t* p) {
                       i16x8 v{};
                       std::memcpy(&v, p, 8);
                       return widen<i32x4, 0>(v);
                   })>;
    t[0x04] = load<8, FN([](const uint8_t* p) {
                       u16x8 v{};
                       std::memcpy(&v, p, 8);
                       return widen<u32x4, 0>(v);
                   })>;
    t[0x05] = load<8, FN([](const uint8_t* p) {
                       i32x4 v{};
                       std::memcpy(&v, p, 8);
                       return widen<i64x2, 0>(v);
                   })>;
    t[0x06] = load<8, FN([](const uint8_t* p) {
                       u32x4 v{};
                       std::memcpy(&v, p, 8);
                       return widen<u64x2, 0>(v);
                   })>;
    t[0x07] = load<1, FN([](const uint8_t* p) { return splat<u8x16>(*p); })>;
    t[0x08] = load<2, FN([](const uint8_t* p) {
                       uint16_t x;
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
        uint8_t bytes[17] = {};  // indices of 16 and more read the zero
        std::memcpy(bytes, &a, 16);
        return pick_bytes(bytes, s, [](uint8_t i) { return std::min<uint8_t>(i, 16); });
    })>;
    t[0x0f] = un<FN([](uint32_t x) { return splat<u8x16>(uint8_t(x)); })>;
    t[0x10] = un<FN([](uint32_t x) { return splat<u16x8>(uint16_t(x)); })>;
    t[0x11] = un<FN([](uint32_t x) { return splat<u32x4>(x); })>;
    t[0x12] = un<FN([](uint64_t x) { return splat<u64x2>(x); })>;
    t[0x13] = t[0x11];
    t[0x14] = t[0x12];
    t[0x15] = un_lane<FN([](i8x16 v, uint32_t l) { return uint32_t(int32_t(v[l])); })>;
    t[0x16] = un_lane<FN([](u8x16 v, uint32_t l) { return uint32_t(v[l]); })>;
    t[0x17] =
        bin_lane<FN([](u8x16 v, uint32_t x, uint32_t l) { return replace(v, uint8_t(x), l); })>;
    t[0x18] = un_lane<FN([](i16x8 v, uint32_t l) { return uint32_t(int32_t(v[l])); })>;
    t[0x19] = un_lane<FN([](u16x8 v, uint32_t l) { return uint32_t(v[l]); })>;
    t[0x1a] =
        bin_lane<FN([](u16x8 v, uint32_t x, uint32_t l) { return replace(v, uint16_t(x), l); })>;
    t[0x1b] = un_lane<FN([](u32x4 v, uint32_t l) { return uint32_t(v[l]); })>;
    t[0x1c] = bin_lane<FN([](u32x4 v, uint32_t x, uint32_t l) { return replace(v, x, l); })>;
    t[0x1d] = un_lane<FN([](u64x2 v, uint32_t l) { return uint64_t(v[l]); })>;
    t[0x1e] = bin_lane<FN([](u64x2 v, uint64_t x, uint32_t l) { return replace(v, x, l); })>;
    t[0x1f] = t[0x1b];
    t[0x20] = t[0x1c];
    t[0x21] = t[0x1d];
    t[0x22] = t[0x1e];

    integer_compares<i8x16, u8x16>(t, 0x23);
    integer_compares<i16x8, u16x8>(t, 0x2d);
    integer_compares<i32x4, u32x4>(t, 0x37);
    float_compares<f32x4>(t, 0x41);
    float_compares<f64x2>(t, 0x47);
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
    t[0x52] = tern<FN([](u64x2 a, u64x2 b, u64x2 m) { return (a & m) | (b & ~m); })>;
    t[0x53] = un<FN([](u64x2 a) { return uint32_t((a[0] | a[1]) != 0); })>;

    // Integer lanes.
    unary_tests<i8x16, u8x16>(t, 0x60);
    t[0x62] = un<FN([](u8x16 a) { return popcnt(a); })>;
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
    t[0xae] = bin<FN([](u32x4 a, u32x4 b) { return a + b; })>;
    t[0xb1] = bin<FN([](u32x4 a, u32x4 b) { return a - b; })>;
    t[0xce] = bin<FN([](u64x2 a, u64x2 b) { return a + b; })>;
    t[0xd1] = bin<FN([](u64x2 a, u64x2 b) { return a - b; })>;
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
        // (a * b + 2^14) >> 15 in 32-bit lanes; only -1 * -1 (in Q15) overflows.
        auto q15 = [](i32x4 x, i32x4 y) {
            return clamp_lanes((x * y + 0x4000) >> 15, -32768, 32767);
        };
        return low_halves<i16x8>(q15(widen<i32x4, 0>(a), widen<i32x4, 0>(b)),
                                 q15(widen<i32x4, 4>(a), widen<i32x4, 4>(b)),
                                 std::make_index_sequence<8>());
    })>;
    extends<i16x8, u16x8, i8x16, u8x16>(t, 0x87);
    extends<i32x4, u32x4, i16x8, u16x8>(t, 0xa7);
    extends<i64x2, u64x2, i32x4, u32x4>(t, 0xc7);
    extmuls<i16x8, u16x8, i8x16, u8x16>(t, 0x9c);
    extmuls<i32x4, u32x4, i16x8, u16x8>(t, 0xbc);
    extmuls<i64x2, u64x2, i32x4, u32x4>(t, 0xdc);
    t[0xba] = bin<FN([](i16x8 a, i16x8 b) {
        // Each product fits 32 bits; their sum wraps (for -2^15 * -2^15 twice).
        u32x4 even = as<u32x4>(pair_lanes<i32x4, 0>(a) * pair_lanes<i32x4, 0>(b));
        u32x4 odd = as<u32x4>(pair_lanes<i32x4, 1>(a) * pair_lanes<i32x4, 1>(b));
        return even + odd;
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
    t[0x5f] = un<FN([](f32x4 a) { return f64x2{double(a[0]), double(a[1])}; })>;
    t[0xf8] = un<FN(
        [](f32x4 a) { return map_to<i32x4>(a, [](float x) { return trunc_sat<int32_t>(x); }); })>;
    t[0xf9] = un<FN(
        [](f32x4 a) { return map_to<u32x4>(a, [](float x) { return trunc_sat<uint32_t>(x); }); })>;
    t[0xfa] = un<FN([](i32x4 a) { return map_to<f32x4>(a, [](int32_t x) { return float(x); }); })>;
    t[0xfb] = un<FN([](u32x4 a) { return map_to<f32x4>(a, [](uint32_t x) { return float(x); }); })>;
    t[0xfc] = un<FN([](f64x2 a) {
        return i32x4{trunc_sat<int32_t>(a[0]), trunc_sat<int32_t>(a[1]), 0, 0};
    })>;
    t[0xfd] = un<FN([](f64x2 a) {
        return u32x4{trunc_sat<uint32_t>(a[0]), trunc_sat<uint32_t>(a[1]), 0, 0};
    })>;
    t[0xfe] = un<FN([](i32x4 a) { return f64x2{double(a[0]), double(a[1])}; })>;
    t[0xff] = un<FN([](u32x4 a) { return f64x2{double(a[0]), double(a[1])}; })>;
    return t;
}

#undef FN

// By sub-opcode; null for what is no instruction, and for v128.const and
// i8x16.shuffle, which need the module's constants.
inline constexpr std::array<SimdHandler, 256> kHandlers = make_handlers();

// Calls the handler of a sub-opcode known when compiling, so that it is
// inlined where the interpreter runs it. The test is a plain one: a build
// that keeps null checks (the undefined-behaviour checker's) cannot take a
// function's address as non-null in a constant expression, and an optimised
// build folds it all the same.
template <uint32_t Sub>
[[gnu::always_inline]] inline const Instr* run(const Instr* ip, uint64_t* fp, uint8_t* mem,
                                               uint64_t size) {
    constexpr SimdHandler handler = kHandlers[Sub];
    if (handler != nullptr) return handler(ip, fp, mem, size);
    return nullptr;
}

inline void shuffle(uint64_t* dst, const uint64_t* a, const uint64_t* b, const uint8_t* lanes) {
    uint8_t both[32];
    std::memcpy(both, a, 16);
    std::memcpy(both + 16, b, 16);
    u8x16 l;
    std::memcpy(&l, lanes, 16);
    put(dst, pick_bytes(both, l, [](uint8_t i) { return i; }));
}

}  // namespace simd

}  // namespace wasm
