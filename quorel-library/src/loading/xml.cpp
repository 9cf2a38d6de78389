// The XML reader over expat and the `xml` function.
#include "quorel/loading/xml.hpp"

#include <expat.h>

#include <climits>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "data_records.hpp"
#include "quorel/foundations/args.hpp"
#include "quorel/foundations/binding.hpp"
#include "quorel/foundations/bytes_ops.hpp"
#include "quorel/foundations/dict.hpp"
#include "quorel/foundations/param_info.hpp"
#include "quorel/foundations/pass_context.hpp"
#include "quorel/foundations/scope_define.hpp"
#include "quorel/loading/data_values.hpp"
#include "quorel/utils/internal_error.hpp"
#include "quorel/utils/no_destructor.hpp"

namespace quorel {

namespace {

// Between a name's namespace, local part and prefix; never part of a name.
constexpr char kSeparator = '\x01';

// Splits a name as expat gives it: namespace, local part, then prefix, with kSeparator between.
// "urn:a", "b" and "p" joined that way give ns "urn:a", local "b" and prefix "p"; a name in a
// default namespace has no third part, and one in no namespace has no separator, so it is all
// local. The parts are views into `full`, valid only as long as its buffer.
XmlName split_name(std::string_view full) {
    XmlName name;
    size_t first = full.find(kSeparator);
    if (first == std::string_view::npos) {
        name.local = full;
        return name;
    }
    name.ns = full.substr(0, first);
    std::string_view rest = full.substr(first + 1);
    size_t second = rest.find(kSeparator);
    if (second == std::string_view::npos) {
        name.local = rest;
    } else {
        name.local = rest.substr(0, second);
        name.prefix = rest.substr(second + 1);
    }
    return name;
}

// Rebuilds the name as the document writes it, "p:b" or plain "b", so that a mismatch message can
// set it beside the closing tag read from the text.
std::string qualified(const XmlName& name) {
    if (name.prefix.empty()) return std::string(name.local);
    return std::string(name.prefix) + ":" + std::string(name.local);
}

// Works by exclusion: a byte that is not a delimiter counts. The bytes of a multi-byte UTF-8
// character therefore stay in the name, and the ';' ends an entity name, so "&foo;" read after the
// '&' gives "foo".
bool is_name_byte(char c) {
    return !(c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '>' || c == '/' || c == '=' ||
             c == ';' || c == '<' || c == '&' || c == '"' || c == '\'');
}

// `at` may equal text.size(), which gives an empty string; beyond that substr would throw.
std::string name_at(std::string_view text, size_t at) {
    size_t end = at;
    while (end < text.size() && is_name_byte(text[end])) ++end;
    return std::string(text.substr(at, end - at));
}

size_t skip_space(std::string_view text, size_t at) {
    while (at < text.size() &&
           (text[at] == ' ' || text[at] == '\t' || text[at] == '\r' || text[at] == '\n'))
        ++at;
    return at;
}

// The first attribute name written twice in the start tag at `at`.
std::string duplicate_in_tag(std::string_view text, size_t at) {
    // The reported position may already be at the attribute name rather than at the tag's '<'; the
    // name there is then the answer.
    if (at >= text.size() || text[at] != '<') return name_at(text, at);
    size_t i = at + 1;
    i += name_at(text, i).size();
    std::vector<std::string> seen;
    while (true) {
        i = skip_space(text, i);
        if (i >= text.size() || text[i] == '>' || text[i] == '/') break;
        std::string name = name_at(text, i);
        if (name.empty()) break;
        for (const std::string& s : seen)
            if (s == name) return name;
        seen.push_back(name);
        i = skip_space(text, i + name.size());
        if (i >= text.size() || text[i] != '=') break;
        i = skip_space(text, i + 1);
        if (i >= text.size() || (text[i] != '"' && text[i] != '\'')) break;
        // Looks for the same quote that opened the value, so a '>', a '/' or the other kind of
        // quote inside it is jumped over and does not end the scan.
        size_t close = text.find(text[i], i + 1);
        if (close == std::string_view::npos) break;
        i = close + 1;
    }
    // Names are compared as written. Two prefixes bound to one namespace, as in p:x and q:x, clash
    // for expat but not here, so the last name read is given instead.
    return seen.empty() ? std::string() : seen.back();
}

// Lets the unique_ptr in `run` free the parser on each way out, after `error` has finished asking
// it for the position.
struct ParserDeleter {
    void operator()(XML_ParserStruct* p) const { XML_ParserFree(p); }
};

// Turns expat's C callbacks into XmlHandler calls. Each callback gets the Reader back through the
// user data, sends waiting text first, then its own event. A handler that returns false stops the
// parse. The state is never reset, so one Reader serves one document.
class Reader {
  public:
    Reader(std::string_view text, XmlHandler& handler) : text_(text), handler_(handler) {}

