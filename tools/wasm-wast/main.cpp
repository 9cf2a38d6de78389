// wasm-wast [--validate-only] [--verbose] FILE.wast
//
// Runs a file of the WebAssembly conformance suite: wast2json turns it into
// modules and a JSON list of commands in a temporary folder, and each command
// is checked against the engine: modules are instantiated against the suite's
// `spectest` host module and the instances it registers, and invocations
// are compared with their expected results or traps. With --validate-only
// modules are only compiled and execution commands are not counted. Prints one line per failure and
// per skipped command, then "wasm-wast: N passed, N failed, N skipped". Exits 0 only without
// failures, and with 77 (a skip for CTest) for a file that the converter is known not to read
// (wast-unconvertible.txt).
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "wast_runner.hpp"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr int kSkipCode = 77;

// Runs a program, its output (both streams) kept in `output`.
int run(const std::vector<std::string>& args, std::string& output) {
    int pipefd[2];
    if (pipe(pipefd) != 0) return -1;
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        dup2(pipefd[1], 1);
        dup2(pipefd[1], 2);
        close(pipefd[0]);
        close(pipefd[1]);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        std::fprintf(stderr, "cannot run %s\n", argv[0]);
        _exit(127);
    }
    close(pipefd[1]);
    char buf[4096];
    ssize_t n;
    while ((n = read(pipefd[0], buf, sizeof buf)) > 0) output.append(buf, size_t(n));
    close(pipefd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

// The reason a file is listed as unconvertible, or empty.
std::string unconvertible_reason(const Options& o) {
    std::ifstream in(o.unconvertible);
    std::string line, name = fs::path(o.file).filename().string();
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        if (line.substr(0, colon) == name) {
            std::string reason = line.substr(colon + 1);
            while (!reason.empty() && reason[0] == ' ') reason.erase(0, 1);
            return reason.empty() ? "listed as unconvertible" : reason;
        }
    }
    return {};
}

int usage() {
    std::fprintf(stderr, "usage: wasm-wast [--validate-only] [--verbose] FILE.wast\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--validate-only")
            o.validate_only = true;
        else if (a == "--verbose")
            o.verbose = true;
        else if (a == "--unconvertible" && i + 1 < argc)
            o.unconvertible = argv[++i];
        else if (!a.empty() && a[0] == '-')
            return usage();
        else if (o.file.empty())
            o.file = a;
        else
            return usage();
    }
    if (o.file.empty()) return usage();

    char tmpl[] = "/tmp/wasm-wast-XXXXXX";
    if (!mkdtemp(tmpl)) {
        std::perror("wasm-wast: mkdtemp");
        return 1;
    }
    fs::path dir = tmpl;
    struct Cleanup {
        fs::path dir;
        ~Cleanup() {
            std::error_code ec;
            fs::remove_all(dir, ec);
        }
    } cleanup{dir};

    std::string output;
    int rc = run({"wast2json", "--enable-tail-call", "--enable-extended-const", o.file, "-o",
                  (dir / "x.json").string()},
                 output);
    if (rc != 0) {
        std::string reason = unconvertible_reason(o);
        if (!reason.empty()) {
            std::printf("%s: skipped: wast2json cannot convert it (%s)\n", o.file.c_str(),
                        reason.c_str());
            std::printf("wasm-wast: 0 passed, 0 failed, 1 skipped\n");
            return kSkipCode;
        }
        std::printf("%s: wast2json failed (exit %d):\n%s", o.file.c_str(), rc, output.c_str());
        std::printf("wasm-wast: 0 passed, 1 failed, 0 skipped\n");
        return 1;
    }
    json script;
    try {
        std::ifstream in(dir / "x.json");
        script = json::parse(in);
    } catch (const std::exception& e) {
        std::printf("%s: cannot read wast2json's output: %s\n", o.file.c_str(), e.what());
        return 1;
    }
    return run_commands(o, dir, script.value("commands", json::array()));
}
