// WebAssembly engine benchmark (medians of 5 runs, ratios printed):
// - compiling a large module (bench/wasm/make_large.py's C built by clang for
//   wasm32; the target wasm-bench-module builds it) against wabt's
//   wasm-validate on the same file: at most 3 times its time;
// - SHA-256 and an LZ77-style compression of 4 MiB (bench/wasm/kernels.c)
//   interpreted against the same C built natively: at most 30 times;
// - the sum of 16 Mi 32-bit integers and a byte-wise blend of two 4 MiB
//   buffers (bench/wasm/vector.c) built by clang with SIMD instructions
//   against its scalar build, both interpreted: the same results, at least
//   twice as fast.
//   wasm-bench [LARGE.wasm]
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kernels.h"
#include "sample.hpp"
#include "wasm/module.hpp"
#include "wasm/runtime.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

// Runs f five times and returns the middle wall-clock time, so one or two slow runs do not move
// the result.
template <class F>
double median_seconds(F&& f) {
    std::vector<double> times;
    for (int i = 0; i < 5; ++i) {
        auto start = Clock::now();
        f();
        times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[2];
}

// Runs program with one argument, found through PATH, and waits for it. Only standard output is
// silenced, so its error messages stay visible. True needs a normal exit with status 0.
bool run_quietly(const char* program, const char* arg) {
    pid_t pid = fork();
    if (pid == 0) {
        if (!freopen("/dev/null", "w", stdout)) _exit(127);
        execlp(program, program, arg, static_cast<char*>(nullptr));
        // Reached only when execlp fails; it ends the child before it can go on running the
        // benchmark's own code.
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A file that cannot be opened gives an empty vector, which bench_compile takes as missing.
Bytes read_file(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Returns whether the ratio was within bounds (or the module is missing).
bool bench_compile(const char* path) {
    Bytes bytes = read_file(path);
    if (bytes.empty()) {
        std::printf("compile: skipped, cannot read %s (build the target wasm-bench-module)\n",
                    path);
        return true;
    }
    // An untimed compile first, to report an error with its message and to supply the function
    // count; the timed runs below just abort.
    auto check = wasm::Module::compile(bytes);
    if (!check) {
        std::printf("compile: %s: %s\n", path, check.error().c_str());
        return false;
    }
    // Confirms that the tool runs and accepts the module, because the timed runs below ignore its
    // result.
    if (!run_quietly("wasm-validate", path)) {
        std::printf("compile: wasm-validate fails on %s\n", path);
        return false;
    }
    double ours = median_seconds([&] {
        if (!wasm::Module::compile(bytes)) std::abort();
    });
    // wasm-validate reads the file itself; our side is given the bytes.
    double wabt = median_seconds([&] { run_quietly("wasm-validate", path); });
    // Above 1 means our side is slower: 30 ms against 12 ms gives 2.5, which passes. The other
    // time also includes starting a process.
    double ratio = ours / wabt;
    std::printf(
        "compile %zu bytes (%u functions): %.1f ms; wasm-validate: %.1f ms; ratio %.2f (at most "
        "3)\n",
        bytes.size(), check->func_count(), ours * 1e3, wabt * 1e3, ratio);
    return ratio <= 3;
}

bool bench_kernels() {
    Bytes data = wasm_bench::sample(KERNEL_CAPACITY);
    uint32_t len = uint32_t(data.size());
    // The native build's buffer gets the same bytes as the interpreted one below, so that both
    // results can be compared. The sample is exactly KERNEL_CAPACITY bytes long and fills the
    // buffer.
    std::memcpy(kernel_input(), data.data(), data.size());

    auto m = wasm::Module::compile(read_file(WASM_BENCH_KERNELS));
    if (!m) {
        std::printf("kernels: %s\n", m.error().c_str());
        return false;
    }
    wasm::Store store;
    // The linker is empty, so the module has to do without imports.
    auto inst = wasm::instantiate(store, wasm::Linker(), *m);
    if (!inst) {
        std::printf("kernels: %s\n", inst.error().c_str());
        return false;
    }
    // Calls an export without arguments and returns its i32, which is an offset into the module's
    // linear memory and not a host pointer. Nothing is checked, so f must name an existing export.
    auto address = [&](const char* f) { return inst->func(f)->call(store, {})->at(0).as_i32(); };
    wasm::Memory memory = *inst->memory("memory");
    memory.write(address("kernel_input"), data);
    std::vector<wasm::Value> args = {wasm::Value::i32(len)};
    wasm::Func sha = *inst->func("kernel_sha256"), lz = *inst->func("kernel_lz77");

    bool ok = true;
    {
        double native = median_seconds([&] { kernel_sha256(len); });
        double interp = median_seconds([&] {
            if (!sha.call(store, args)) std::abort();
        });
        Bytes digest(32);
        memory.read(address("kernel_digest"), digest);
        // Compares what the last run of each side left behind. A wrong digest fails the benchmark
        // however fast it was.
        bool same = std::memcmp(digest.data(), kernel_digest(), 32) == 0;
        std::printf(
            "sha256 of %u bytes: native %.1f ms; interpreted %.1f ms; ratio %.1f (at most 30)%s\n",
            len, native * 1e3, interp * 1e3, interp / native, same ? "" : "; DIFFERENT RESULTS");
        ok = ok && same && interp / native <= 30;
    }
    {
        // Set by the lambdas, so they hold the lengths returned by the last runs.
        uint32_t native_len = 0, interp_len = 0;
        double native = median_seconds([&] { native_len = kernel_lz77(len); });
        double interp = median_seconds([&] {
            auto r = lz.call(store, args);
            if (!r) std::abort();
            interp_len = r->at(0).as_i32();
        });
        // Sized by the interpreted length. The memcmp below reads native_len bytes from it, which
        // is in bounds because the lengths are compared first.
        Bytes out(interp_len);
        memory.read(address("kernel_output"), out);
        bool same =
            native_len == interp_len && std::memcmp(out.data(), kernel_output(), native_len) == 0;
        std::printf(
            "lz77 of %u bytes (to %u): native %.1f ms; interpreted %.1f ms; ratio %.1f (at most "
            "30)%s\n",
            len, native_len, native * 1e3, interp * 1e3, interp / native,
            same ? "" : "; DIFFERENT RESULTS");
        ok = ok && same && interp / native <= 30;
    }
    return ok;
}

// One build of bench/wasm/vector.c, its buffers filled with the same data.
struct VectorBuild {
    // Each build has its own store and instance, so the two share no buffers.
    wasm::Store store;
    std::optional<wasm::Instance> inst;
    wasm::Memory memory;
    // Offsets into this build's memory, asked of the module because the two builds may lay out
    // their buffers differently.
    uint32_t numbers = 0, blend_a = 0, blend_b = 0, blend_out = 0;

    // Returns an empty string on success, otherwise a message. It has to succeed before address or
    // call is used, as both go through inst.
    std::string load(const char* build, std::span<const uint8_t> numbers_data,
                     std::span<const uint8_t> a, std::span<const uint8_t> b) {
        std::string path = std::string(WASM_BENCH_VECTOR) + "-" + build + ".wasm";
        auto m = wasm::Module::compile(read_file(path.c_str()));
        if (!m) return path + ": " + m.error();
        auto i = wasm::instantiate(store, wasm::Linker(), *m);
        if (!i) return path + ": " + i.error();
        // Set before the address calls below, which dereference it.
        inst = *i;
        memory = *inst->memory("memory");
        numbers = address("vector_numbers");
        blend_a = address("vector_blend_a");
        blend_b = address("vector_blend_b");
        blend_out = address("vector_blend_out");
        if (!memory.write(numbers, numbers_data) || !memory.write(blend_a, a) ||
            !memory.write(blend_b, b))
            return path + ": the buffers do not fit";
        return {};
    }
    uint32_t address(const char* f) { return inst->func(f)->call(store, {})->at(0).as_i32(); }
    // Aborts if the call fails, so a failed run is never timed. The result is empty for a function
    // that returns nothing, such as vector_blend.
    std::vector<wasm::Value> call(const char* f, std::vector<wasm::Value> args) {
        auto r = inst->func(f)->call(store, args);
        if (!r) std::abort();
        return *r;
    }
};

bool bench_vector() {
    // The counts match the array sizes in vector.c, which does not check them itself; alpha must
    // stay at most 256.
    constexpr uint32_t count = 16u << 20, blend = 4u << 20, alpha = 77;
    Bytes numbers(size_t(count) * 4), a(blend), b(blend);
    uint32_t x = 166;
    // A fixed seed and wrapping 32-bit arithmetic give the same data on every run. The byte comes
    // from bits 16 to 23, as the low bits of such a generator repeat quickly.
    for (uint8_t& byte : numbers) byte = uint8_t((x = x * 1103515245u + 12345u) >> 16);
    for (size_t i = 0; i < blend; ++i) {
        x = x * 1103515245u + 12345u;
        a[i] = uint8_t(x >> 16);
        b[i] = uint8_t(x >> 24);
    }
    VectorBuild simd, scalar;
    // Pairs hold pointers so that load fills the two objects themselves. Both builds are loaded
    // before any timing.
    for (auto [v, name] : {std::pair{&simd, "simd"}, std::pair{&scalar, "scalar"}}) {
        std::string error = v->load(name, numbers, a, b);
        if (!error.empty()) {
            std::printf("vector: %s\n", error.c_str());
            return false;
        }
    }
    bool ok = true;
    {
        uint32_t sums[2] = {};
        double times[2];
        int i = 0;
        for (VectorBuild* v : {&simd, &scalar}) {
            // The lambda captures i by reference, so i must not move until the median is taken.
            times[i] = median_seconds(
                [&] { sums[i] = v->call("vector_sum", {wasm::Value::i32(count)}).at(0).as_i32(); });
            ++i;
        }
        // Scalar over SIMD, so higher is better: 30 ms against 12 ms gives 2.5.
        double ratio = times[1] / times[0];
        bool same = sums[0] == sums[1];
        std::printf(
            "sum of %u i32: SIMD build %.1f ms; scalar build %.1f ms; ratio %.2f (at least 2)%s\n",
            count, times[0] * 1e3, times[1] * 1e3, ratio, same ? "" : "; DIFFERENT RESULTS");
        ok = ok && same && ratio >= 2;
    }
    {
        double times[2];
        int i = 0;
        for (VectorBuild* v : {&simd, &scalar})
            times[i++] = median_seconds([&] {
                v->call("vector_blend", {wasm::Value::i32(blend), wasm::Value::i32(alpha)});
            });
        // Equal outputs alone could be equally wrong, so byte 0 is also checked against the
        // formula computed here: 100 and 200 with alpha 77 give (7700 + 35800) >> 8 = 169.
        Bytes out[2] = {Bytes(blend), Bytes(blend)};
        simd.memory.read(simd.blend_out, out[0]);
        scalar.memory.read(scalar.blend_out, out[1]);
        double ratio = times[1] / times[0];
        bool same =
            out[0] == out[1] && out[0][0] == uint8_t((a[0] * alpha + b[0] * (256 - alpha)) >> 8);
        std::printf(
            "blend of %u bytes: SIMD build %.1f ms; scalar build %.1f ms; ratio %.2f (at least "
            "2)%s\n",
            blend, times[0] * 1e3, times[1] * 1e3, ratio, same ? "" : "; DIFFERENT RESULTS");
        ok = ok && same && ratio >= 2;
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    bool ok = bench_compile(argc > 1 ? argv[1] : WASM_BENCH_LARGE_MODULE);
    // The call stands left of && so that it runs even when an earlier benchmark failed; the exit
    // code still reports that failure.
    ok = bench_kernels() && ok;
    ok = bench_vector() && ok;
    return ok ? 0 : 1;
}
