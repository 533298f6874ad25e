/*
 * Appends JSON text to one string as the calls come in, putting in the commas, colons and escapes
 * itself. Besides the text, two flags carry the state between calls: whether the innermost
 * container is still empty, and whether a key has just been written. Nothing here checks nesting
 * or that a key gets its value, so callers must make their calls in a valid order.
 */
#include "stats/api/json_writer.h"

#include <charconv>

namespace stats {

void JsonWriter::separate() {
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (!first_) out_ += ',';
    first_ = false;
}

JsonWriter& JsonWriter::open(char bracket) {
    separate();
    out_ += bracket;
    first_ = true;
    return *this;
}

JsonWriter& JsonWriter::close(char bracket) {
    out_ += bracket;
    // The closed container is itself an item of its parent, so the next sibling needs a comma;
    // that is why one flag serves nested containers without a stack.
    first_ = false;
    return *this;
}

JsonWriter& JsonWriter::key(std::string_view name) {
    separate();
    string(name);
    out_ += ':';
    after_key_ = true;
    return *this;
}

JsonWriter& JsonWriter::value(std::string_view text) {
    separate();
    string(text);
    return *this;
}

JsonWriter& JsonWriter::value(int64_t number) {
    separate();
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    out_.append(digits, end);
    return *this;
}

JsonWriter& JsonWriter::value(bool flag) {
    separate();
    out_ += flag ? "true" : "false";
    return *this;
}

void JsonWriter::string(std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    out_ += '"';
    // Runs of plain characters go in one append; UTF-8 passes as it is, every text we write was
    // checked to be valid.
    size_t plain = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const auto byte = static_cast<unsigned char>(c);
        if (c != '"' && c != '\\' && byte >= 0x20) continue;
        out_.append(text.data() + plain, i - plain);
        plain = i + 1;
        out_ += '\\';
        switch (c) {
        case '"': out_ += '"'; break;
        case '\\': out_ += '\\'; break;
        case '\n': out_ += 'n'; break;
        case '\r': out_ += 'r'; break;
        case '\t': out_ += 't'; break;
        default:
            out_ += "u00";
            out_ += hex[byte >> 4];
            out_ += hex[byte & 0xf];
        }
    }
    out_.append(text.data() + plain, text.size() - plain);
    out_ += '"';
}

}  // namespace stats