    std::optional<XmlReaderError> run() {
        std::unique_ptr<XML_ParserStruct, ParserDeleter> owner(
            XML_ParserCreateNS("UTF-8", kSeparator));
        if (!owner) throw_internal_error("xml: out of memory for the reader");
        parser_ = owner.get();
        // Makes expat add the prefix as a third part of the name, which `split_name` and
        // `qualified` rely on. It has no effect once parsing has begun.
        XML_SetReturnNSTriplet(parser_, 1);
        XML_SetUserData(parser_, this);
        XML_SetElementHandler(parser_, &Reader::on_start, &Reader::on_end);
        XML_SetCharacterDataHandler(parser_, &Reader::on_text);
        XML_SetCommentHandler(parser_, &Reader::on_comment);
        XML_SetProcessingInstructionHandler(parser_, &Reader::on_pi);
        XML_SetSkippedEntityHandler(parser_, &Reader::on_skipped);
        XML_SetExternalEntityRefHandler(parser_, &Reader::on_external);
        // External parameter entities (and so external subsets) are never read.
        XML_SetParamEntityParsing(parser_, XML_PARAM_ENTITY_PARSING_NEVER);

        size_t at = 0;
        // Runs at least once, so that empty text still reaches expat as a final chunk and comes
        // back as a missing root.
        do {
            // XML_Parse takes its length as an int, so the text goes in pieces of at most 1 GiB. A
            // text of 2.5 GiB takes three calls, and only the third has `last` set; a text of
            // exactly 1 GiB takes one.
            size_t chunk = std::min<size_t>(text_.size() - at, size_t(1) << 30);
            bool last = at + chunk == text_.size();
            if (XML_Parse(parser_, text_.data() + at, static_cast<int>(chunk), last) !=
                XML_STATUS_OK)
                return error();
            at += chunk;
        } while (at < text_.size());
        return std::nullopt;
    }

  private:
    static Reader& self(void* data) { return *static_cast<Reader*>(data); }

    // Expat may cut one run of text into several calls, at a line break or an entity for instance.
    // The pieces gather in `pending_` and go out here as one: a&amp;b reaches the handler as a
    // single "a&b". Returns false if the handler wants to stop. Nothing has to be flushed after
    // the parse, as character data occurs only inside the root, whose end tag flushes it.
    bool flush() {
        if (pending_.empty() && !has_pending_) return true;
        has_pending_ = false;
        bool go = handler_.text(pending_);
        pending_.clear();
        return go;
    }
    // Aborts for good, with no resuming. Expat may still deliver an event or so after this call,
    // which is why the callbacks test `stopped_` first; the flag also keeps the parser from being
    // stopped twice.
    void stop() {
        if (!stopped_) XML_StopParser(parser_, XML_FALSE);
        stopped_ = true;
    }

