/*
 * Interns pairs of an optional package and a project path as small numeric ids, and resolves ids
 * back to their pairs. A FileIdTable keeps a map from an encoded key to the id and a sequence of
 * pairs indexed by id, both under one reader-writer lock. The FileId methods all work on the
 * process-wide table, so an id taken from a separate table must be looked up in that table.
 * Joining a path or changing an extension looks up the pair, derives a new path and interns it
 * within the same package.
 */
#include "quorel/syntax/file_id.hpp"
#include "quorel/syntax/file_id_table.hpp"

#include <deque>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "quorel/syntax/span.hpp"
#include "quorel/utils/internal_error.hpp"
#include "quorel/utils/no_destructor.hpp"

namespace quorel::syntax {
namespace {

// A byte string that identifies a pair: length-prefixed fields, so that no
// choice of names can make two different pairs collide.
std::string key_bytes(const std::optional<PackageSpec>& package, const ProjectPath& path) {
    // The fields "ab" and "c" encode as "2:ab1:c", whereas "a" and "bc" give "1:a2:bc". The
    // leading P or N keeps packaged and unpackaged files apart.
    std::string out;
    auto field = [&](std::string_view s) {
        out += std::to_string(s.size());
        out += ':';
        out += s;
    };
    if (package) {
        out += 'P';
        field(package->namespace_.view());
        field(package->name.view());
        field(package->version.to_string());
    } else {
        out += 'N';
    }
    field(path.text());
    return out;
}

}  // namespace

// Invariant under the lock: ids and keys grow together, and the pair with id n sits at keys[n -
// 1]. Entries are only appended, which keeps both ids and handed-out pointers valid while the
// table lives.
struct FileIdTable::State {
    std::size_t capacity;
    mutable std::shared_mutex lock;
    std::unordered_map<std::string, std::uint16_t> ids;
    // A deque keeps stored pairs in place, so lookups can hand out references.
    std::deque<FileKey> keys;
};

FileIdTable::FileIdTable(std::size_t capacity) : state_(std::make_unique<State>()) {
    // A larger request is cut down to kCapacity, since ids must fit in 16 bits.
    state_->capacity = capacity < kCapacity ? capacity : kCapacity;
}

// Defined here because the unique_ptr needs the complete State to destroy it.
FileIdTable::~FileIdTable() = default;

std::expected<FileId, SharedString> FileIdTable::intern(const std::optional<PackageSpec>& package,
                                                        const ProjectPath& path) {
    // Built before locking, to keep the string work out of the exclusive section.
    std::string key = key_bytes(package, path);
    std::unique_lock guard(state_->lock);
    // Looked up before the capacity check, so a known pair still gets its id when the table is
    // full.
    if (auto it = state_->ids.find(key); it != state_->ids.end()) return FileId{it->second};
    if (state_->keys.size() >= state_->capacity)
        return std::unexpected(SharedString("out of file ids"));
    // Ids start at 1: the first pair gets 1 and 0 is left to mean no file.
    auto id = static_cast<std::uint16_t>(state_->keys.size() + 1);
    state_->keys.push_back(FileKey{package, path});
    state_->ids.emplace(std::move(key), id);
    return FileId{id};
}

const FileKey* FileIdTable::lookup(FileId id) const {
    // Needed even for a plain read, because a concurrent push_back may rearrange the deque's
    // internal bookkeeping. The returned pointer outlives the lock since the pairs themselves
    // don't move.
    std::shared_lock guard(state_->lock);
    if (id.value == 0 || id.value > state_->keys.size()) return nullptr;
    return &state_->keys[id.value - 1];
}

std::size_t FileIdTable::size() const {
    std::shared_lock guard(state_->lock);
    return state_->keys.size();
}

FileIdTable& FileIdTable::global() {
    // Never torn down: spans in cached results refer to it until the process ends.
    static NoDestructor<FileIdTable> table;
    return *table;
}

std::expected<FileId, SharedString> FileId::intern(const std::optional<PackageSpec>& package,
                                                   const ProjectPath& path) {
    return FileIdTable::global().intern(package, path);
}

const FileKey& FileId::lookup() const {
    const FileKey* key = FileIdTable::global().lookup(*this);
    // Reached for id 0 or for one beyond those the global table has issued.
    if (!key) throw InternalError("file id " + std::to_string(value) + " was never handed out");
    return *key;
}

const ProjectPath& FileId::path() const {
    return lookup().path;
}

const std::optional<PackageSpec>& FileId::package() const {
    return lookup().package;
}

std::expected<FileId, SharedString> FileId::join(std::string_view path) const {
    // The lookup has released its shared lock by now, so intern can take the exclusive one without
    // deadlock. The reference survives the insertion that may follow.
    const FileKey& key = lookup();
    return intern(key.package, key.path.join(path));
}

std::expected<FileId, SharedString> FileId::with_extension(std::string_view extension) const {
    const FileKey& key = lookup();
    return intern(key.package, key.path.with_extension(extension));
}

std::string FileId::to_string() const {
    const FileKey& key = lookup();
    if (key.package) return key.package->to_string() + key.path.text();
    return key.path.text();
}

std::expected<FileId, SharedString> NodeSpan::resolve_path(std::string_view path) const {
    auto id = file_id();
    // A span without a file id has no base to resolve a relative path against.
    if (!id) return std::unexpected(SharedString("cannot access file system from here"));
    return id->join(path);
}

}  // namespace quorel::syntax
