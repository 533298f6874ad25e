// Reading JSON content files with messages that name the file, line and column.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

namespace rt {

/// The deepest nesting of arrays and objects a content file may have. Content needs a handful
/// of levels; the bound keeps copies, comparisons and messages of a value far from the stack's
/// limit.
inline constexpr int max_json_depth = 64;
/// The largest JSON file read (content, settings); a bigger one is refused before it is read.
inline constexpr std::uintmax_t max_json_file_bytes = 16u << 20;

/// Reads and parses `file`; null with `error` ("<file>: invalid JSON at line L, column C: ...")
/// when it cannot be read or parsed, nests deeper than max_json_depth, or is bigger than
/// max_json_file_bytes. A path that is missing, a folder, a link loop or too long is reported
/// the same way, as a file that cannot be read. Never throws. Safe to call from any thread.
std::shared_ptr<const nlohmann::json> read_json_file(const std::filesystem::path& file, std::string& error);

/// Parses `text`, naming `label` in the error. Never throws.
std::shared_ptr<const nlohmann::json> parse_json_text(const std::string& text, const std::string& label,
                                                      std::string& error);

/// Reads `file` whole into `text`, refusing anything but a regular file of at most `max_bytes`.
/// False with `error` ("<file>: ...") otherwise. Never throws.
bool read_small_file(const std::filesystem::path& file, std::uintmax_t max_bytes, std::string& text,
                     std::string& error);

}  // namespace rt
