// SIMD execution: the lane-edge tables of tests/c/lanes.c against their
// native scalar reference, shifts by any count, and v128 values through
// calls, globals and memory.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "wasm/runtime.hpp"
#include "wasm_test_support.hpp"

using namespace wasm::testing;

extern "C" {
// These are called natively here, and the first three also by the same names as exports of the
// wasm module. The edges have to be filled before the tables are read, on both sides.
void lane_fill_edges(void);
uint8_t* lane_tables(void);
int lane_op_count(void);
const char* lane_op_name(int op);
int lane_op_mode(int op);
}

namespace {

// The number of edge vectors for each operand. An operation has 16 * 16 results of 16 bytes, 4096
// bytes in all, and the layout of lane_tables has to agree.
constexpr int kEdges = 16;

// Kept behind a pointer, so the store does not move after instantiation. It is declared before the
// instance and so is destroyed after it.
struct Loaded {
    wasm::Store store;
    wasm::Instance inst;
};
// Instantiates a module without imports; null (and a failure) if it cannot.
std::unique_ptr<Loaded> load(const Bytes& bytes) {
    auto m = wasm::Module::compile(bytes);
    if (!m) {
        // The ASSERT macros return void and cannot be used in this function. The failure is
        // recorded here, and the caller stops on the null pointer.
        ADD_FAILURE() << m.error();
        return nullptr;
    }
    auto loaded = std::make_unique<Loaded>();
    auto inst = wasm::instantiate(loaded->store, wasm::Linker(), *m);
    if (!inst) {
        ADD_FAILURE() << inst.error();
        return nullptr;
    }
    loaded->inst = *inst;
    return loaded;
}
// How a result is compared: all 16 bytes, or as 4-byte or 8-byte float lanes. The values have to
// agree with what lane_op_mode returns.
enum Mode { kExact, kNan32, kNan64 };

std::string hex(const uint8_t* p, size_t n) {
    std::string s;
    // Two digits and the terminating null.
    char buf[3];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, "%02x", p[i]);
        s += buf;
    }
    return s;
}

// A NaN lane matches any NaN with the quiet bit set; other lanes match by bits.
bool lanes_match(const uint8_t* want, const uint8_t* got, int mode) {
    if (mode == kExact) return std::memcmp(want, got, 16) == 0;
    int width = mode == kNan32 ? 4 : 8;
    for (int at = 0; at < 16; at += width) {
        // Both start at zero because a 4-byte lane fills only half of the variable.
        uint64_t w = 0, g = 0;
        std::memcpy(&w, want + at, width);
        std::memcpy(&g, got + at, width);
        uint64_t exp = width == 4 ? 0x7f800000u : 0x7ff0000000000000ull;
        uint64_t frac = width == 4 ? 0x007fffffu : 0x000fffffffffffffull;
        uint64_t quiet = width == 4 ? 0x00400000u : 0x0008000000000000ull;
        // A NaN has all exponent bits set and a nonzero fraction: 0x7fc00000 is one, while
        // 0x7f800000 is infinity and is compared by bits.
        bool want_nan = (w & exp) == exp && (w & frac);
        // For a wanted NaN, the sign and the rest of the payload are free: 0xffc00001 passes, but
        // 0x7f800001 fails because its quiet bit is clear. Zeros of different sign do not match.
        if (want_nan ? ((g & exp) != exp || !(g & quiet)) : w != g) return false;
    }
    return true;
}

TEST(Simd, LaneEdgeTablesMatchTheScalarReference) {
    lane_fill_edges();
    const uint8_t* want = lane_tables();
    int ops = lane_op_count();

    auto loaded = load(read_file(WASM_LANES));
    ASSERT_TRUE(loaded);
    wasm::Store& store = loaded->store;
    wasm::Instance* inst = &loaded->inst;
    // The native count sizes the buffer and the read below, so a module built with another list of
    // operations has to stop the test here.
    ASSERT_EQ(inst->func("lane_op_count")->call(store, {})->at(0).as_i32(), uint32_t(ops));
    ASSERT_TRUE(inst->func("lane_fill_edges")->call(store, {}));
    auto at = inst->func("lane_tables")->call(store, {});
    ASSERT_TRUE(at) << at.error().text;
    Bytes got(size_t(ops) * kEdges * kEdges * 16);
    ASSERT_TRUE(inst->memory("memory")->read(at->at(0).as_i32(), got));

    int failures = 0;
    for (int op = 0; op < ops; ++op) {
        for (int k = 0; k < kEdges; ++k) {
            for (int j = 0; j < kEdges; ++j) {
                // The tables are ordered by operation, then first edge, then second edge.
                // Operation 1 with edges 2 and 3 is at ((1 * 16 + 2) * 16 + 3) * 16 = 4656.
                size_t off = ((size_t(op) * kEdges + k) * kEdges + j) * 16;
                if (lanes_match(want + off, got.data() + off, lane_op_mode(op))) continue;
                // Only the first 20 mismatches are printed, but counting goes on, so the final
                // check gives the full number.
                if (++failures <= 20)
                    ADD_FAILURE() << lane_op_name(op) << " of edge vectors " << k << ", " << j
                                  << ": expected " << hex(want + off, 16) << ", got "
                                  << hex(got.data() + off, 16);
            }
        }
    }
    EXPECT_EQ(failures, 0);
}

