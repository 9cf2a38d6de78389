/*
 * Lets a test play the server's side of a download. The certificate written here is both what the
 * server presents and what a client must be given to trust it, and the archive builder supplies
 * bodies for the scripted answers. For each GET the registry counts the request and copies out the
 * handler under its lock, then runs the handler without the lock on a server thread. Answers can
 * be added or replaced while the server runs. Handlers may run until the registry is destroyed, so
 * whatever they capture by reference must live that long.
 */
#pragma once
// A package registry served over HTTPS on loopback for the package tests:
// a self-signed certificate made at test time, scripted answers per path,
// a request count, and gzip'd tar archives built in memory.
#include <archive.h>
#include <archive_entry.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kit_support.hpp"

namespace quorel::kit::testing {

// A key and a certificate for 127.0.0.1, valid for a day, as PEM files.
inline void make_certificate(const fs::path& certificate, const fs::path& key) {
    EVP_PKEY* pkey = EVP_EC_gen("P-256");
    X509* x509 = X509_new();
    // The version field counts from zero, so 2 means X.509 v3, which the extensions below require.
    X509_set_version(x509, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x509), 1);
    // Validity starts a minute in the past, so that a connection made right away does not fall
    // before it.
    X509_gmtime_adj(X509_getm_notBefore(x509), -60);
    X509_gmtime_adj(X509_getm_notAfter(x509), 86400);
    X509_set_pubkey(x509, pkey);
    X509_NAME* name = X509_get_subject_name(x509);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    // Issuer and subject are the same name, and the certificate is signed with its own key, which
    // makes it self-signed.
    X509_set_issuer_name(x509, name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, x509, x509, nullptr, nullptr, 0);
    // Clients that connect to an IP address match it against the alternative name, and CA:TRUE
    // lets the certificate act as its own trust root.
    for (auto [nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1"},
                              std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
        X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
        X509_add_ext(x509, ext, -1);
        X509_EXTENSION_free(ext);
    }
    // The signature covers the fields and extensions, so signing has to come after all of them are
    // set.
    X509_sign(x509, pkey, EVP_sha256());
    FILE* out = std::fopen(certificate.c_str(), "wb");
    PEM_write_X509(out, x509);
    std::fclose(out);
    out = std::fopen(key.c_str(), "wb");
    // No cipher is given, so the key is written unencrypted and the server can load it without a
    // password.
    PEM_write_PrivateKey(out, pkey, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(out);
    X509_free(x509);
    EVP_PKEY_free(pkey);
}

struct ArchiveEntry {
    enum Kind { file, directory, symlink, hardlink, fifo } kind = file;
    std::string path;
    std::string content = {};  // a file's bytes, or a link's target
};

// The entries as a tar archive, gzip'd unless `gzip` is false.
inline std::string make_archive(const std::vector<ArchiveEntry>& entries, bool gzip = true) {
    std::string out;
    struct archive* a = archive_write_new();
    if (gzip) archive_write_add_filter_gzip(a);
    archive_write_set_format_pax_restricted(a);
    archive_write_open(
        a, &out, nullptr,
        [](struct archive*, void* user, const void* data, size_t size) -> la_ssize_t {
            // libarchive hands over the finished bytes here. Returning the full size tells it that
            // they were all taken.
            static_cast<std::string*>(user)->append(static_cast<const char*>(data), size);
            return static_cast<la_ssize_t>(size);
        },
        nullptr);
    for (const ArchiveEntry& e : entries) {
        struct archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.path.c_str());
        switch (e.kind) {
            case ArchiveEntry::file:
                archive_entry_set_filetype(entry, AE_IFREG);
                // Files carry every permission bit, which gives a test something to look for after
                // unpacking.
                archive_entry_set_perm(entry, 0777);
                // The size goes into the header, so it must be set before the header is written;
                // the data that follows has to match it.
                archive_entry_set_size(entry, static_cast<la_int64_t>(e.content.size()));
                break;
            case ArchiveEntry::directory:
                archive_entry_set_filetype(entry, AE_IFDIR);
                archive_entry_set_perm(entry, 0777);
                break;
            case ArchiveEntry::symlink:
                archive_entry_set_filetype(entry, AE_IFLNK);
                archive_entry_set_symlink(entry, e.content.c_str());
                break;
            case ArchiveEntry::hardlink:
                archive_entry_set_filetype(entry, AE_IFREG);
                // In a tar archive a hard link is an entry that names an earlier path and has no
                // data of its own here.
                archive_entry_set_hardlink(entry, e.content.c_str());
                break;
            case ArchiveEntry::fifo:
                archive_entry_set_filetype(entry, AE_IFIFO);
                break;
        }
        archive_write_header(a, entry);
        if (e.kind == ArchiveEntry::file) archive_write_data(a, e.content.data(), e.content.size());
        archive_entry_free(entry);
    }
    // Closing flushes the compressor and the end of the archive into `out`, so it has to happen
    // before `out` is returned.
    archive_write_close(a);
    archive_write_free(a);
    return out;
}

// Serves scripted answers by path on 127.0.0.1 at a free port until it goes
// out of scope. Unscripted paths answer 404.
class LoopbackRegistry {
  public:
    using Answer = std::function<void(httplib::Response&)>;

