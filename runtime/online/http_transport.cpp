// The statistics client's HTTP backend: libcurl's multi interface, driven from the client's poll.
// curl_multi_perform only does what the sockets allow without waiting (name lookups run on
// libcurl's resolver thread), so a frame never waits for the network. Finished transfers leave
// their connections in the multi handle's cache for the next request (keep-alive), and their easy
// handles are kept for reuse.
#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>

#include "runtime/base/log.h"
#include "runtime/online/stats_client.h"

namespace rt {
namespace {

// curl_global_init must run before other libcurl calls and is not promised to be thread-safe in
// every build. call_once makes the first transport set the library up while one built at the same
// moment on another thread waits for it.
void init_curl_once() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The part of `url` after the scheme, up to the path, without any user name or password.
bool split_url(const std::string& url, std::string& scheme, std::string& host_port, std::string& path) {
    const size_t colon = url.find("://");
    if (colon == std::string::npos) return false;
    scheme = url.substr(0, colon);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    const size_t host_start = colon + 3;
    const size_t path_start = url.find('/', host_start);
    std::string authority = url.substr(host_start, path_start == std::string::npos ? std::string::npos : path_start - host_start);
    // The last '@' ends the user part, so a password that itself holds an '@' does not leak into
    // the host.
    if (const size_t at = authority.rfind('@'); at != std::string::npos) authority = authority.substr(at + 1);
    host_port = authority;
    path = path_start == std::string::npos ? "" : url.substr(path_start);
    return true;
}

bool is_loopback(const std::string& host_port) {
    std::string host = host_port;
    // A bracketed IPv6 host has colons of its own, so it is cut at the bracket and not at the last
    // colon. In "[::1]:8080" the ']' is at 4, and substr(1, 3) gives "::1".
    if (!host.empty() && host[0] == '[') host = host.substr(1, host.find(']') - 1);
    else if (const size_t colon = host.rfind(':'); colon != std::string::npos) host = host.substr(0, colon);
    return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}

// One request with its answer. libcurl holds raw pointers to this object, its body, its header
// list and its error buffer while the transfer runs. It must therefore not move or die in that
// time, which is why the lists hold unique_ptrs: a growing vector moves the pointers, not the
// Transfer.
struct Transfer {
    CURL* easy = nullptr;
    uint64_t id = 0;
    std::string body;  // the request's body: libcurl reads it from here while it sends
    std::string answer;
    curl_slist* headers = nullptr;
    int retry_after_seconds = 0;
    bool too_long = false;
    size_t max_answer_bytes = 0;
    char error[CURL_ERROR_SIZE] = {};
};

// libcurl calls this for each piece of the body, so the limit is checked against the running total
// before anything is appended. With a limit of 100, pieces of 60 and 40 bytes pass and one byte
// more ends the transfer. too_long lets describe_failure tell this case from other write errors.
size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    if (t.answer.size() + bytes > t.max_answer_bytes) {
        t.too_long = true;
        return 0;  // ends the transfer with CURLE_WRITE_ERROR
    }
    t.answer.append(data, bytes);
    return bytes;
}

// libcurl passes one header line per call, without a terminating zero, so every read is bounded by
// `bytes`. It must return the full count even for headers it ignores, since any other value aborts
// the transfer.
size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    constexpr std::string_view name = "retry-after:";
    if (bytes > name.size()) {
        bool match = true;
        for (size_t i = 0; i < name.size() && match; ++i)
            match = std::tolower(static_cast<unsigned char>(data[i])) == name[i];
        if (match) {
            int seconds = 0;
            // For "Retry-After: 120" the space is skipped, the value grows 1, 12, 120, and the
            // carriage return ends the loop. The date form of this header stops at its first
            // letter and leaves 0. Capping at 86400 in each step also keeps the multiplication
            // from overflowing, however many digits arrive.
            for (size_t i = name.size(); i < bytes; ++i) {
                const char c = data[i];
                if (c >= '0' && c <= '9') seconds = std::min(seconds * 10 + (c - '0'), 86400);
                else if (c != ' ' && c != '\t') break;
            }
            t.retry_after_seconds = seconds;
        }
    }
    return bytes;
}

// A Transfer moves from spare_ (or new) to active_ in send, and back to spare_ when collect sees
// it finish. It is in one list at a time, and its easy handle belongs to multi_ just while it is
// in active_.
class HttpStatsTransport final : public StatsTransport {
public:
    HttpStatsTransport(HttpStatsSettings settings, std::string base, std::string where, bool loopback)
        : settings_(std::move(settings)), base_(std::move(base)), where_(std::move(where)), loopback_(loopback) {
        init_curl_once();
        multi_ = curl_multi_init();
        active_.reserve(16);
        spare_.reserve(16);
    }