    static void XMLCALL on_start(void* data, const XML_Char* name, const XML_Char** atts) {
        Reader& r = self(data);
        // The text before the tag goes out before the element is recorded, so the handler sees
        // events in document order.
        if (r.stopped_ || !r.flush()) return r.stop();
        XmlName element = split_name(name);
        r.open_.push_back(qualified(element));
        r.attributes_.clear();
        // Expat passes names and values by turns, ended by a null. The views made here point into
        // its memory and last only for this callback, so a handler must copy what it keeps.
        for (const XML_Char** a = atts; *a; a += 2)
            r.attributes_.push_back(XmlAttribute{split_name(a[0]), std::string_view(a[1])});
        // The byte range of the start tag in the input. For an element that comes out of an
        // internal entity, expat gives a count of 0.
        size_t offset = static_cast<size_t>(XML_GetCurrentByteIndex(r.parser_));
        size_t length = static_cast<size_t>(XML_GetCurrentByteCount(r.parser_));
        r.seen_element_ = true;
        if (!r.handler_.start_element(element, r.attributes_, offset, length)) r.stop();
    }
    static void XMLCALL on_end(void* data, const XML_Char*) {
        Reader& r = self(data);
        if (r.stopped_ || !r.flush()) return r.stop();
        // Expat checks the closing name before it calls this, so on a mismatch `open_` still ends
        // with the element that should have been closed.
        if (!r.open_.empty()) r.open_.pop_back();
        if (!r.handler_.end_element()) r.stop();
    }
    static void XMLCALL on_text(void* data, const XML_Char* s, int len) {
        Reader& r = self(data);
        if (r.stopped_) return;
        r.pending_.append(s, static_cast<size_t>(len));
        r.has_pending_ = true;
    }
    static void XMLCALL on_comment(void* data, const XML_Char* s) {
        Reader& r = self(data);
        if (r.stopped_ || !r.flush()) return r.stop();
        if (!r.handler_.comment(s)) r.stop();
    }
    static void XMLCALL on_pi(void* data, const XML_Char* target, const XML_Char* body) {
        Reader& r = self(data);
        if (r.stopped_ || !r.flush()) return r.stop();
        if (!r.handler_.processing_instruction(target, body)) r.stop();
    }
    // An entity declared nowhere that the reader may look (an external subset).
    static void XMLCALL on_skipped(void* data, const XML_Char* name, int is_parameter) {
        Reader& r = self(data);
        if (is_parameter || r.stopped_) return;
        r.unknown_entity_ = name;
        // Where the reference stands; stopping moves the reader past it.
        r.entity_at_ = std::pair{uint64_t(XML_GetCurrentLineNumber(r.parser_)),
                                 uint64_t(XML_GetCurrentColumnNumber(r.parser_)) + 1};
        // The parse then fails as aborted, but `error` looks at `unknown_entity_` first and
        // reports the entity.
        r.stop();
    }
    // External entities are never fetched.
    static int XMLCALL on_external(XML_Parser parser, const XML_Char*, const XML_Char*,
                                   const XML_Char*, const XML_Char*) {
        // Unlike the other callbacks, this one is handed the parser itself, so the Reader has to
        // be fetched from its user data.
        Reader& r = self(XML_GetUserData(parser));
        size_t at = static_cast<size_t>(XML_GetCurrentByteIndex(parser));
        if (at < r.text_.size() && r.text_[at] == '&')
            r.unknown_entity_ = name_at(r.text_, at + 1);
        else
            r.unknown_entity_ = std::string();
        // This value is zero, which tells expat that the entity could not be handled and makes
        // XML_Parse fail.
        return XML_STATUS_ERROR;
    }

    // Works out the kind of failure from the parser's code and the state the callbacks left. Must
    // run while the parser is alive. Rows and columns count from 1; expat's columns count from 0,
    // hence the added one.
    XmlReaderError error() {
        XmlReaderError e;
        e.row = XML_GetCurrentLineNumber(parser_);
        e.column = uint64_t(XML_GetCurrentColumnNumber(parser_)) + 1;
        XML_Error code = XML_GetErrorCode(parser_);
        XML_Index index = XML_GetCurrentByteIndex(parser_);
        // Expat gives -1 when it has no position; the end of the text then stands in, where
        // `name_at` finds an empty name.
        size_t at = index < 0 ? text_.size() : static_cast<size_t>(index);
        // Has to come before the test for a stop: `on_skipped` stops the parser too, and would
        // otherwise be reported as the handler's own wish.
        if (unknown_entity_) {
            e.kind = XmlReaderError::Kind::UnknownEntity;
            e.found = *unknown_entity_;
            if (entity_at_) std::tie(e.row, e.column) = *entity_at_;
            return e;
        }
        if (stopped_ && code == XML_ERROR_ABORTED) {
            e.kind = XmlReaderError::Kind::Stopped;
            return e;
        }
        switch (code) {
            case XML_ERROR_TAG_MISMATCH:
                e.kind = XmlReaderError::Kind::TagMismatch;
                // The position may be at the "</" or just past it. For <a><b></a> the name found
                // is "a" and the one expected, on top of `open_`, is "b".
                if (text_.substr(at).starts_with("</")) at += 2;
                e.found = name_at(text_, at);
                e.expected = open_.empty() ? std::string() : open_.back();
                break;
            case XML_ERROR_UNDEFINED_ENTITY:
                e.kind = XmlReaderError::Kind::UnknownEntity;
                e.found = name_at(text_, at < text_.size() && text_[at] == '&' ? at + 1 : at);
                break;
            case XML_ERROR_DUPLICATE_ATTRIBUTE:
                e.kind = XmlReaderError::Kind::DuplicateAttribute;
                e.found = duplicate_in_tag(text_, at);
                break;
            case XML_ERROR_NO_ELEMENTS:
                e.kind = XmlReaderError::Kind::MissingRoot;
                break;
            default:
                // Text with no element at all, "hello" for one.
                if (!seen_element_ && code == XML_ERROR_SYNTAX && at < text_.size() &&
                    text_[at] != '<') {
                    e.kind = XmlReaderError::Kind::MissingRoot;
                    break;
                }
                e.kind = XmlReaderError::Kind::Other;
                e.description = XML_ErrorString(code);
                break;
        }
        return e;
    }

