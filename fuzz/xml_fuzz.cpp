// Fuzz target for the XML reader: the input is the document. It is read once
// with a handler that checks the events nest (every end has its start) and
// once into values, which are then printed. Any bytes give a document or an
// error that says where, never a crash.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "quorel/foundations/repr.hpp"
#include "quorel/loading/xml.hpp"

namespace {

void check(bool ok) {
    if (!ok) __builtin_trap();
}

class NestingHandler final : public quorel::XmlHandler {
  public:
    bool start_element(const quorel::XmlName& name,
                       std::span<const quorel::XmlAttribute> attributes, std::size_t offset,
                       std::size_t length) override {
        check(!name.local.empty());
        for (const auto& attribute : attributes) check(!attribute.name.local.empty());
        check(offset + length <= size_);
        ++depth_;
        return true;
    }
    bool end_element() override {
        check(depth_ > 0);
        --depth_;
        return true;
    }
    bool text(std::string_view) override { return true; }

    explicit NestingHandler(std::size_t size) : size_(size) {}
    std::size_t depth() const { return depth_; }

  private:
    std::size_t size_;
    std::size_t depth_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    NestingHandler handler(size);
    auto error = quorel::read_xml(text, handler);
    if (error) {
        check(error->row >= 1 && error->column >= 1);
        (void)quorel::xml_parse_error_message("xml", *error);
    } else {
        check(handler.depth() == 0);
    }
    auto value = quorel::xml_to_value(text);
    if (value)
        check(!quorel::repr_value(*value).view().empty());
    else
        check(!value.error().message.view().empty());
    check(value.has_value() == !error.has_value());
    return 0;
}
