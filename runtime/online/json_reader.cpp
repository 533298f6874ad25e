/*
 * Checks JSON text by recursive descent and records where each value lies, then answers lookups
 * from those records. Document::parse drives value(), which appends a node before it descends into
 * the members; all parsing steps share the read position at_ and move it forward. A Value is just
 * a document pointer and a node index, so its accessors go back to nodes_ and text_, and parsing
 * again changes what older Values refer to. Escapes are checked while parsing but resolved by
 * unescape on reading, which relies on that check.
 */
#include "runtime/online/json_reader.h"

#include <charconv>

#include "runtime/base/log.h"

namespace rt::json_reader {
namespace {

// value() calls itself once per level, so this bounds the stack that hostile or broken text can
// use. The root has depth 0: a value inside 64 containers is read, one inside 65 is refused.
constexpr int max_depth = 64;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The code unit of the four hex digits at `s`; -1 when they are not four hex digits.
int hex4(std::string_view s, size_t at) {
    if (at + 4 > s.size()) return -1;
    int unit = 0;
    for (size_t i = 0; i < 4; ++i) {
        const int d = hex_digit(s[at + i]);
        if (d < 0) return -1;
        // "00e9" gives 0, 0, 14 and then 14 * 16 + 9 = 233.
        unit = unit * 16 + d;
    }
    return unit;
}

// The length of the well-formed UTF-8 sequence at `at`, or 0 when it is not one.
size_t utf8_length(std::string_view s, size_t at) {
    // Past the end this yields 0, which is no valid continuation byte, so a sequence cut off by
    // the end of the text fails without a length check of its own.
    const auto byte = [&](size_t i) { return at + i < s.size() ? static_cast<unsigned char>(s[at + i]) : 0u; };
    // Most continuation bytes span 0x80 to 0xBF. The narrower limits passed for some second bytes
    // shut out code points written longer than needed and those beyond 0x10FFFF.
    const auto cont = [&](size_t i, unsigned lo = 0x80, unsigned hi = 0xBF) { return byte(i) >= lo && byte(i) <= hi; };
    const unsigned b = byte(0);
    // 0xC0 and 0xC1 are left out because they could only encode values below 0x80, which fit in
    // one byte.
    if (b >= 0xC2 && b <= 0xDF) return cont(1) ? 2 : 0;
    if (b == 0xE0) return cont(1, 0xA0) && cont(2) ? 3 : 0;
    if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) return cont(1) && cont(2) ? 3 : 0;
    if (b == 0xED) return cont(1, 0x80, 0x9F) && cont(2) ? 3 : 0;  // no surrogates
    if (b == 0xF0) return cont(1, 0x90) && cont(2) && cont(3) ? 4 : 0;
    if (b >= 0xF1 && b <= 0xF3) return cont(1) && cont(2) && cont(3) ? 4 : 0;
    if (b == 0xF4) return cont(1, 0x80, 0x8F) && cont(2) && cont(3) ? 4 : 0;
    return 0;
}

// Splits the code point into groups of six bits from the low end, with the rest in the lead byte.
// 0x20AC takes three bytes: 0xE0 | 2, 0x80 | 2 and 0x80 | 0x2C, which is E2 82 AC.
void append_utf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

// --- Values ----------------------------------------------------------------------------------------

Value::Kind Value::kind() const { return doc_ ? doc_->nodes_[index_].kind : Kind::missing; }

// Walks the members in order, so each lookup costs time in proportion to the object's size.
// Anything but an object gives a missing value, so lookups can be chained without a check at each
// step.
Value Value::operator[](std::string_view name) const {
    if (kind() != Kind::object) return {};
    // The loop tests whether a member exists, not absent(), so a member whose value is null does
    // not end the search.
    for (Value member = first(); member; member = member.next()) {
        const auto& n = doc_->nodes_[member.index_];
        const std::string_view key = doc_->text_.substr(n.key_start, n.key_length);
        // Only names that hold escapes are decoded; the others are compared in place without
        // building a string.
        if (n.key_escaped ? unescape(key) == name : key == name) return member;
    }
    return {};
}

size_t Value::size() const {
    const Kind k = kind();
    return k == Kind::array || k == Kind::object ? doc_->nodes_[index_].count : 0;
}

Value Value::first() const {
    const Kind k = kind();
    if (k != Kind::array && k != Kind::object) return {};
    const uint32_t child = doc_->nodes_[index_].first;
    // 0 can stand for "none" because node 0 is the root, which is never a child or a sibling.
    return child ? Value(doc_, child) : Value();
}

Value Value::next() const {
    if (!doc_) return {};
    const uint32_t sibling = doc_->nodes_[index_].next;
    return sibling ? Value(doc_, sibling) : Value();
}

// Array elements and the root have a key of length 0 and so give an empty name.
std::string Value::name() const {
    if (!doc_) return {};
    const auto& n = doc_->nodes_[index_];
    const std::string_view key = doc_->text_.substr(n.key_start, n.key_length);
    return n.key_escaped ? unescape(key) : std::string(key);
}

std::string Value::text() const {
    if (kind() != Kind::string) return {};
    const auto& n = doc_->nodes_[index_];
    const std::string_view raw = doc_->text_.substr(n.start, n.length);
    return n.escaped ? unescape(raw) : std::string(raw);
}

// The parser accepted only the full words, so the first letter is enough to tell them apart.
bool Value::boolean() const { return kind() == Kind::boolean && doc_->text_[doc_->nodes_[index_].start] == 't'; }

// Decides by how the number is written: "1.0" and "1e3" are refused although their values are
// whole. A number outside the 64-bit range makes from_chars report an error and leaves `out`
// unchanged.
bool Value::whole(int64_t& out) const {
    if (kind() != Kind::number) return false;
    const auto& n = doc_->nodes_[index_];
    const std::string_view raw = doc_->text_.substr(n.start, n.length);
    if (raw.find_first_of(".eE") != std::string_view::npos) return false;
    const auto r = std::from_chars(raw.data(), raw.data() + raw.size(), out);
    return r.ec == std::errc{} && r.ptr == raw.data() + raw.size();
}

// --- Parsing ---------------------------------------------------------------------------------------

bool Document::parse(std::string_view text, std::string& problem) {
    text_ = text;
    at_ = 0;
    nodes_.clear();
    // A rough guess that spares most regrowth; the list still grows when a text holds more values
    // than this.
    nodes_.reserve(64 + text.size() / 16);
    problem_.clear();
    uint32_t root = 0;
    // Nodes store 32-bit offsets, so longer texts are refused before reading. The first value read
    // becomes node 0, which root() relies on.
    bool ok = text.size() < UINT32_MAX ? value(root, 0) : fail("it is too long");
    if (ok) {
        skip_space();
        if (at_ != text_.size()) ok = fail("there is more after the value");
    }
    if (!ok) {
        // Drops the partly built list, so root() is missing after a failure.
        nodes_.clear();
        problem = problem_;
    }
    return ok;
}

// Keeps the first message and returns false, so a caller can report and leave in one statement.
// The byte named is where reading stood, which can be just after the offending escape.
bool Document::fail(const char* what) {
    if (problem_.empty()) problem_ = cat("not JSON at byte ", at_, ": ", what);
    return false;
}

void Document::skip_space() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r'))
        ++at_;
}

