// Reading JSON content files with messages that name the file, line and column.
#pragma once

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

namespace rt {

/// Reads and parses `file`; null with `error` ("<file>: invalid JSON at line L, column C: ...")
/// when it cannot be read or parsed. Safe to call from any thread.
std::shared_ptr<const nlohmann::json> read_json_file(const std::filesystem::path& file, std::string& error);

/// Parses `text`, naming `label` in the error.
std::shared_ptr<const nlohmann::json> parse_json_text(const std::string& text, const std::string& label,
                                                      std::string& error);

}  // namespace rt
