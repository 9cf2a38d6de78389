#include "tarvel/compile_worker.hpp"

#include "quorel/syntax/file_id.hpp"
#include "quorel/syntax/file_id_table.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <future>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <span>
#include <thread>

extern char** environ;

namespace tarvel {
namespace {

// Frames on the socket, in the byte order of the machine (both ends are
// the same program):
//   request: u64 id, u32 folder length, u64 text length, folder, text
//   reply:   u64 id, u8 kind, u64 length, payload
// The payload of an output: u32 warning count, each warning as u64 length
// and text, then the output bytes.
enum ReplyKind : std::uint8_t { reply_bytes = 0, reply_error = 1, reply_retiring = 2 };

// Far above any output or request, yet a frame no sane worker sends.
constexpr std::uint64_t max_frame_bytes = std::uint64_t{1} << 36;
constexpr std::uint32_t max_folder_bytes = 1 << 16;

constexpr int worker_fd = compile_worker_fd;

bool send_all(int fd, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool receive_all(int fd, void* data, std::size_t size) {
    char* p = static_cast<char*>(data);
    while (size > 0) {
        ssize_t n = ::recv(fd, p, size, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

template <class T>
void put(std::string& out, T value) {
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

template <class T>
bool take(int fd, T& value) {
    return receive_all(fd, &value, sizeof value);
}

bool send_reply(int fd, std::uint64_t id, ReplyKind kind, std::span<const std::uint8_t> payload) {
    std::string header;
    put(header, id);
    put(header, static_cast<std::uint8_t>(kind));
    put(header, static_cast<std::uint64_t>(payload.size()));
    return send_all(fd, header.data(), header.size()) &&
           send_all(fd, payload.data(), payload.size());
}

// The warnings of an output as its payload starts them; the bytes follow.
std::string output_head(const CompileOutput& output) {
    std::string head;
    put(head, static_cast<std::uint32_t>(output.warnings.size()));
    for (const auto& warning : output.warnings) {
        put(head, static_cast<std::uint64_t>(warning.size()));
        head += warning;
    }
    return head;
}

// The output's bytes go out as they are, after its head: a PDF is not copied
// to be sent.
bool send_output(int fd, std::uint64_t id, const CompileOutput& output) {
    const std::string head = output_head(output);
    std::string header;
    put(header, id);
    put(header, static_cast<std::uint8_t>(reply_bytes));
    put(header, static_cast<std::uint64_t>(head.size() + output.bytes.size()));
    header += head;
    return send_all(fd, header.data(), header.size()) &&
           send_all(fd, output.bytes.data(), output.bytes.size());
}

// Reads an output payload of `length` bytes from the socket, its bytes
// straight into their place. False when the socket ends; a payload that is
// not one `send_output` makes is read to its end and leaves `output` empty.
bool receive_output(int fd, std::uint64_t length, std::optional<CompileOutput>& output) {
    output.reset();
    std::uint64_t left = length;
    auto receive = [&](void* data, std::size_t size) {
        left -= size;
        return receive_all(fd, data, size);
    };
    auto skip = [&] {
        std::array<char, 4096> rest;
        while (left > 0) {
            const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(left, rest.size()));
            if (!receive(rest.data(), n)) return false;
        }
        return true;
    };
    std::uint32_t count = 0;
    if (left < sizeof count) return skip();
    if (!receive(&count, sizeof count)) return false;
    CompileOutput out;
    std::vector<std::uint8_t> bytes;
    try {
        for (std::uint32_t i = 0; i < count; ++i) {
            std::uint64_t size = 0;
            if (left < sizeof size) return skip();
            if (!receive(&size, sizeof size)) return false;
            if (size > left) return skip();
            std::string& warning = out.warnings.emplace_back(static_cast<std::size_t>(size), '\0');
            if (!receive(warning.data(), warning.size())) return false;
        }
        bytes.resize(static_cast<std::size_t>(left));
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!receive(bytes.data(), bytes.size())) return false;
    out.bytes = std::move(bytes);
    output = std::move(out);
    return true;
}

struct Generation {
    pid_t pid = -1;
    int fd = -1;
    std::mutex write_mutex;
    bool writable = true;  // under write_mutex
    // Under the state's mutex.
    std::map<std::uint64_t, std::function<void(CommandReply)>> pending;
};

void deliver(const std::function<void(CommandReply)>& done, CommandReply reply) {
    try {
        done(std::move(reply));
    } catch (...) {
        // The reply is delivered; a fault of the receiver must not end the reader.
    }
}

}  // namespace

struct CompileWorker::State {
    Launch launch;
    std::mutex mutex;
    std::condition_variable readers_done;
    std::shared_ptr<Generation> current;
    std::vector<std::shared_ptr<Generation>> live;
    std::size_t readers = 0;
    std::uint64_t next_id = 0;

    std::expected<std::shared_ptr<Generation>, std::string> start(
        const std::shared_ptr<State>& self);
    void read_replies(std::shared_ptr<Generation> generation);
    void retire(const std::shared_ptr<Generation>& generation);
};

std::expected<std::shared_ptr<Generation>, std::string> CompileWorker::State::start(
    const std::shared_ptr<State>& self) {
    // A program that does not know the worker argument (a test program, say)
    // would run as itself again, and might start workers of its own.
    if (std::getenv(worker_environment_flag.data()) != nullptr)
        return std::unexpected(std::string("a compile worker starts no worker"));
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return std::unexpected(std::string(std::strerror(errno)));
    // The worker's end goes to fd 3 there; from a low number, dup2 onto
    // itself would keep its close-on-exec flag.
    int child_end = ends[1];
    if (child_end <= worker_fd) {
        child_end = ::fcntl(ends[1], F_DUPFD_CLOEXEC, 10);
        ::close(ends[1]);
        if (child_end < 0) {
            int error = errno;
            ::close(ends[0]);
            return std::unexpected(std::string(std::strerror(error)));
        }
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, child_end, worker_fd);
    posix_spawn_file_actions_addclosefrom_np(&actions, worker_fd + 1);

    std::vector<std::string> arguments{launch.program.string()};
    arguments.insert(arguments.end(), launch.arguments.begin(), launch.arguments.end());
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<std::string> added = launch.environment;
    added.push_back(std::string(worker_environment_flag) + "=1");
    std::vector<char*> envp;
    for (char** entry = environ; *entry != nullptr; ++entry) envp.push_back(*entry);
    for (auto& entry : added) envp.push_back(entry.data());
    envp.push_back(nullptr);

    // The worker starts with no signal blocked, whatever the calling thread blocks.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);

    pid_t pid = -1;
    int spawned = ::posix_spawn(&pid, launch.program.c_str(), &actions, &attributes, argv.data(),
                                envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(child_end);
    if (spawned != 0) {
        ::close(ends[0]);
        return std::unexpected(std::string(std::strerror(spawned)));
    }
    auto generation = std::make_shared<Generation>();
    generation->pid = pid;
    generation->fd = ends[0];
    live.push_back(generation);
    ++readers;
    std::thread([self, generation] { self->read_replies(generation); }).detach();
    return generation;
}

void CompileWorker::State::retire(const std::shared_ptr<Generation>& generation) {
    {
        std::lock_guard lock(mutex);
        if (current == generation) current.reset();
    }
    std::lock_guard lock(generation->write_mutex);
    generation->writable = false;
    // The worker reads the end of its requests, finishes them and ends.
    ::shutdown(generation->fd, SHUT_WR);
}

void CompileWorker::State::read_replies(std::shared_ptr<Generation> generation) {
    const int fd = generation->fd;
    for (;;) {
        std::uint64_t id = 0, length = 0;
        std::uint8_t kind = 0;
        if (!take(fd, id) || !take(fd, kind) || !take(fd, length) || length > max_frame_bytes)
            break;
        std::optional<CompileOutput> output;
        std::vector<std::uint8_t> payload;
        if (kind == reply_bytes) {
            if (!receive_output(fd, length, output)) break;
        } else {
            try {
                payload.resize(static_cast<std::size_t>(length));
            } catch (const std::bad_alloc&) {
                break;
            }
            if (!receive_all(fd, payload.data(), payload.size())) break;
        }
        if (kind == reply_retiring) {
            retire(generation);
            continue;
        }
        std::function<void(CommandReply)> done;
        {
            std::lock_guard lock(mutex);
            auto found = generation->pending.find(id);
            if (found == generation->pending.end()) continue;
            done = std::move(found->second);
            generation->pending.erase(found);
        }
        if (kind == reply_bytes) {
            if (output)
                deliver(done, std::move(*output));
            else
                deliver(done, std::unexpected(std::string(worker_stopped_text)));
        } else
            deliver(done, std::unexpected(std::string(payload.begin(), payload.end())));
    }

    // The worker ended, or sent what no worker sends: it is done either way.
    std::map<std::uint64_t, std::function<void(CommandReply)>> unanswered;
    {
        std::lock_guard lock(mutex);
        if (current == generation) current.reset();
        // The destructor kills only live workers, whose ids cannot be reused yet.
        std::erase(live, generation);
        unanswered = std::move(generation->pending);
        generation->pending.clear();
    }
    {
        std::lock_guard lock(generation->write_mutex);
        generation->writable = false;
        ::close(generation->fd);
        generation->fd = -1;
    }
    // Still a child of ours until waited for, so the id names no other process.
    ::kill(generation->pid, SIGKILL);
    while (::waitpid(generation->pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    for (auto& [id, done] : unanswered)
        deliver(done, std::unexpected(std::string(worker_stopped_text)));
    std::lock_guard lock(mutex);
    --readers;
    readers_done.notify_all();
}

CompileWorker::CompileWorker() : CompileWorker(Launch{}) {}

CompileWorker::CompileWorker(Launch launch) : state_(std::make_shared<State>()) {
    state_->launch = std::move(launch);
}

CompileWorker::~CompileWorker() {
    std::unique_lock lock(state_->mutex);
    state_->current.reset();
    for (const auto& generation : state_->live) ::kill(generation->pid, SIGKILL);
    state_->readers_done.wait(lock, [this] { return state_->readers == 0; });
}

void CompileWorker::run_async(std::string request_text, std::filesystem::path resource_dir,
                              std::function<void(CommandReply)> done) {
    std::string folder = resource_dir.string();
    if (folder.size() > max_folder_bytes) folder.clear();
    std::string header;
    for (;;) {
        std::shared_ptr<Generation> generation;
        std::uint64_t id = 0;
        std::string refusal;
        {
            std::lock_guard lock(state_->mutex);
            if (!state_->current) {
                auto started = state_->start(state_);
                if (started)
                    state_->current = *started;
                else
                    refusal = "the compiler could not be started: " + started.error();
            }
            if (state_->current) {
                generation = state_->current;
                id = ++state_->next_id;
                generation->pending.emplace(id, std::move(done));
            }
        }
        // Answered without the lock: `done` may send the next request.
        if (!generation) return deliver(done, std::unexpected(std::move(refusal)));
        std::lock_guard write(generation->write_mutex);
        if (!generation->writable) {
            // Retired (or ended) before this request went out: take it back
            // and give it to the next worker, unless its reply was given.
            std::lock_guard lock(state_->mutex);
            if (state_->current == generation) state_->current.reset();
            auto node = generation->pending.extract(id);
            if (node.empty()) return;
            done = std::move(node.mapped());
            continue;
        }
        header.clear();
        put(header, id);
        put(header, static_cast<std::uint32_t>(folder.size()));
        put(header, static_cast<std::uint64_t>(request_text.size()));
        header += folder;
        // A failed send means the worker ended: its reader answers the request.
        if (!send_all(generation->fd, header.data(), header.size()) ||
            !send_all(generation->fd, request_text.data(), request_text.size()))
            generation->writable = false;
        return;
    }
}

CommandReply CompileWorker::run(std::string request_text, std::filesystem::path resource_dir) {
    auto promise = std::make_shared<std::promise<CommandReply>>();
    auto future = promise->get_future();
    run_async(std::move(request_text), std::move(resource_dir),
              [promise](CommandReply reply) { promise->set_value(std::move(reply)); });
    return future.get();
}

std::optional<pid_t> CompileWorker::worker_pid() const {
    std::lock_guard lock(state_->mutex);
    if (!state_->current) return std::nullopt;
    return state_->current->pid;
}

void compile_quorel_in_worker(std::string request_text, std::filesystem::path resource_dir,
                              std::function<void(CommandReply)> done) {
    // Never torn down: replies may still arrive while the process ends.
    alignas(CompileWorker) static unsigned char storage[sizeof(CompileWorker)];
    static CompileWorker& worker = *::new (storage) CompileWorker();
    worker.run_async(std::move(request_text), std::move(resource_dir), std::move(done));
}

namespace {

struct WorkerServer {
    int fd = -1;
    std::mutex write_mutex;
    std::mutex mutex;
    std::condition_variable idle;
    std::size_t in_flight = 0;
    bool retired = false;

    void answer(std::uint64_t id, const CommandReply& reply) {
        std::lock_guard write(write_mutex);
        // Ids are never handed back within a process: a worker that used
        // most of them makes way for a fresh one. Said before the reply, so
        // that whatever the window sends after it goes to the next worker.
        bool retire = false;
        {
            std::lock_guard lock(mutex);
            if (!retired && quorel::syntax::FileIdTable::global().size() >= worker_retire_file_ids)
                retire = retired = true;
        }
        if (retire && !send_reply(fd, 0, reply_retiring, {})) ::_exit(0);
        bool sent =
            reply
                ? send_output(fd, id, *reply)
                : send_reply(fd, id, reply_error,
                             std::span(reinterpret_cast<const std::uint8_t*>(reply.error().data()),
                                       reply.error().size()));
        if (!sent) ::_exit(0);  // the window is gone
    }
};

}  // namespace

void serve_compile_worker(int fd, CompileService& service,
                          std::function<void(std::string_view)> received) {
    // Lives until the process ends: this function never returns.
    WorkerServer state;
    state.fd = fd;
    WorkerServer* server = &state;
    for (;;) {
        std::uint64_t id = 0, text_length = 0;
        std::uint32_t folder_length = 0;
        if (!take(fd, id) || !take(fd, folder_length) || !take(fd, text_length) ||
            folder_length > max_folder_bytes || text_length > max_frame_bytes)
            break;
        std::string folder(folder_length, '\0'), text;
        try {
            text.resize(static_cast<std::size_t>(text_length));
        } catch (const std::bad_alloc&) {
            break;
        }
        if (!receive_all(fd, folder.data(), folder.size()) ||
            !receive_all(fd, text.data(), text.size()))
            break;
        if (received) received(text);
        {
            std::lock_guard lock(server->mutex);
            ++server->in_flight;
        }
        service.run_async(std::move(text), folder, [server, id](CommandReply reply) {
            server->answer(id, reply);
            std::lock_guard lock(server->mutex);
            if (--server->in_flight == 0) server->idle.notify_all();
        });
    }
    std::unique_lock lock(server->mutex);
    // Closed without a retirement: the window ended or gave up on us.
    if (!server->retired) ::_exit(0);
    server->idle.wait(lock, [server] { return server->in_flight == 0; });
    ::_exit(0);
}

}  // namespace tarvel
