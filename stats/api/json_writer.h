// Writes the service's JSON answers straight into a string: a top-100 board is written in a few
// microseconds, without building a document first.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace stats {

class JsonWriter {
public:
    /// Room for `bytes` of text, to spare the string's growth on large answers.
    void reserve(size_t bytes) { out_.reserve(bytes); }
    JsonWriter& begin_object() { return open('{'); }
    JsonWriter& end_object() { return close('}'); }
    JsonWriter& begin_array() { return open('['); }
    JsonWriter& end_array() { return close(']'); }
    /// The name of the next member of an object; a value or begin_* must follow.
    JsonWriter& key(std::string_view name);
    JsonWriter& value(std::string_view text);
    JsonWriter& value(const char* text) { return value(std::string_view(text)); }
    JsonWriter& value(int64_t number);
    JsonWriter& value(bool flag);

    const std::string& text() const { return out_; }
    std::string take() { return std::move(out_); }

private:
    JsonWriter& open(char bracket);
    JsonWriter& close(char bracket);
    void separate();
    void string(std::string_view text);

    std::string out_;
    bool first_ = true;   // nothing written yet in the innermost object or array
    bool after_key_ = false;
};

}  // namespace stats