    // Borrowed, like the handler: both must outlive `run`. Error reporting reads names back out of
    // this text.
    std::string_view text_;
    XmlHandler& handler_;
    XML_Parser parser_ = nullptr;
    std::string pending_;
    bool has_pending_ = false;
    bool stopped_ = false;
    bool seen_element_ = false;
    // Set, even to an empty string, once a reference could not be resolved.
    std::optional<std::string> unknown_entity_;
    std::optional<std::pair<uint64_t, uint64_t>> entity_at_;
    // Names of the open elements as written, innermost last. They are copies, since expat's own
    // strings do not outlast the callback.
    std::vector<std::string> open_;
    // Kept between elements only to reuse its storage.
    std::vector<XmlAttribute> attributes_;
};

// Builds the values as the events come, one frame per open element. The
// children of every open element wait on one stack, so a short array is made
// once at its exact size; a long one moves its waiting children out in runs
// as it grows, so the stack stays small. Every dictionary is built in one go
// from its pairs. Values are immutable, so equal parts are shared rather than
// built again: elements with the same attribute names share one key list, and
// every empty element of a tag (comments and processing instructions too) is
// one node.
class ValueHandler final : public XmlHandler {
  public:
    ValueHandler() { stack_.push_back(Frame{}); }  // the document's own level

    // Records where the element's children will begin in `pending_`, as an index because that
    // vector may reallocate. Only local names are kept for the tag and the attributes.
    bool start_element(const XmlName& name, std::span<const XmlAttribute> attributes, size_t,
                       size_t) override {
        Frame frame{SharedString(name.local), Dictionary{}, {}, pending_.size()};
        if (!attributes.empty()) {
            SharedVector<Value> values = SharedVector<Value>::with_capacity(attributes.size());
            for (const XmlAttribute& a : attributes) values.push_back(Value(SharedString(a.value)));
            // Keys and values are paired by position, so both must follow the order of
            // `attributes`.
            frame.attrs = dictionary_from_pairs(keys_for(attributes), std::move(values));
        }
        stack_.push_back(std::move(frame));
        return true;
    }
    bool end_element() override {
        // For <a><b/>x</a>, the end of b places one shared node and the text a second child; the
        // end of a takes both off `pending_` and places a on the document's level.
        Frame& frame = stack_.back();
        // Both child tests are needed: after exactly 1024 children `pending_` is back at `first`,
        // and only `moved` shows that the element is not empty.
        Value done = frame.first == pending_.size() && frame.moved.empty() && !frame.attrs.map
                         ? empty_element(std::move(frame.tag))
                         : node(std::move(frame.tag), std::move(frame.attrs), children_of(frame));
        // The frame must go before `place`, which adds to whatever is on top, and only after its
        // children are taken, as `frame` refers into the stack.
        stack_.pop_back();
        place(std::move(done));
        return true;
    }
    bool text(std::string_view text) override {
        // Nothing is trimmed, so the line break and indent between two tags become a string child
        // of their own.
        place(Value(SharedString(text)));
        return true;
    }
    bool comment(std::string_view) override {
        // The content is dropped, but a node with an empty tag keeps the place among the children.
        // Before or after the root it lands on the document's level, so the resulting array can
        // hold more than the root.
        place(empty_element(SharedString()));
        return true;
    }
    bool processing_instruction(std::string_view, std::string_view) override {
        place(empty_element(SharedString()));
        return true;
    }
    // Moves the document's children out, so it is good for one call, after a parse that succeeded.
    Value take() { return Value(Array::from_items(children_of(stack_.front()))); }

