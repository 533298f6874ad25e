// Session tickets and player identifiers: random from the system's cryptographic generator. A
// ticket is shown once, to the client that logged in; the service keeps only its hash.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace stats {

/// Fills `size` bytes from the kernel's cryptographic generator (getrandom). Never fails: without
/// a generator the service cannot run safely, so that aborts with a message.
void random_bytes(void* out, size_t size);

/// A new session ticket: 256 random bits, written as 43 characters of unpadded base64url.
std::string new_ticket();

/// Whether `text` has the shape of a ticket (43 base64url characters), before any lookup.
bool looks_like_ticket(std::string_view text);

/// The stored form of a ticket: its SHA-256, 64 lower-case hex digits.
std::string ticket_hash(std::string_view ticket);

/// A new player identifier: 63 random bits, never 0.
int64_t random_player_id();

/// A player identifier as clients see it: 16 upper-case hex digits.
std::string format_player_id(int64_t id);

/// Reads a player identifier written by format_player_id (either case); nothing when it is not one.
std::optional<int64_t> parse_player_id(std::string_view text);

}  // namespace stats
