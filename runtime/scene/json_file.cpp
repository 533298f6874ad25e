#include "runtime/scene/json_file.h"

#include <fstream>
#include <sstream>

namespace rt {

std::shared_ptr<const nlohmann::json> parse_json_text(const std::string& text, const std::string& label,
                                                      std::string& error) {
    try {
        return std::make_shared<const nlohmann::json>(nlohmann::json::parse(text));
    } catch (const nlohmann::json::parse_error& e) {
        // Turn the byte offset into a line and column a designer can find.
        size_t line = 1, column = 1;
        size_t end = std::min(e.byte > 0 ? e.byte - 1 : 0, text.size());
        for (size_t i = 0; i < end; ++i) {
            if (text[i] == '\n') {
                ++line;
                column = 1;
            } else {
                ++column;
            }
        }
        std::string what = e.what();
        if (auto p = what.find("syntax error"); p != std::string::npos) what = what.substr(p);
        error = label + ": invalid JSON at line " + std::to_string(line) + ", column " + std::to_string(column) +
                ": " + what;
        return nullptr;
    }
}

std::shared_ptr<const nlohmann::json> read_json_file(const std::filesystem::path& file, std::string& error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = file.string() + ": cannot be read";
        return nullptr;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return parse_json_text(text.str(), file.string(), error);
}

}  // namespace rt
