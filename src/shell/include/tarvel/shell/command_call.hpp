#pragma once
// One command call of a page, as the application's command handler sees it.

#include "tarvel/shell/bridge_message.hpp"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace tarvel::shell {

class CommandCall {
  public:
    using ReplyFn = std::function<void(BridgeReply)>;

    // `reply` may be called from any thread; the shell's own one hands the
    // reply to the main thread.
    CommandCall(BridgeRequest request, std::string window_label, ReplyFn reply)
        : request_(std::move(request)),
          window_label_(std::move(window_label)),
          sink_(std::make_shared<Sink>(std::move(reply))) {}

    const std::string& command() const { return request_.command; }
    const std::string& window_label() const { return window_label_; }
    const BridgeRequest& request() const { return request_; }

    // Replies once; later replies are dropped. A call whose every copy is
    // gone without a reply is answered with an error, so the page never waits
    // for ever.
    void reply(BridgeReply reply) const { sink_->send(std::move(reply)); }

  private:
    struct Sink {
        explicit Sink(ReplyFn f) : fn(std::move(f)) {}
        ~Sink() { send(BridgeReply::of_error("the command ended without a reply")); }
        void send(BridgeReply r) {
            if (!done.exchange(true) && fn) fn(std::move(r));
        }
        ReplyFn fn;
        std::atomic<bool> done{false};
    };

    BridgeRequest request_;
    std::string window_label_;
    std::shared_ptr<Sink> sink_;
};

// Takes a call addressed to the application itself; true when it has taken
// it (it replies later), false to let the shell reject it as unknown.
using CommandHandler = std::function<bool(const CommandCall&)>;

}  // namespace tarvel::shell
