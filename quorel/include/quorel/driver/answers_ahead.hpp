#pragma once
// The questions each pass of a compilation asked of the index, kept for the
// next compilation, whose same pass asks them again of its own index: an
// edit moves few answers, and the questions come back in nearly the same
// order. Once a pass's index is built, the pool's threads work the answers
// out on it ahead of the next pass, which then finds them among the
// index's known answers instead of working them out on the compile thread.
#include <cstddef>
#include <memory>
#include <vector>

#include "quorel/query/tracked_index.hpp"

namespace quorel {

class AnswersAhead {
  public:
    AnswersAhead();
    ~AnswersAhead();
    AnswersAhead(const AnswersAhead&) = delete;
    AnswersAhead& operator=(const AnswersAhead&) = delete;

    // Starts working out on the pool, into the answers `asked` knows (a
    // handle that records nothing), the answers to what pass `pass` (from 1)
    // of the last compilation asked. Nothing in a process that compiles once
    // or without a pool.
    void start(const TrackedIntrospector& asked, std::size_t pass);
    // Stops the work and waits for it: before the index it asks goes.
    void stop();

    // The questions pass `pass` asked, kept for the next compilation.
    static void keep(std::size_t pass, std::vector<RecordedCall<IntrospectorCall>> asked);

  private:
    struct Work;
    std::unique_ptr<Work> work_;
};

// Whether `start` waits for all the answers before it returns, so that a
// test sees every kept question answered ahead (off by default).
void set_answers_ahead_waited(bool waited) noexcept;

}  // namespace quorel