bool Document::literal(std::string_view word) {
    // Near the end substr returns fewer characters, so a cut-off word simply differs. What follows
    // the word is left to the caller: "truex" fails there because of the x.
    if (text_.substr(at_, word.size()) != word) return fail("an unknown word");
    at_ += word.size();
    return true;
}

bool Document::number() {
    const size_t begin = at_;
    if (at_ < text_.size() && text_[at_] == '-') ++at_;
    if (at_ >= text_.size() || !is_digit(text_[at_])) return fail("a number without digits");
    // A leading zero stands alone. In "012" the number ends after the 0, and the caller then
    // refuses the 1.
    if (text_[at_] == '0') {
        ++at_;
    } else {
        while (at_ < text_.size() && is_digit(text_[at_])) ++at_;
    }
    if (at_ < text_.size() && text_[at_] == '.') {
        ++at_;
        if (at_ >= text_.size() || !is_digit(text_[at_])) return fail("a number without digits after its point");
        while (at_ < text_.size() && is_digit(text_[at_])) ++at_;
    }
    if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
        ++at_;
        if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) ++at_;
        if (at_ >= text_.size() || !is_digit(text_[at_])) return fail("a number without digits in its exponent");
        while (at_ < text_.size() && is_digit(text_[at_])) ++at_;
    }
    return at_ > begin;
}

// Entered with at_ on the opening quote. Checks the string without decoding it and gives the raw
// range between the quotes; `escaped` tells readers whether unescape is needed.
bool Document::string(uint32_t& start, uint32_t& length, bool& escaped) {
    ++at_;  // the opening quote
    start = static_cast<uint32_t>(at_);
    escaped = false;
    while (at_ < text_.size()) {
        const auto c = static_cast<unsigned char>(text_[at_]);
        if (c == '"') {
            length = static_cast<uint32_t>(at_ - start);
            ++at_;
            return true;
        }
        if (c < 0x20) return fail("a control character in a string");
        if (c == '\\') {
            escaped = true;
            // A backslash as the last byte leaves the loop and is reported as a string without its
            // end.
            if (at_ + 1 >= text_.size()) break;
            const char e = text_[at_ + 1];
            if (e == 'u') {
                const int unit = hex4(text_, at_ + 2);
                if (unit < 0) return fail("a \\u escape without four hex digits");
                at_ += 6;
                if (unit >= 0xDC00 && unit <= 0xDFFF) return fail("a lone low surrogate");
                if (unit >= 0xD800 && unit <= 0xDBFF) {
                    const int low = text_.substr(at_, 2) == "\\u" ? hex4(text_, at_ + 2) : -1;
                    if (low < 0xDC00 || low > 0xDFFF) return fail("a high surrogate without its low one");
                    at_ += 6;
                }
                continue;
            }
            if (e != '"' && e != '\\' && e != '/' && e != 'b' && e != 'f' && e != 'n' && e != 'r' && e != 't')
                return fail("an unknown escape");
            at_ += 2;
            continue;
        }
        if (c >= 0x80) {
            const size_t n = utf8_length(text_, at_);
            if (n == 0) return fail("a string that is not UTF-8");
            at_ += n;
            continue;
        }
        ++at_;
    }
    return fail("a string without its end");
}