    ~HttpStatsTransport() override {
        for (auto& t : active_) {
            curl_multi_remove_handle(multi_, t->easy);
            release(*t);
        }
        for (auto& t : spare_) curl_easy_cleanup(t->easy);
        curl_multi_cleanup(multi_);
    }

    // Only queues the request: no byte goes out until collect calls curl_multi_perform. Every
    // field the last use may have changed is set again, because the Transfer may come from spare_.
    void send(StatsCall call) override {
        std::unique_ptr<Transfer> t;
        if (!spare_.empty()) {
            t = std::move(spare_.back());
            spare_.pop_back();
        } else {
            t = std::make_unique<Transfer>();
            t->easy = curl_easy_init();
        }
        t->id = call.id;
        t->body = std::move(call.body);
        t->answer.clear();
        t->retry_after_seconds = 0;
        t->too_long = false;
        t->max_answer_bytes = settings_.max_answer_bytes;
        t->error[0] = '\0';
        t->headers = curl_slist_append(nullptr, "Content-Type: application/json");
        t->headers = curl_slist_append(t->headers, "Accept: application/json");
        // A header name with nothing after the colon tells libcurl to drop that header. Without
        // this it may send "Expect: 100-continue" for larger bodies and hold the body back while
        // it waits for the server's go-ahead.
        t->headers = curl_slist_append(t->headers, "Expect:");
        if (!call.ticket.empty()) t->headers = curl_slist_append(t->headers, ("Authorization: Bearer " + call.ticket).c_str());

        CURL* e = t->easy;
        // Clears the options of the previous request but keeps the handle itself, so all options
        // below must be set on each send.
        curl_easy_reset(e);
        const std::string url = base_ + call.path;
        // libcurl copies the URL string, so the local may go out of scope. It does not copy the
        // POSTFIELDS data or the header list; those live in the Transfer until release.
        curl_easy_setopt(e, CURLOPT_URL, url.c_str());
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(e, CURLOPT_POST, 1L);
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, t->body.c_str());
        // The explicit size spares libcurl a strlen, which would cut the body at an embedded zero
        // byte.
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t->body.size()));
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);
        curl_easy_setopt(e, CURLOPT_USERAGENT, "riffball/" RIFFBALL_VERSION);
        // Keeps libcurl from using signals, which would affect the whole process and its other
        // threads.
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings_.connect_timeout.count()));
        curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(settings_.total_timeout.count()));
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, on_body);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
        curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, on_header);
        curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());
        curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->error);
        // The way back from a finished easy handle to its Transfer, read in collect.
        curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
        // The game's own service on this machine is never reached through a proxy.
        if (loopback_) curl_easy_setopt(e, CURLOPT_PROXY, "");
        curl_multi_add_handle(multi_, e);
        active_.push_back(std::move(t));
    }

    // Moves all transfers on by what the sockets allow now, then turns each finished one into a
    // reply. Replies are appended to `done` in the order libcurl reports them, which need not be
    // the order of sending; the id ties each to its call.
    void collect(std::vector<StatsReply>& done) override {
        if (active_.empty()) return;
        int running = 0;
        curl_multi_perform(multi_, &running);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            Transfer* raw = nullptr;
            curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&raw));
            // The result is copied first because removing the handle from multi_ invalidates what
            // `msg` points to.
            const CURLcode result = msg->data.result;
            curl_multi_remove_handle(multi_, msg->easy_handle);
            const auto it = std::find_if(active_.begin(), active_.end(), [&](const auto& t) { return t.get() == raw; });
            if (it == active_.end()) continue;
            Transfer& t = **it;
            StatsReply reply;
            reply.id = t.id;
            // CURLE_OK means an HTTP answer arrived, whatever its status: a 404 or 503 is a reply
            // with that status and no failure code.
            if (result == CURLE_OK) {
                long status = 0;
                curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
                reply.status = static_cast<int>(status);
                reply.body = std::move(t.answer);
                reply.retry_after_seconds = t.retry_after_seconds;
            } else {
                describe_failure(result, t, reply);
            }
            done.push_back(std::move(reply));
            // Comes after the reply is filled, since describe_failure and the move of the answer
            // still read the Transfer. Its easy handle is already out of multi_, so libcurl no
            // longer uses the headers and body freed here.
            release(t);
            spare_.push_back(std::move(*it));
            active_.erase(it);
        }
    }

    size_t in_flight() const override { return active_.size(); }
    std::string where() const override { return where_; }
    // Sleeps until a socket is ready or `most` has passed, but reads no answers itself; a collect
    // must follow. With nothing in flight it returns at once, where curl_multi_poll would sleep
    // the full time.
    void wait(std::chrono::milliseconds most) override {
        if (!active_.empty()) curl_multi_poll(multi_, nullptr, 0, static_cast<int>(most.count()), nullptr);
    }

