// A small blocking HTTP/1.1 client for the service's tests: one keep-alive connection to a port on
// loopback, JSON answers parsed.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

namespace stats_test {

struct Answer {
    unsigned status = 0;
    std::string raw;          // the body as sent
    nlohmann::json json;      // the body parsed; null when it is not JSON
    std::string retry_after;  // the Retry-After header, empty when absent
    bool keep_alive = false;
};

class HttpClient {
public:
    explicit HttpClient(uint16_t port);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    /// POSTs `body` to `path`, with "Authorization: Bearer TICKET" when `ticket` is not empty.
    Answer post(const std::string& path, const std::string& body, const std::string& ticket = {},
                const std::map<std::string, std::string>& headers = {});
    Answer post(const std::string& path, const nlohmann::json& body, const std::string& ticket = {}) {
        return post(path, body.dump(), ticket);
    }
    Answer get(const std::string& path);
    /// Sends `bytes` as they are and reads one answer.
    Answer send_raw(const std::string& bytes);
    /// Whether the server has closed the connection (a read finds its end).
    bool closed_by_server();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace stats_test
