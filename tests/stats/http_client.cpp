#include "tests/stats/http_client.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <sys/socket.h>
#include <sys/time.h>

#include <stdexcept>

namespace stats_test {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;

struct HttpClient::Impl {
    net::io_context io;
    beast::tcp_stream stream{io};
    // Kept for the life of the connection: a read may take in bytes beyond the end of one answer,
    // and the next http::read has to start with them.
    beast::flat_buffer buffer;
    uint16_t port;

    Answer read_answer() {
        http::response_parser<http::string_body> parser;
        parser.body_limit(16 * 1024 * 1024);
        http::read(stream, buffer, parser);
        auto& response = parser.get();
        Answer answer;
        answer.status = response.result_int();
        answer.raw = response.body();
        // With exceptions off, a failed parse gives a discarded value, which the next line turns
        // into a plain null.
        answer.json = nlohmann::json::parse(answer.raw, nullptr, false);
        if (answer.json.is_discarded()) answer.json = nullptr;
        answer.retry_after = std::string(response[http::field::retry_after]);
        answer.keep_alive = response.keep_alive();
        return answer;
    }

    Answer send(http::request<http::string_body>& request) {
        request.version(11);
        request.set(http::field::host, "127.0.0.1");
        // Derives Content-Length from the body, so the body has to be set before send is called.
        request.prepare_payload();
        http::write(stream, request);
        return read_answer();
    }
};

HttpClient::HttpClient(uint16_t port) : impl_(std::make_unique<Impl>()) {
    impl_->port = port;
    impl_->stream.expires_after(std::chrono::seconds(30));
    impl_->stream.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
    impl_->stream.expires_never();
    // No test waits forever for an answer that never comes.
    timeval timeout{30, 0};
    setsockopt(impl_->stream.socket().native_handle(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
}

HttpClient::~HttpClient() = default;

Answer HttpClient::post(const std::string& path, const std::string& body, const std::string& ticket,
                        const std::map<std::string, std::string>& headers) {
    http::request<http::string_body> request(http::verb::post, path, 11);
    request.set(http::field::content_type, "application/json");
    if (!ticket.empty()) request.set(http::field::authorization, "Bearer " + ticket);
    // Set last, so an entry here replaces a Content-Type or Authorization header set above.
    for (const auto& [name, value] : headers) request.set(name, value);
    request.body() = body;
    return impl_->send(request);
}

Answer HttpClient::get(const std::string& path) {
    http::request<http::string_body> request(http::verb::get, path, 11);
    return impl_->send(request);
}

Answer HttpClient::send_raw(const std::string& bytes) {
    net::write(impl_->stream.socket(), net::buffer(bytes));
    return impl_->read_answer();
}

bool HttpClient::closed_by_server() {
    char byte;
    beast::error_code ec;
    // Blocks until a byte, the end or an error arrives. An arriving byte is consumed and gives
    // false, so read the whole answer first.
    impl_->stream.socket().read_some(net::buffer(&byte, 1), ec);
    return ec == net::error::eof || ec == net::error::connection_reset;
}

}  // namespace stats_test