    LoopbackRegistry() : certificate_(dir_ / "cert.pem"), key_(dir_ / "key.pem") {
        // The files must exist before the server is constructed, because it loads them from these
        // paths.
        make_certificate(certificate_, key_);
        server_ = std::make_unique<httplib::SSLServer>(certificate_.c_str(), key_.c_str());
        // The pattern matches every path, so requests for unscripted paths reach the handler as
        // well and are counted.
        server_->Get(R"(/.*)",
                     [this](const httplib::Request& request, httplib::Response& response) {
                         // The answer is copied so that it can run after the lock is released. A
                         // slow one, such as a body sent in pieces with pauses, then blocks
                         // neither other requests nor the counters.
                         Answer answer;
                         {
                             std::lock_guard lock(mutex_);
                             ++counts_[request.path];
                             user_agent_ = request.get_header_value("User-Agent");
                             if (auto found = answers_.find(request.path); found != answers_.end())
                                 answer = found->second;
                         }
                         if (answer) {
                             answer(response);
                         } else {
                             response.status = 404;
                             response.set_content("not here", "text/plain");
                         }
                     });
        // Bound and listening from here on: connections wait in the backlog
        // until the thread accepts them.
        port_ = server_->bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_->listen_after_bind(); });
        // A stop before the accept loop runs would be missed, and the loop
        // would then never end: wait for it.
        for (int waited = 0; port_ > 0 && !server_->is_running() && waited < 10000; ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~LoopbackRegistry() {
        // Stopping makes the accept loop return, so that the join can finish. The thread must be
        // joined before the members it uses are destroyed.
        server_->stop();
        thread_.join();
    }

    std::string base() const { return "https://127.0.0.1:" + std::to_string(port_); }
    const fs::path& certificate() const { return certificate_; }

    void answer(const std::string& path, Answer answer) {
        std::lock_guard lock(mutex_);
        answers_[path] = std::move(answer);
    }
    void answer_bytes(const std::string& path, std::string body, int status = 200) {
        // The handler keeps its own copy of the body and sets it on each response, so the same
        // path can be served repeatedly.
        answer(path, [body = std::move(body), status](httplib::Response& r) {
            r.status = status;
            r.set_content(body, "application/octet-stream");
        });
    }
    int count(const std::string& path) const {
        std::lock_guard lock(mutex_);
        // Looks the path up without inserting it, so asking about a path that was not requested
        // gives 0 and leaves the counters unchanged.
        auto found = counts_.find(path);
        return found == counts_.end() ? 0 : found->second;
    }
    int total() const {
        std::lock_guard lock(mutex_);
        int n = 0;
        for (const auto& [path, count] : counts_) n += count;
        return n;
    }
    std::string user_agent() const {
        std::lock_guard lock(mutex_);
        return user_agent_;
    }

  private:
    // Declared first because the two paths are built from it; it is also destroyed last, after the
    // server.
    TempDir dir_;
    fs::path certificate_, key_;
    std::unique_ptr<httplib::SSLServer> server_;
    int port_ = 0;
    std::thread thread_;
    // Guards the answers, the counters and the user agent, which test threads and server threads
    // share. It is mutable so that const readers can lock it.
    mutable std::mutex mutex_;
    std::map<std::string, Answer> answers_;
    std::map<std::string, int> counts_;
    std::string user_agent_;
};

}  // namespace quorel::kit::testing
