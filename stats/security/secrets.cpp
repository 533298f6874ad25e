/*
 * Draws random bytes from the kernel and turns them into session tickets and player identifiers,
 * with the checks and conversions for their text forms. Both generators go through random_bytes,
 * which either fills the whole buffer or ends the process, so they have no error to report. The
 * functions share no mutable state.
 */
#include "stats/security/secrets.h"

#include <openssl/evp.h>
#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace stats {
namespace {

constexpr char base64url[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
constexpr size_t ticket_bytes = 32;
constexpr size_t ticket_chars = 43;  // 256 bits at 6 bits a character

}  // namespace

void random_bytes(void* out, size_t size) {
    auto* bytes = static_cast<unsigned char*>(out);
    while (size > 0) {
        // One call may deliver fewer bytes than asked or be interrupted by a signal, so the loop
        // goes on from where the last call stopped.
        const ssize_t got = getrandom(bytes, size, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            std::fputs("riffball-stats: the system's random generator (getrandom) failed; cannot make tickets\n", stderr);
            std::abort();
        }
        bytes += got;
        size -= static_cast<size_t>(got);
    }
}

std::string new_ticket() {
    unsigned char bytes[ticket_bytes + 1] = {};  // one spare zero byte rounds the last group of bits
    random_bytes(bytes, ticket_bytes);
    std::string ticket;
    ticket.reserve(ticket_chars);
    for (size_t bit = 0; bit < ticket_bytes * 8; bit += 6) {
        const size_t byte = bit / 8, shift = bit % 8;
        const unsigned pair = static_cast<unsigned>(bytes[byte]) << 8 | bytes[byte + 1];
        // The 16-bit window lets a character straddle two bytes: at bit 6, shift is 6 and pair >>
        // 4 leaves the last two bits of byte 0 and the first four of byte 1. The last character,
        // at bit 252, takes four bits of byte 31 and two zeros from the spare byte.
        ticket += base64url[(pair >> (10 - shift)) & 0x3f];
    }
    return ticket;
}

bool looks_like_ticket(std::string_view text) {
    if (text.size() != ticket_chars) return false;
    for (char c : text) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!ok) return false;
    }
    return true;
}

std::string ticket_hash(std::string_view ticket) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(ticket.data(), ticket.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
        std::fputs("riffball-stats: SHA-256 is not available from OpenSSL\n", stderr);
        std::abort();
    }
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 0xf];
    }
    return out;
}

int64_t random_player_id() {
    for (;;) {
        uint64_t bits = 0;
        random_bytes(&bits, sizeof bits);
        // Dropping one bit keeps the sign bit clear, so the identifier is positive and
        // parse_player_id accepts it.
        const auto id = static_cast<int64_t>(bits >> 1);
        if (id != 0) return id;
    }
}

std::string format_player_id(int64_t id) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string text(16, '0');
    auto bits = static_cast<uint64_t>(id);
    // Fills from the right, so leading zeros stay: 255 gives 00000000000000FF.
    for (int i = 15; i >= 0; --i, bits >>= 4) text[static_cast<size_t>(i)] = hex[bits & 0xf];
    return text;
}

std::optional<int64_t> parse_player_id(std::string_view text) {
    if (text.size() != 16) return std::nullopt;
    uint64_t value = 0;
    for (char c : text) {
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else return std::nullopt;
        value = value << 4 | static_cast<uint64_t>(digit);
    }
    // Sixteen digits can hold 64 bits; values random_player_id cannot produce, 0 and those that
    // would turn negative, are refused.
    if (value == 0 || value > 0x7fffffffffffffffull) return std::nullopt;
    return static_cast<int64_t>(value);
}

}  // namespace stats
