/*
 * Loads small content files and turns them into shared, read-only JSON, or into one error message
 * that says where the trouble is. A path goes through checks on its kind and size, then a bounded
 * read, then a scan for nesting depth, and the parser runs last. Failures come back as false or
 * null with the error string filled, and no state is kept between calls.
 */
#include "runtime/scene/json_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace rt {

namespace {

// Line and column (from 1) of byte `offset` of `text`.
std::string position_of(const std::string& text, size_t offset) {
    size_t line = 1, column = 1;
    const size_t end = std::min(offset, text.size());
    for (size_t i = 0; i < end; ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// The offset of the first bracket that opens more than `limit` levels, or npos. Runs before the
// parser, so no deep value is ever built.
size_t too_deep_at(const std::string& text, int limit) {
    int depth = 0;
    bool in_string = false, escaped = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Brackets inside strings do not nest, and an escaped quote does not end a string: in
        // "a\"[" the bracket is skipped.
        if (in_string) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return i;
        } else if (c == ']' || c == '}') {
            // Surplus closing brackets take the count below zero; such text is left for the parser
            // to report.
            --depth;
        }
    }
    return std::string::npos;
}

// The library's message without its "[json.exception.xxx.nnn] " tag, and with each quoted
// piece of the text ("last read: '...'", "parsing '777...'") cut to a short excerpt.
std::string without_tag(const std::string& what) {
    std::string text = what;
    if (const size_t tag_end = text.find("] "); text.rfind("[json.", 0) == 0 && tag_end != std::string::npos)
        text = text.substr(tag_end + 2);
    constexpr size_t excerpt = 40;
    std::string out;
    for (size_t i = 0; i < text.size();) {
        const size_t open = text.find('\'', i);
        const size_t close = open == std::string::npos ? std::string::npos : text.find('\'', open + 1);
        // A quote without a partner ends the search, and the rest is copied as it stands.
        if (close == std::string::npos) {
            out += text.substr(i);
            break;
        }
        out += text.substr(i, open + 1 - i);
        const size_t length = close - open - 1;
        // A piece over 40 bytes keeps its first 37 plus "...", so it takes 40 in all.
        out += length <= excerpt ? text.substr(open + 1, length) : text.substr(open + 1, excerpt - 3) + "...";
        out += '\'';
        i = close + 1;
    }
    return out;
}

}  // namespace

std::shared_ptr<const nlohmann::json> parse_json_text(const std::string& text, const std::string& label,
                                                      std::string& error) {
    if (const size_t at = too_deep_at(text, max_json_depth); at != std::string::npos) {
        error = label + ": invalid JSON at " + position_of(text, at) + ": arrays and objects nest deeper than " +
                std::to_string(max_json_depth) + " levels";
        return nullptr;
    }
    // The handlers go from the narrowest type to the widest, because the first one that matches is
    // taken. Only parse_error carries a byte position.
    try {
        return std::make_shared<const nlohmann::json>(nlohmann::json::parse(text));
    } catch (const nlohmann::json::parse_error& e) {
        // Turn the byte offset into a line and column a designer can find.
        std::string what = without_tag(e.what());
        // position_of already gives the place, so the library's own lead-in with line and column
        // is dropped.
        if (auto p = what.find("syntax error"); p != std::string::npos) what = what.substr(p);
        // The library counts the bytes it has read from 1, so byte 5 is offset 4; 0 stays 0.
        error = label + ": invalid JSON at " + position_of(text, e.byte > 0 ? e.byte - 1 : 0) + ": " + what;
    } catch (const nlohmann::json::exception& e) {
        // Numbers that do not fit a double (1e309) and the like.
        error = label + ": invalid JSON: " + without_tag(e.what());
    } catch (const std::exception& e) {
        error = label + ": cannot be parsed: " + e.what();
    }
    return nullptr;
}

bool read_small_file(const std::filesystem::path& file, std::uintmax_t max_bytes, std::string& text,
                     std::string& error) {
    std::error_code ec;
    const auto status = std::filesystem::status(file, ec);
    if (ec || !std::filesystem::exists(status)) {
        error = file.string() + ": cannot be read (" + (ec ? ec.message() : std::string("no such file")) + ")";
        return false;
    }
    if (std::filesystem::is_directory(status)) {
        error = file.string() + ": is a folder, not a file";
        return false;
    }
    // Pipes and devices are refused before the open, since opening a pipe can block until
    // something writes to it.
    if (!std::filesystem::is_regular_file(status)) {
        error = file.string() + ": is not a regular file";
        return false;
    }
    const std::uintmax_t size = std::filesystem::file_size(file, ec);
    // A size that cannot be read is no error here: the loop below holds the same limit on the
    // bytes it really gets.
    if (!ec && size > max_bytes) {
        error = file.string() + ": is " + std::to_string(size) + " bytes, more than the " + std::to_string(max_bytes) +
                " such a file may have";
        return false;
    }
    std::FILE* in = std::fopen(file.c_str(), "rb");
    if (!in) {
        error = file.string() + ": cannot be read (" + std::strerror(errno) + ")";
        return false;
    }
    text.clear();
    char buffer[65536];
    size_t got = 0;
    bool too_big = false;
    while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0) {
        // Tested before the append, so `text` stays within max_bytes. After this break or a failed
        // read it holds part of the file, so callers must look at the result first.
        if (text.size() + got > max_bytes) {
            too_big = true;  // it grew while we read it
            break;
        }
        text.append(buffer, got);
    }
    const bool failed = std::ferror(in) != 0;
    // Saved now because fclose may change errno.
    const int read_errno = errno;
    std::fclose(in);
    if (too_big) {
        error = file.string() + ": is more than the " + std::to_string(max_bytes) + " bytes such a file may have";
        return false;
    }
    if (failed) {
        error = file.string() + ": cannot be read (" + std::strerror(read_errno) + ")";
        return false;
    }
    return true;
}

std::shared_ptr<const nlohmann::json> read_json_file(const std::filesystem::path& file, std::string& error) {
    std::string text;
    if (!read_small_file(file, max_json_file_bytes, text, error)) return nullptr;
    return parse_json_text(text, file.string(), error);
}

}  // namespace rt
