/*
 * Builds the texts of diagnostics, two errors that are thrown, and the conversion between floats
 * and bytes. Message builders return a plain string, or a list whose first entry is the message
 * and whose further entries are hints. Nothing here keeps state between calls.
 */
#include "quorel/foundations/messages.hpp"

#include <bit>
#include <cstring>
#include <string>

#include <fmt/format.h>

namespace quorel {
namespace {

// Failure texts are built off the hot path.
[[gnu::cold]] SharedString text(std::string s) {
    return SharedString(std::string_view(s));
}

HintedMessage hinted(std::initializer_list<std::string> parts) {
    auto list = HintedMessage::with_capacity(parts.size());
    // Order matters: the first part is the message itself and the rest follow as hints.
    for (const auto& part : parts) list.push_back(SharedString(std::string_view(part)));
    return list;
}

// "a", "a" and "b", "a", "b", and "c": each key in double quotes.
void append_quoted_list(std::string& out, std::span<const std::string_view> keys) {
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (i > 0) {
            // Commas appear only from three keys on, including one before the final and. An empty
            // span appends nothing.
            if (keys.size() > 2) out += ',';
            out += ' ';
            if (i + 1 == keys.size()) out += "and ";
        }
        out += '"';
        out += keys[i];
        out += '"';
    }
}

}  // namespace

HintedMessage unknown_variable_hints(std::string_view name) {
    std::string message = fmt::format("unknown variable: {}", name);
    std::size_t hyphens = 0;
    std::string spaced;
    // Builds the suggested spelling and counts hyphens in one pass. For a-b-c the suggestion is a
    // - b - c and the count of 2 makes the hint say minus signs; a-b gives the singular.
    for (char c : name) {
        if (c == '-') {
            ++hyphens;
            spaced += " - ";
        } else {
            spaced += c;
        }
    }
    // Without a hyphen the name cannot be a mistyped subtraction, so the message stands without a
    // hint.
    if (hyphens == 0) return hinted({message});
    return hinted({message, fmt::format("if you meant to use subtraction, try adding spaces around "
                                        "the minus sign{}: `{}`",
                                        hyphens > 1 ? "s" : "", spaced)});
}

HintedMessage unknown_variable_math_hints(std::string_view name, bool defined_in_code) {
    std::string message = fmt::format("unknown variable: {}", name);
    // Tested before defined_in_code, so these four words get the hint about literals whatever that
    // flag says.
    if (name == "none" || name == "auto" || name == "true" || name == "false")
        return hinted(
            {message,
             fmt::format("if you meant to use a literal, try adding a hash before it: `#{}`",
                         name)});
    // The name exists outside math, so the hash is the useful advice and the hints about separate
    // letters are left out.
    if (defined_in_code)
        return hinted(
            {message, fmt::format("`{}` is not available directly in math, try adding a hash "
                                  "before it: `#{}`",
                                  name, name)});
    // Letters are whole UTF-8 characters, not bytes.
    std::string letters;
    // The lead byte gives the length of each character. For abc the result is a b c; a two-byte
    // letter such as é starts with 0xC3, so its two bytes stay together and no space splits them.
    for (std::size_t i = 0; i < name.size();) {
        std::size_t len = 1;
        auto lead = static_cast<unsigned char>(name[i]);
        if (lead >= 0xF0)
            len = 4;
        else if (lead >= 0xE0)
            len = 3;
        else if (lead >= 0xC0)
            len = 2;
        // A character cut off at the end of the name is shortened to the bytes that are there,
        // which keeps the index from running past the end.
        if (i + len > name.size()) len = name.size() - i;
        if (!letters.empty()) letters += ' ';
        letters.append(name.substr(i, len));
        i += len;
    }
    return hinted({message,
                   fmt::format("if you meant to display multiple letters as is, try adding spaces "
                               "between each letter: `{}`",
                               letters),
                   fmt::format("or if you meant to display this as text, try placing it in quotes: "
                               "`\"{}\"`",
                               name)});
}

SharedString cannot_mutate_constant(std::string_view name) {
    return text(fmt::format("cannot mutate a constant: {}", name));
}

SharedString shadowed_global_hint(std::string_view name) {
    return text(fmt::format("use `std.{}` to access the shadowed standard library function", name));
}

SharedString missing_field_message(std::string_view element, std::string_view field_repr,
                                   MissingField why) {
    // Separates a field the element never has from one that it has but whose value is not known
    // yet. The field arrives already formatted, so no quotes are added here.
    if (why == MissingField::no_such_field)
        return text(fmt::format("{} does not have field {}", element, field_repr));
    return text(fmt::format("field {} in {} is not known at this point", field_repr, element));
}

SharedString missing_field_no_default(std::string_view element, std::string_view field_repr,
                                      MissingField why) {
    // Extends the message for the same reason, so both wordings stay in step when the base text
    // changes.
    auto base = missing_field_message(element, field_repr, why);
    return text(fmt::format("{} and no default was specified", base.view()));
}

SharedString dict_missing_key_message(std::string_view key_repr) {
    return text(fmt::format("dictionary does not contain key {}", key_repr));
}

SharedString dict_missing_key_no_default(std::string_view key_repr) {
    return text(fmt::format("dictionary does not contain key {} and no default value was specified",
                            key_repr));
}

SharedString arguments_missing_key(std::string_view key_repr) {
    return text(fmt::format("arguments do not contain key {} and no default value was specified",
                            key_repr));
}

SharedString arguments_missing_key(int64_t key) {
    // Formats the number and reuses the text overload. The temporary string lives until the end of
    // the full expression, so the view stays valid during the call.
    return arguments_missing_key(std::string_view(fmt::format("{}", key)));
}

