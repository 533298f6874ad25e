// Internal to the statistics client: a strict JSON reader (RFC 8259, UTF-8 checked) for the
// service's answers. It keeps one flat list of values pointing into the text instead of building a
// tree of objects, so a top-100 board is read in a fraction of the time a general JSON library
// takes, and the frame an answer lands in stays cheap. Strings are decoded only when asked for.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rt::json_reader {

class Document;

/// A value of a document, which must outlive it. A default value, or one looked up and not
/// found, is missing.
class Value {
public:
    enum class Kind : uint8_t { missing, null, boolean, number, string, array, object };

    Value() = default;

    Kind kind() const;
    /// Missing or null: what the service writes for "nothing".
    bool absent() const { return kind() == Kind::missing || kind() == Kind::null; }
    bool is_string() const { return kind() == Kind::string; }
    bool is_array() const { return kind() == Kind::array; }
    bool is_object() const { return kind() == Kind::object; }
    bool is_boolean() const { return kind() == Kind::boolean; }

    /// The member `name` of an object (the first of that name); missing when there is none.
    Value operator[](std::string_view name) const;
    /// The number of an array's elements or an object's members.
    size_t size() const;
    /// An array's first element or an object's first member, and the one after this; missing at
    /// the end: `for (Value v = array.first(); !v.absent() || ...; v = v.next())`.
    Value first() const;
    Value next() const;
    /// Whether this names a value at all (a missing value is the end of an iteration).
    explicit operator bool() const { return doc_ != nullptr; }
    /// The name of a value that is an object's member, decoded.
    std::string name() const;

    /// The decoded text of a string; empty for any other kind.
    std::string text() const;
    bool boolean() const;
    /// A number written as a whole number within the 64-bit range; false for anything else.
    bool whole(int64_t& out) const;

private:
    friend class Document;
    Value(const Document* doc, uint32_t index) : doc_(doc), index_(index) {}
    const Document* doc_ = nullptr;
    uint32_t index_ = 0;
};

class Document {
public:
    /// Reads `text`, which must outlive the document. False with `problem` saying what and where
    /// when it is not JSON (or nests deeper than 64).
    bool parse(std::string_view text, std::string& problem);
    Value root() const { return nodes_.empty() ? Value() : Value(this, 0); }

private:
    friend class Value;
    struct Node {
        Value::Kind kind = Value::Kind::missing;
        bool escaped = false;      // a string with escapes to resolve
        bool key_escaped = false;  // an object member's name with escapes
        uint32_t start = 0;        // where its text begins (strings: after the quote)
        uint32_t length = 0;       // its text's length (strings: without the quotes)
        uint32_t key_start = 0;    // an object member's name, without quotes
        uint32_t key_length = 0;
        uint32_t count = 0;  // elements or members
        uint32_t first = 0;  // index of the first element or member; 0: none
        uint32_t next = 0;   // index of the next sibling; 0: none
    };

    bool value(uint32_t& index, int depth);
    bool string(uint32_t& start, uint32_t& length, bool& escaped);
    bool number();
    bool literal(std::string_view word);
    void skip_space();
    bool fail(const char* what);

    std::string_view text_;
    size_t at_ = 0;
    std::string problem_;
    std::vector<Node> nodes_;
};

/// Decodes the text of a JSON string `escaped` (without its quotes, already checked) into UTF-8.
std::string unescape(std::string_view escaped);

}  // namespace rt::json_reader
