// wasm-spectest [--validate-only] [--verbose] FILE.wast
//
// Runs a file of the WebAssembly conformance suite: wast2json turns it into
// modules and a JSON list of commands in a temporary folder, and each command
// is checked against the engine. Prints one line per failure and per skipped
// command, then "wasm-spectest: N passed, N failed, N skipped". Exits 0 only
// without failures, and with 77 (a skip for CTest) for a file that the
// converter is known not to read (spectest-unconvertible.txt).
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "wasm/module.hpp"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr int kSkipCode = 77;

// The parsed command line. One instance is filled in by main and then read by the runner, which
// keeps a reference to it.
struct Options {
  bool validate_only = false;
  bool verbose = false;
  std::string file;
  // The path comes from a macro that the build has to define as a string; --unconvertible replaces
  // it at run time.
  std::string unconvertible = TARVEL_WASM_UNCONVERTIBLE;
};

// Runs a program, its output (both streams) kept in `output`.
int run(const std::vector<std::string>& args, std::string& output) {
  int pipefd[2];
  // The early -1 cannot be mistaken for a result of the program, since an exit status is 0 to 255
  // and a death by signal gives 128 or more.
  if (pipe(pipefd) != 0) return -1;
  pid_t pid = fork();
  if (pid < 0) return -1;
  // The child points both its streams at the pipe, then drops the two original descriptors, as 1
  // and 2 now keep the write end open.
  if (pid == 0) {
    dup2(pipefd[1], 1);
    dup2(pipefd[1], 2);
    close(pipefd[0]);
    close(pipefd[1]);
    // execvp takes a null-terminated array of mutable pointers. They point into `args`, which
    // stays alive in the child until the new program replaces it.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    // Reached only when execvp fails. The message goes into the pipe and so ends up in `output`.
    // _exit leaves without flushing stdio buffers inherited from the parent, which would print
    // their text twice.
    std::fprintf(stderr, "cannot run %s\n", argv[0]);
    _exit(127);
  }
  // The parent must give up its write end, or read would never see the end of the stream and the
  // loop would hang.
  close(pipefd[1]);
  char buf[4096];
  ssize_t n;
  while ((n = read(pipefd[0], buf, sizeof buf)) > 0) output.append(buf, size_t(n));
  // The output is drained before the wait: a child that fills the pipe blocks until someone reads,
  // so waiting first could deadlock.
  close(pipefd[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // A normal exit gives its own status. A signal gives 128 plus its number, as shells do: signal
  // 11 becomes 139.
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

// The reason a file is listed as unconvertible, or empty.
std::string unconvertible_reason(const Options& o) {
  // A list that cannot be opened yields no lines, so the file counts as not listed.
  std::ifstream in(o.unconvertible);
  // Only the last path component is compared, so "suite/a.wast" matches an entry for "a.wast".
  std::string line, name = fs::path(o.file).filename().string();
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    // The first colon ends the name, so the reason may hold colons itself: "a.wast: x: y" gives
    // the reason "x: y".
    auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    if (line.substr(0, colon) == name) {
      std::string reason = line.substr(colon + 1);
      while (!reason.empty() && reason[0] == ' ') reason.erase(0, 1);
      // An entry without a reason still needs some text, because the caller reads an empty string
      // as "not listed".
      return reason.empty() ? "listed as unconvertible" : reason;
    }
  }
  return {};
}

// Dispatches commands by type and keeps the three counts. Call command for each entry, then finish
// for the totals. The Options object must outlive the runner.
class Runner {
 public:
  Runner(const Options& o, fs::path dir) : o_(o), dir_(std::move(dir)) {}

  void command(const json& c) {
    std::string type = c.value("type", "");
    int line = c.value("line", 0);
    if (type == "module") {
      expect_valid(c, line, type);
    } else if (type == "assert_invalid" || type == "assert_malformed") {
      // A command without a module_type is taken as binary.
      if (c.value("module_type", "binary") == "text") {
        skip(line, type, "a module in the text format, which the engine does not read");
        return;
      }
      expect_invalid(c, line, type);
    } else if (type == "assert_unlinkable" || type == "assert_uninstantiable") {
      // Their modules must compile; linking and instantiation need execution.
      expect_valid(c, line, type);
    } else if (o_.validate_only) {
      // Execution commands are not counted here.
    } else {
      skip(line, type, "execution is not built yet");
    }
  }

  // Skipped commands do not affect the exit code: 3 passed, 0 failed and 9 skipped gives 0.
  int finish() const {
    std::printf("wasm-spectest: %d passed, %d failed, %d skipped\n", passed_, failed_, skipped_);
    return failed_ == 0 ? 0 : 1;
  }

 private:
  // Reading and compiling share one error string, so callers need not tell a file that cannot be
  // opened from one that the engine rejects.
  std::expected<wasm::Module, std::string> load(const json& c) {
    fs::path path = dir_ / c.value("filename", "");
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::unexpected("cannot read " + path.string());
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return wasm::Module::compile(bytes);
  }

  void expect_valid(const json& c, int line, const std::string& type) {
    auto m = load(c);
    if (m) {
      ++passed_;
    } else {
      failure(line, type, "a valid module", "error: " + m.error());
    }
  }

  void expect_invalid(const json& c, int line, const std::string& type) {
    auto m = load(c);
    // The suite's wording is only displayed, not compared with the engine's; --verbose prints both
    // side by side.
    std::string wanted = c.value("text", "");
    if (!m) {
      ++passed_;
      if (o_.verbose)
        std::printf("%s:%d: %s: ok: ours \"%s\", the suite's \"%s\"\n", o_.file.c_str(), line, type.c_str(),
                    m.error().c_str(), wanted.c_str());
    } else {
      failure(line, type, "an error (\"" + wanted + "\")", "a valid module");
    }
  }

  void failure(int line, const std::string& type, const std::string& expected, const std::string& got) {
    ++failed_;
    std::printf("%s:%d: %s: expected %s, got %s\n", o_.file.c_str(), line, type.c_str(), expected.c_str(), got.c_str());
  }

  void skip(int line, const std::string& type, const std::string& reason) {
    ++skipped_;
    std::printf("%s:%d: %s: skipped: %s\n", o_.file.c_str(), line, type.c_str(), reason.c_str());
  }

  const Options& o_;
  fs::path dir_;
  int passed_ = 0, failed_ = 0, skipped_ = 0;
};

int usage() {
  std::fprintf(stderr, "usage: wasm-spectest [--validate-only] [--verbose] FILE.wast\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  // Options may come before or after the file. An --unconvertible without a value falls through to
  // the dash test and ends in the usage text, as does a second file.
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--validate-only") o.validate_only = true;
    else if (a == "--verbose") o.verbose = true;
    else if (a == "--unconvertible" && i + 1 < argc) o.unconvertible = argv[++i];
    else if (!a.empty() && a[0] == '-') return usage();
    else if (o.file.empty()) o.file = a;
    else return usage();
  }
  if (o.file.empty()) return usage();

  // mkdtemp overwrites the X's in place, so this has to be a writable array and not a pointer to a
  // literal.
  char tmpl[] = "/tmp/wasm-spectest-XXXXXX";
  if (!mkdtemp(tmpl)) {
    std::perror("wasm-spectest: mkdtemp");
    return 1;
  }
  fs::path dir = tmpl;
  // Removes the folder on every return below. The error_code overload is used because an exception
  // leaving a destructor would end the program.
  struct Cleanup {
    fs::path dir;
    ~Cleanup() {
      std::error_code ec;
      fs::remove_all(dir, ec);
    }
  } cleanup{dir};

  std::string output;
  int rc = run({"wast2json", "--enable-tail-call", "--enable-extended-const", o.file, "-o", (dir / "x.json").string()},
               output);
  // The list is consulted only after a failed conversion, so a listed file that does convert is
  // run like any other.
  if (rc != 0) {
    std::string reason = unconvertible_reason(o);
    if (!reason.empty()) {
      std::printf("%s: skipped: wast2json cannot convert it (%s)\n", o.file.c_str(), reason.c_str());
      std::printf("wasm-spectest: 0 passed, 0 failed, 1 skipped\n");
      return kSkipCode;
    }
    std::printf("%s: wast2json failed (exit %d):\n%s", o.file.c_str(), rc, output.c_str());
    std::printf("wasm-spectest: 0 passed, 1 failed, 0 skipped\n");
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
  Runner runner(o, dir);
  // `value` returns a new array, which the loop keeps alive until it ends.
  for (const json& c : script.value("commands", json::array())) runner.command(c);
  return runner.finish();
}