SharedString unexpected_keys(std::span<const std::string_view> keys,
                             std::optional<std::span<const std::string_view>> valid) {
    // Exactly one key takes the singular; zero or several take the plural.
    std::string out = keys.size() == 1 ? "unexpected key " : "unexpected keys ";
    append_quoted_list(out, keys);
    // Without a list of valid keys the sentence simply ends after the unexpected ones.
    if (valid) {
        out += ", valid keys are ";
        append_quoted_list(out, *valid);
    }
    return text(std::move(out));
}

SharedString string_index_out_of_bounds(int64_t index, std::size_t len) {
    // The index is signed and printed as given, so a negative index shows up as the user wrote it.
    return text(fmt::format("string index out of bounds (index: {}, len: {})", index, len));
}

SharedString string_not_char_boundary(int64_t index) {
    return text(fmt::format("string index {} is not a character boundary", index));
}

SharedString string_index_no_default(int64_t index, std::size_t len) {
    // Here the missing default is named before the index, while the byte and array versions name
    // it last.
    return text(fmt::format(
        "no default value was specified and string index out of bounds (index: {}, len: {})", index,
        len));
}

SharedString byte_index_out_of_bounds(int64_t index, std::size_t len) {
    return text(fmt::format("byte index out of bounds (index: {}, len: {})", index, len));
}

SharedString byte_index_no_default(int64_t index, std::size_t len) {
    return text(fmt::format(
        "byte index out of bounds (index: {}, len: {}) and no default value was specified", index,
        len));
}

SharedString array_index_out_of_bounds(int64_t index, std::size_t len) {
    return text(fmt::format("array index out of bounds (index: {}, len: {})", index, len));
}

SharedString array_index_no_default(int64_t index, std::size_t len) {
    return text(fmt::format(
        "array index out of bounds (index: {}, len: {}) and no default value was specified", index,
        len));
}

SharedString missing_value_field(Type type, std::string_view field) {
    // Unlike the messages that take a ready key_repr, this one puts the quotes around the field
    // name itself.
    return text(fmt::format("{} does not contain field \"{}\"", type.long_name(), field));
}

SharedString fieldless_type(Type type) {
    return text(fmt::format("cannot access fields on type {}", type.long_name()));
}

HintedMessage decimal_float_mix_error() {
    return hinted(
        {"cannot apply this operation to a decimal and a float",
         "if loss of precision is acceptable, explicitly cast the decimal to a float with "
         "`float(value)`"});
}

HintedMessage citation_in_isolation_error() {
    return hinted(
        {"cannot format citation in isolation",
         "check whether this citation is measured without being inserted into the document"});
}

void style_property_type_mismatch(std::string_view element, uint8_t field,
                                  std::span<const std::string_view> field_names,
                                  std::string_view value_debug) {
    // The label has a reserved id that is checked first. An id outside the name table prints as a
    // question mark, so reporting the error never reads past the table.
    std::string_view name = field == label_field_id      ? std::string_view("label")
                            : field < field_names.size() ? field_names[field]
                                                         : std::string_view("?");
    // Thrown rather than returned, because a stored value of the wrong type is an internal fault
    // and not a mistake in the user's document.
    throw InternalError(
        fmt::format("attempted to read a value of a different type than was written {}.{}: {}",
                    element, name, value_debug));
}

void content_refcount_overflow() {
    // Does not return to the caller, so the count that overflowed is not used further.
    throw InternalError("reference count overflow");
}

namespace {

template <class Word>
Word load_word(const uint8_t* data, Endian endian) {
    Word word;
    // Copied byte by byte because data may be unaligned. The caller must have checked that
    // sizeof(Word) bytes are readable.
    std::memcpy(&word, data, sizeof word);
    bool native_little = std::endian::native == std::endian::little;
    // Swaps only when the requested order differs from the machine's. The bytes 01 00 00 00 load
    // as 1 in little endian and as 0x01000000 in big endian, on either kind of machine.
    if ((endian == Endian::little) != native_little) word = std::byteswap(word);
    return word;
}

template <class Word>
void store_word(Word word, uint8_t* out, Endian endian) {
    bool native_little = std::endian::native == std::endian::little;
    // Swapped before the copy, mirroring load_word, so storing and loading with the same endian
    // gives back the same bits.
    if ((endian == Endian::little) != native_little) word = std::byteswap(word);
    std::memcpy(out, &word, sizeof word);
}

}  // namespace

MessageResult<double> float_from_bytes(std::span<const uint8_t> bytes, Endian endian) {
    // The length alone selects the format: eight bytes are a double, four are a float that is then
    // widened without loss. Other lengths, including zero, end in the error below.
    if (bytes.size() == 8) return std::bit_cast<double>(load_word<uint64_t>(bytes.data(), endian));
    if (bytes.size() == 4)
        return static_cast<double>(std::bit_cast<float>(load_word<uint32_t>(bytes.data(), endian)));
    return std::unexpected(SharedString("bytes must have a length of 4 or 8"));
}

MessageResult<std::vector<uint8_t>> float_to_bytes(double value, Endian endian, int64_t size) {
    std::vector<uint8_t> out;
    // Four bytes mean narrowing to float first, which can lose precision: 0.1 stored this way
    // reads back as about 0.10000000149. Eight bytes keep the exact bits.
    if (size == 4) {
        out.resize(4);
        store_word(std::bit_cast<uint32_t>(static_cast<float>(value)), out.data(), endian);
    } else if (size == 8) {
        out.resize(8);
        store_word(std::bit_cast<uint64_t>(value), out.data(), endian);
    } else {
        return std::unexpected(SharedString("size must be either 4 or 8"));
    }
    return out;
}

}  // namespace quorel