// Shift counts are taken modulo the lane width, whatever their size.
TEST(Simd, ShiftCountsWrapAtTheLaneWidth) {
    auto loaded = load(fixture("simd_shifts"));
    ASSERT_TRUE(loaded);
    wasm::Store& store = loaded->store;
    wasm::Instance* inst = &loaded->inst;
    const uint8_t input[16] = {0x80, 0x7f, 0xff, 0x01, 0x55, 0xaa, 0x00, 0xfe,
                               0x81, 0x00, 0x00, 0x80, 0x12, 0x34, 0x56, 0xf8};
    wasm::Value v{wasm::ValType::V128, 0, 0};
    // Bytes 0 to 7 of the vector go into bits and bytes 8 to 15 into high; the result is taken
    // apart the same way below.
    std::memcpy(&v.bits, input, 8);
    std::memcpy(&v.high, input + 8, 8);
    // The counts lie on and around each lane width, with two very large ones.
    const uint32_t counts[] = {0,  1,  7,  8,  9,  15,  16,         17,        31,
                               32, 33, 63, 64, 65, 100, 0x7fffffff, 0xffffffff};
    // The index in this array selects the branch that computes the expected lane, so the order
    // matters.
    const char* kinds[] = {"shl", "shr_s", "shr_u"};
    for (int width : {8, 16, 32, 64}) {
        for (int kind = 0; kind < 3; ++kind) {
            // Builds the export's name, such as "i16x8.shl" for a width of 16.
            std::string name =
                "i" + std::to_string(width) + "x" + std::to_string(128 / width) + "." + kinds[kind];
            for (uint32_t n : counts) {
                uint8_t want[16];
                for (int lane = 0; lane < 128 / width; ++lane) {
                    uint64_t x = 0;
                    std::memcpy(&x, input + lane * width / 8, size_t(width / 8));
                    // For 16-bit lanes a count of 17 shifts by 1; for 8-bit lanes 0xffffffff
                    // shifts by 7.
                    uint32_t s = n % uint32_t(width);
                    // Shifting a 64-bit value by 64 is undefined in C++, so the widest lane gets
                    // its mask directly.
                    uint64_t mask = width == 64 ? ~0ull : (1ull << width) - 1;
                    uint64_t r;
                    if (kind == 0) {
                        r = x << s;
                    } else if (kind == 2) {
                        r = x >> s;
                    } else {
                        // Sign-extend to 64 bits and shift arithmetically.
                        int64_t sx = int64_t(x << (64 - width)) >> (64 - width);
                        // The 8-bit lane 0x80 becomes -128; shifted by 1 it is -64, which the mask
                        // below cuts to 0xc0.
                        r = uint64_t(sx >> s);
                    }
                    // Drops the bits that a left shift pushed above the lane, and the copies of
                    // the sign.
                    r &= mask;
                    std::memcpy(want + lane * width / 8, &r, size_t(width / 8));
                }
                auto got =
                    inst->func(name)->call(store, std::vector<wasm::Value>{v, wasm::Value::i32(n)});
                ASSERT_TRUE(got) << name << ": " << got.error().text;
                uint8_t bytes[16];
                std::memcpy(bytes, &got->at(0).bits, 8);
                std::memcpy(bytes + 8, &got->at(0).high, 8);
                EXPECT_EQ(hex(bytes, 16), hex(want, 16)) << name << " by " << n;
            }
        }
    }
}

// A v128 goes to a function and comes back from it, from a global and from
// memory; a store that reaches past the end traps and writes nothing.
TEST(Simd, V128ThroughCallsGlobalsAndMemory) {
    auto loaded = load(fixture("simd_shifts"));
    ASSERT_TRUE(loaded);
    wasm::Store& store = loaded->store;
    wasm::Instance* inst = &loaded->inst;
    wasm::Func f = *inst->func("round_trip");
    wasm::Value v{wasm::ValType::V128, 0x0706050403020100ull, 0x8f8e8d8c8b8a8988ull};
    // 65,520 + 16 = 65,536, so the vector takes up the last 16 bytes of a one-page memory.
    auto r = f.call(store, std::vector<wasm::Value>{wasm::Value::i32(65'520), v});
    ASSERT_TRUE(r) << r.error().text;
    ASSERT_EQ(r->size(), 2u);
    EXPECT_EQ(r->at(0).type, wasm::ValType::V128);
    EXPECT_EQ(r->at(0).bits | r->at(0).high, 0u);
    EXPECT_EQ(r->at(1).bits, v.bits);
    EXPECT_EQ(r->at(1).high, v.high);
    Bytes stored(16);
    wasm::Memory memory = *inst->memory("memory");
    ASSERT_TRUE(memory.read(65'520, stored));
    EXPECT_EQ(hex(stored.data(), 16), "000102030405060788898a8b8c8d8e8f");

    // The fill differs from every byte of v, so even a partly done store would show in the last
    // check.
    Bytes before(16, 0xee);
    ASSERT_TRUE(memory.write(65'520, before));
    // The first address is one byte too far, and the second has only its first byte inside. The
    // third plus 16 passes 2^32, and in 32 bits would wrap to 8 and look in range.
    for (uint32_t addr : {65'521u, 65'535u, 0xfffffff8u}) {
        auto t = f.call(store, std::vector<wasm::Value>{wasm::Value::i32(addr), v});
        ASSERT_FALSE(t);
        EXPECT_EQ(t.error().text, "out of bounds memory access");
    }
    ASSERT_TRUE(memory.read(65'520, stored));
    EXPECT_EQ(stored, before);
}

}  // namespace
