/*
 * Converts between address text and a 128-bit number held as two 64-bit halves, most significant
 * byte first, so that comparing numbers orders addresses. parse_address folds both families into
 * that one form. is_ipv4 recognises the mapped prefix, and format_address and is_local ask it
 * first to choose between the 32-bit and the 128-bit path.
 */
#include "stats/locations/address.h"

#include <arpa/inet.h>

#include <array>

namespace stats {
namespace {

constexpr uint64_t ipv4_mapped_high = 0;
constexpr uint64_t ipv4_mapped_prefix = 0x0000ffff00000000ull;

Address from_bytes(const std::array<unsigned char, 16>& bytes) {
    Address address;
    for (int i = 0; i < 8; ++i) address.high = address.high << 8 | bytes[static_cast<size_t>(i)];
    for (int i = 8; i < 16; ++i) address.low = address.low << 8 | bytes[static_cast<size_t>(i)];
    return address;
}

uint32_t ipv4_of(const Address& address) { return static_cast<uint32_t>(address.low); }

}  // namespace

std::optional<Address> parse_address(std::string_view text) {
    if (text.empty() || text.size() > 45) return std::nullopt;
    // inet_pton reads up to a zero byte, which a string_view need not have, hence the copy.
    const std::string zero_ended(text);
    std::array<unsigned char, 16> bytes{};
    if (inet_pton(AF_INET, zero_ended.c_str(), bytes.data()) == 1) {
        const uint32_t v4 = uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
        return Address{ipv4_mapped_high, ipv4_mapped_prefix | v4};
    }
    if (inet_pton(AF_INET6, zero_ended.c_str(), bytes.data()) == 1) return from_bytes(bytes);
    return std::nullopt;
}

bool is_ipv4(const Address& address) {
    return address.high == ipv4_mapped_high && (address.low & 0xffffffff00000000ull) == ipv4_mapped_prefix;
}

std::string format_address(const Address& address) {
    char text[INET6_ADDRSTRLEN] = {};
    if (is_ipv4(address)) {
        const uint32_t v4 = ipv4_of(address);
        const unsigned char bytes[4] = {static_cast<unsigned char>(v4 >> 24), static_cast<unsigned char>(v4 >> 16),
                                        static_cast<unsigned char>(v4 >> 8), static_cast<unsigned char>(v4)};
        inet_ntop(AF_INET, bytes, text, sizeof text);
    } else {
        unsigned char bytes[16];
        for (int i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(address.high >> (56 - 8 * i));
        for (int i = 0; i < 8; ++i) bytes[8 + i] = static_cast<unsigned char>(address.low >> (56 - 8 * i));
        inet_ntop(AF_INET6, bytes, text, sizeof text);
    }
    return text;
}

bool is_local(const Address& address) {
    if (is_ipv4(address)) {
        const uint32_t v4 = ipv4_of(address);
        return (v4 >> 24) == 127 || (v4 >> 24) == 10 || (v4 >> 20) == (172u << 4 | 1) || (v4 >> 16) == (192u << 8 | 168) ||
               (v4 >> 16) == (169u << 8 | 254);
    }
    const bool loopback = address.high == 0 && address.low == 1;
    // The top 7 bits decide, so fc00 and fd00 both give 0x7e.
    const bool unique_local = (address.high >> 57) == (0xfc00ull >> 9);
    const bool link_local = (address.high >> 54) == (0xfe80ull >> 6);
    return loopback || unique_local || link_local;
}

}  // namespace stats