  private:
    struct Frame {
        SharedString tag;
        Dictionary attrs;
        SharedVector<Value> moved;  // the first children of a long list
        size_t first = 0;           // the next child in `pending_`
    };
    // A handful of recent entries, found by a scan and replaced in turn.
    static constexpr size_t kRecent = 8;
    // Children waiting at most this long are moved out of `pending_`.
    static constexpr size_t kRun = 1024;

    static Value node(SharedString tag, Dictionary attrs, SharedVector<Value> children) {
        static NoDestructor<SharedVector<SharedString>> keys(SharedVector<SharedString>{
            SharedString("tag"), SharedString("attrs"), SharedString("children")});
        SharedVector<Value> values = SharedVector<Value>::with_capacity(3);
        // The order must match that of the keys above: tag, attrs, children.
        values.push_back(Value(std::move(tag)));
        values.push_back(Value(std::move(attrs)));
        values.push_back(Value(Array::from_items(std::move(children))));
        // The keys are shared by every node; no dictionary changes them in place.
        return Value(dictionary_from_pairs(*keys, std::move(values)));
    }
    Value empty_element(SharedString tag) {
        for (const auto& [t, value] : empty_elements_)
            if (t == tag) return value;
        Value value = node(tag, Dictionary{}, {});
        // The tag is copied into the node and moved only here, since the cache needs it to match
        // later elements.
        remember(empty_elements_, empty_next_, std::pair{std::move(tag), value});
        return value;
    }
    // Matches local names in written order, so x, y and y, x get separate lists.
    SharedVector<SharedString> keys_for(std::span<const XmlAttribute> attributes) {
        for (const SharedVector<SharedString>& keys : key_lists_) {
            if (keys.size() != attributes.size()) continue;
            size_t i = 0;
            while (i < keys.size() && keys[i].view() == attributes[i].name.local) ++i;
            if (i == keys.size()) return keys;
        }
        SharedVector<SharedString> keys =
            SharedVector<SharedString>::with_capacity(attributes.size());
        for (const XmlAttribute& a : attributes) keys.push_back(SharedString(a.name.local));
        remember(key_lists_, keys_next_, keys);
        return keys;
    }
    template <class T>
    static void remember(std::vector<T>& recent, size_t& next, T entry) {
        if (recent.size() < kRecent) {
            recent.push_back(std::move(entry));
        } else {
            recent[next] = std::move(entry);
            next = (next + 1) % kRecent;
        }
    }
    // The entries from the top frame's `first` to the end of `pending_` belong to that frame
    // alone, with its ancestors' below. This is what allows cutting the tail off here and in
    // `children_of`.
    void place(Value value) {
        pending_.push_back(std::move(value));
        Frame& parent = stack_.back();
        // With 2500 children, runs move out at 1024 and 2048 and the last 452 wait for
        // `children_of`. An open element thus leaves at most 1023 waiting.
        if (pending_.size() - parent.first < kRun) return;
        // Grows by doubling, as appending one by one would.
        for (size_t i = parent.first; i < pending_.size(); ++i)
            parent.moved.push_back(std::move(pending_[i]));
        pending_.resize(parent.first);
    }
    SharedVector<Value> children_of(Frame& frame) {
        SharedVector<Value> children = std::move(frame.moved);
        // Reserves for the moved and the waiting children together, so the final append does not
        // grow the list step by step.
        children.reserve(children.size() + pending_.size() - frame.first);
        for (size_t i = frame.first; i < pending_.size(); ++i)
            children.push_back(std::move(pending_[i]));
        pending_.resize(frame.first);
        return children;
    }