private:
    // Maps libcurl's many result codes to four failure codes and a message for people. The error
    // buffer usually has more detail than the general text for the code, but it can be empty, so
    // that text is the fallback.
    void describe_failure(CURLcode result, const Transfer& t, StatsReply& reply) const {
        const std::string detail = t.error[0] ? t.error : curl_easy_strerror(result);
        switch (result) {
        case CURLE_COULDNT_CONNECT:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            reply.failure_code = "cannot_connect";
            reply.failure = cat("cannot connect to ", where_, " (", detail, ")");
            break;
        case CURLE_OPERATION_TIMEDOUT: {
            curl_off_t connected = 0;
            // One timeout code covers both limits. A connect time of 0 is taken to mean that no
            // connection was made, which selects the message.
            curl_easy_getinfo(t.easy, CURLINFO_CONNECT_TIME_T, &connected);
            reply.failure_code = "timeout";
            reply.failure = connected > 0 ? cat("no answer from ", where_, " in time (", detail, ")")
                                          : cat("no connection to ", where_, " in time (", detail, ")");
            break;
        }
        case CURLE_WRITE_ERROR:
            if (t.too_long) {
                reply.failure_code = "bad_answer";
                reply.failure = cat("the answer from ", where_, " is longer than ", settings_.max_answer_bytes, " bytes");
                break;
            }
            [[fallthrough]];
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_BAD_CONTENT_ENCODING:
            reply.failure_code = "bad_answer";
            reply.failure = cat("the answer from ", where_, " is not HTTP the client can read (", detail, ")");
            break;
        default:
            reply.failure_code = "network";
            reply.failure = cat("the request to ", where_, " failed (", detail, ")");
            break;
        }
    }

    // Clears what one request owned but leaves the easy handle alone, so the Transfer can be used
    // again. Nulling the list pointer keeps a second call from freeing it twice.
    void release(Transfer& t) {
        curl_slist_free_all(t.headers);
        t.headers = nullptr;
        t.body.clear();
        t.answer.clear();
    }

    HttpStatsSettings settings_;
    std::string base_;   // the URL without a trailing slash
    std::string where_;  // scheme://host:port for messages
    bool loopback_;
    CURLM* multi_ = nullptr;
    std::vector<std::unique_ptr<Transfer>> active_;
    std::vector<std::unique_ptr<Transfer>> spare_;  // easy handles kept for the next requests
};

}  // namespace

// `problem` is worded to follow the quoted address in a sentence, as make_http_stats_transport
// builds it, and is written only on failure.
bool valid_stats_url(const std::string& url, std::string& problem) {
    std::string scheme, host_port, path;
    if (!split_url(url, scheme, host_port, path) || (scheme != "http" && scheme != "https")) {
        problem = "must be an http:// or https:// address, like http://stats.example.org:8080";
        return false;
    }
    if (host_port.empty() || host_port[0] == ':') {
        problem = "names no host";
        return false;
    }
    for (const char c : url) {
        // The cast matters where char is signed: a byte such as 0xC3 would be negative and count
        // as a control character. Bytes from 0x80 up pass.
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) {
            problem = "must not hold spaces or control characters";
            return false;
        }
    }
    // Request paths are appended to the end of this address, so after a '?' or '#' they would
    // become part of the query or fragment.
    if (url.find_first_of("?#") != std::string::npos) {
        problem = "must not hold a query or a fragment (the game adds the paths of its requests)";
        return false;
    }
    return true;
}

// Returns null with `error` set when the address is refused; otherwise `error` is left as it was.
std::unique_ptr<StatsTransport> make_http_stats_transport(const HttpStatsSettings& settings, std::string& error) {
    std::string problem;
    if (!valid_stats_url(settings.url, problem)) {
        error = cat("the statistics service's address '", settings.url, "' ", problem);
        return nullptr;
    }
    std::string scheme, host_port, path;
    split_url(settings.url, scheme, host_port, path);
    std::string base = settings.url;
    while (!base.empty() && base.back() == '/') base.pop_back();
    // The messages' address is put together from the split parts, so it leaves out any user name
    // and password.
    return std::make_unique<HttpStatsTransport>(settings, std::move(base), scheme + "://" + host_port,
                                                is_loopback(host_port));
}

}  // namespace rt
