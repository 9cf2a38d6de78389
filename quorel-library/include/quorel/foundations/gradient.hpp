#pragma once
// The handle of a gradient value. Its three records (visualize/gradient.hpp)
// are only declared here: the handle copies and releases them out of line.
#include <variant>

#include "quorel/utils/rc.hpp"

namespace quorel {

struct LinearGradient;
struct RadialGradient;
struct ConicGradient;
// The alternative index is the kind word: 0 linear, 1 radial, 2 conic.
struct Gradient {
    using Record = std::variant<Rc<LinearGradient>, Rc<RadialGradient>, Rc<ConicGradient>>;
    Record record;

    explicit Gradient(Rc<LinearGradient> linear);
    explicit Gradient(Rc<RadialGradient> radial);
    explicit Gradient(Rc<ConicGradient> conic);
    Gradient(const Gradient& other);
    Gradient(Gradient&& other) noexcept;
    Gradient& operator=(const Gradient& other);
    Gradient& operator=(Gradient&& other) noexcept;
    ~Gradient();
};

}  // namespace quorel
