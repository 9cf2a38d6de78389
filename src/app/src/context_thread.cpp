/*
 * Runs one piece of work on a thread with a chosen stack size and blocks until it ends; a failed
 * start comes back as text.
 */
#include "tarvel/app/run.hpp"

#include <pthread.h>

#include <cstring>
#include <memory>

namespace tarvel {

std::expected<void, std::string> run_on_context_thread(std::function<void()> work,
                                                       std::size_t stack_size) {
    pthread_attr_t attr;
    if (int rc = pthread_attr_init(&attr); rc != 0)
        return std::unexpected(std::string("unable to create thread with 8MiB stack: ") +
                               std::strerror(rc));
    int rc = pthread_attr_setstacksize(&attr, stack_size);
    // The thread only borrows this pointer; the join below keeps the callable alive until the work
    // is done.
    auto heap = std::make_unique<std::function<void()>>(std::move(work));
    pthread_t thread{};
    // A refused stack size skips the start and shares the error return, after the attributes are
    // destroyed.
    if (rc == 0)
        rc = pthread_create(
            &thread, &attr,
            [](void* data) -> void* {
                (*static_cast<std::function<void()>*>(data))();
                return nullptr;
            },
            heap.get());
    pthread_attr_destroy(&attr);
    if (rc != 0)
        return std::unexpected(std::string("unable to create thread with 8MiB stack: ") +
                               std::strerror(rc));
    pthread_setname_np(thread, "generated-ctx");
    pthread_join(thread, nullptr);
    return {};
}

}  // namespace tarvel