// Reads one value with all it contains and gives its node index. On success at_ stands just after
// the value.
bool Document::value(uint32_t& index, int depth) {
    if (depth > max_depth) return fail("it nests too deep");
    skip_space();
    if (at_ >= text_.size()) return fail("a value is missing");
    index = static_cast<uint32_t>(nodes_.size());
    // Nodes are reached by index throughout because reading a child appends to nodes_ and may move
    // them all; a reference held across that call would dangle.
    nodes_.push_back({});
    nodes_[index].start = static_cast<uint32_t>(at_);
    const char c = text_[at_];
    if (c == '{' || c == '[') {
        const bool object = c == '{';
        nodes_[index].kind = object ? Value::Kind::object : Value::Kind::array;
        const char close = object ? '}' : ']';
        ++at_;
        skip_space();
        if (at_ < text_.size() && text_[at_] == close) {
            ++at_;
            return true;
        }
        // The last child linked so far, 0 before the first. For [1,2] the array is node 0 and the
        // numbers are nodes 1 and 2: node 0 gets first = 1 and count = 2, node 1 gets next = 2.
        uint32_t previous = 0;
        for (;;) {
            uint32_t key_start = 0, key_length = 0;
            bool key_escaped = false;
            if (object) {
                skip_space();
                if (at_ >= text_.size() || text_[at_] != '"') return fail("a member without a quoted name");
                if (!string(key_start, key_length, key_escaped)) return false;
                skip_space();
                if (at_ >= text_.size() || text_[at_] != ':') return fail("a member name without ':'");
                ++at_;
            }
            uint32_t child = 0;
            if (!value(child, depth + 1)) return false;
            // This reference is taken after the child is complete, and nothing is appended while
            // it is in use.
            Node& n = nodes_[child];
            n.key_start = key_start;
            n.key_length = key_length;
            n.key_escaped = key_escaped;
            if (previous == 0) nodes_[index].first = child;
            else nodes_[previous].next = child;
            previous = child;
            ++nodes_[index].count;
            skip_space();
            // After a comma the loop expects another item, so a trailing comma as in [1,] fails at
            // the bracket.
            if (at_ < text_.size() && text_[at_] == ',') {
                ++at_;
                continue;
            }
            if (at_ < text_.size() && text_[at_] == close) {
                ++at_;
                return true;
            }
            return fail(object ? "an object without ',' or '}'" : "an array without ',' or ']'");
        }
    }
    if (c == '"') {
        nodes_[index].kind = Value::Kind::string;
        uint32_t start = 0, length = 0;
        bool escaped = false;
        if (!string(start, length, escaped)) return false;
        // Replaces the offset set above, which pointed at the opening quote.
        nodes_[index].start = start;
        nodes_[index].length = length;
        nodes_[index].escaped = escaped;
        return true;
    }
    bool ok = false;
    if (c == 't') {
        nodes_[index].kind = Value::Kind::boolean;
        ok = literal("true");
    } else if (c == 'f') {
        nodes_[index].kind = Value::Kind::boolean;
        ok = literal("false");
    } else if (c == 'n') {
        nodes_[index].kind = Value::Kind::null;
        ok = literal("null");
    } else if (c == '-' || is_digit(c)) {
        nodes_[index].kind = Value::Kind::number;
        ok = number();
    } else {
        return fail("an unexpected character");
    }
    nodes_[index].length = static_cast<uint32_t>(at_ - nodes_[index].start);
    return ok;
}

std::string unescape(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 >= s.size()) {
            out += s[i];
            continue;
        }
        const char e = s[++i];
        switch (e) {
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
            uint32_t cp = static_cast<uint32_t>(hex4(s, i + 1));
            // Leaves i on the last hex digit; the loop's own step then moves past it.
            i += 4;
            if (cp >= 0xD800 && cp <= 0xDBFF) {  // checked: its low surrogate follows
                // From the last digit of the first half, the backslash is at i + 1, the u at i + 2
                // and the digits start at i + 3. For D83D and DE00 the sum is 0x10000 + 0xF400 +
                // 0x200 = 0x1F600.
                const uint32_t low = static_cast<uint32_t>(hex4(s, i + 3));
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                i += 6;
            }
            append_utf8(out, cp);
            break;
        }
        default: out += e; break;  // " \ /
        }
    }
    return out;
}

}  // namespace rt::json_reader
