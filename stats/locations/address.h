// Network addresses as 128-bit numbers: an IPv4 address is its IPv4-mapped IPv6 address
// (::ffff:a.b.c.d), so one ordered table of ranges holds both families.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace stats {

struct Address {
    uint64_t high = 0;
    uint64_t low = 0;
    auto operator<=>(const Address&) const = default;
};

/// The address written as IPv4 dotted decimal or IPv6 text; nothing when it is neither.
std::optional<Address> parse_address(std::string_view text);

/// The address written back as text (dotted decimal for IPv4-mapped addresses).
std::string format_address(const Address& address);

/// Whether the address is an IPv4 address (IPv4-mapped).
bool is_ipv4(const Address& address);

/// Loopback, private (10/8, 172.16/12, 192.168/16, fc00::/7) and link-local (169.254/16, fe80::/10)
/// addresses: those that no public address range covers.
bool is_local(const Address& address);

}  // namespace stats