    std::vector<Frame> stack_;
    std::vector<Value> pending_;
    std::vector<std::pair<SharedString, Value>> empty_elements_;
    size_t empty_next_ = 0;
    std::vector<SharedVector<SharedString>> key_lists_;
    size_t keys_next_ = 0;
};

// Failures to get text and failures to parse both pass through `loaded_error_at`, which ties them
// to the data they came from.
DiagResult<Value> xml_of_loaded(const Loaded& loaded) {
    auto text = loaded_text(loaded.data);
    if (!text) return std::unexpected(loaded_error_at(loaded, text.error()));
    auto value = xml_to_value(*text);
    if (!value) return std::unexpected(loaded_error_at(loaded, value.error()));
    return std::move(*value);
}

DiagResult<Value> xml_entry(PassContext& engine, const Context&, Arguments& args) {
    return xml_of_loaded(QTRY(load_source_argument(engine, args)));
}

// Differs from `xml_entry` only in where the data comes from: the argument holds it directly, so
// the engine is not needed for loading.
DiagResult<Value> xml_decode_entry(PassContext&, const Context&, Arguments& args) {
    return xml_of_loaded(QTRY(inline_data_argument(args)));
}

const std::vector<ParameterInfo>& xml_params() {
    static const std::vector<ParameterInfo> params{
        source_parameter("A [path]($syntax/#paths) to an XML file or raw XML bytes.")};
    return params;
}

const std::vector<ParameterInfo>& xml_decode_params() {
    static const std::vector<ParameterInfo> params{data_parameter("XML data.")};
    return params;
}

constexpr NativeFuncRecord xml_decode_record{
    .name = "decode",
    .title = "Decode XML",
    .docs = "Reads structured data from an XML string/bytes.",
    .call = &xml_decode_entry,
    .params = &xml_decode_params,
    .returns = &returns_type<NativeTypeId::array>,
};

const Scope& xml_scope() {
    // Null takes the place of an encoding record, as XML is only read here. The scope is built on
    // the first call and kept.
    static const Scope scope = decode_encode_scope("xml", xml_decode_record, nullptr);
    return scope;
}

constexpr NativeFuncRecord xml_record_value{
    .name = "xml",
    .title = "XML",
    .docs =
        "Reads structured data from an XML file.\n\n"
        "The XML file is parsed into an array of dictionaries and strings. XML nodes can be "
        "elements or strings. Elements are represented as dictionaries with the following "
        "keys:\n\n"
        "- `tag`: The name of the element as a string.\n"
        "- `attrs`: A dictionary of the element's attributes as strings.\n"
        "- `children`: An array of the element's child nodes.",
    .call = &xml_entry,
    .params = &xml_params,
    .returns = &returns_type<NativeTypeId::array>,
    .scope = &xml_scope,
};

}  // namespace

// Returns nullopt when the whole text was read. `text` must stay valid until then, and a handler
// that returned false yields the Stopped kind.
std::optional<XmlReaderError> read_xml(std::string_view text, XmlHandler& handler) {
    return Reader(text, handler).run();
}

DataLoadError xml_parse_error_message(std::string_view format, const XmlReaderError& error) {
    // Turns a count from 1 into one from 0 and clamps it to 32 bits: row 3 becomes 2, 0 stays 0
    // rather than wrapping round, and anything too large becomes UINT32_MAX.
    auto down = [](uint64_t n) {
        return n == 0 ? 0u : n - 1 > UINT32_MAX ? UINT32_MAX : uint32_t(n - 1);
    };
    LoadErrorPosition at =
        LoadErrorPosition::at_line_column(LineColumn{down(error.row), down(error.column)});
    std::string base = fmt::format("failed to parse {}", format);
    switch (error.kind) {
        case XmlReaderError::Kind::TagMismatch:
            return DataLoadError::with_detail(
                at, base,
                fmt::format("found closing tag '{}' instead of '{}'", error.found, error.expected));
        case XmlReaderError::Kind::UnknownEntity:
            return DataLoadError::with_detail(at, base,
                                              fmt::format("unknown entity '{}'", error.found));
        case XmlReaderError::Kind::DuplicateAttribute:
            return DataLoadError::with_detail(at, base,
                                              fmt::format("duplicate attribute '{}'", error.found));
        case XmlReaderError::Kind::MissingRoot:
            return DataLoadError::with_detail(at, base, "missing root node");
        case XmlReaderError::Kind::Other:
        // Does not arise from `xml_to_value`, whose handler returns true from each callback.
        case XmlReaderError::Kind::Stopped:
            break;
    }
    return DataLoadError::with_detail(at, base, error.description);
}

DataLoadResult<Value> xml_to_value(std::string_view text) {
    ValueHandler handler;
    // On failure the partly built values are dropped with the handler; `take` runs only after a
    // full parse.
    if (auto error = read_xml(text, handler))
        return std::unexpected(xml_parse_error_message("XML", *error));
    return handler.take();
}

const NativeFuncRecord& xml_record() {
    return xml_record_value;
}

}  // namespace quorel
