// The schema and every query of the service, the same text for SQLite and PostgreSQL. Values are
// only ever bound ($1, $2, ...), never spliced into the text.
//
// Ranks: players with equal values share a rank (1 + the players with a greater value); the order
// among them is by player identifier. rank_counts keeps, per title and statistic, how many players
// hold each value (tier 0, band = the value) and each block of 256 values (tier 1, band = value >> 8),
// changed in the same transaction as the statistic. The players above a value are then a sum over
// at most the occupied blocks above it and 256 single values, however many players there are.
#pragma once

#include <string>

#include "stats/storage/sql.h"

namespace stats::queries {

// %WITHOUT_ROWID% stands where SQLite keeps a table in its primary key's order alone (WITHOUT ROWID,
// one tree less to write); PostgreSQL has no such option and the backend drops it.
inline constexpr const char* schema = R"sql(
CREATE TABLE IF NOT EXISTS players (
    id BIGINT PRIMARY KEY,
    title TEXT NOT NULL,
    custom_id TEXT NOT NULL,
    city TEXT,
    country TEXT,
    created_at BIGINT NOT NULL,
    UNIQUE (title, custom_id)
);
CREATE TABLE IF NOT EXISTS sessions (
    ticket_hash TEXT PRIMARY KEY,
    player_id BIGINT NOT NULL,
    expires_at BIGINT NOT NULL
) %WITHOUT_ROWID%;
CREATE INDEX IF NOT EXISTS sessions_by_expiry ON sessions (expires_at);
CREATE TABLE IF NOT EXISTS statistics (
    player_id BIGINT NOT NULL,
    name TEXT NOT NULL,
    title TEXT NOT NULL,
    value INTEGER NOT NULL,
    version BIGINT NOT NULL,
    updated_at BIGINT NOT NULL,
    PRIMARY KEY (player_id, name)
) %WITHOUT_ROWID%;
CREATE INDEX IF NOT EXISTS statistics_board ON statistics (title, name, value DESC, player_id);
CREATE TABLE IF NOT EXISTS rank_counts (
    title TEXT NOT NULL,
    name TEXT NOT NULL,
    tier INTEGER NOT NULL,
    band BIGINT NOT NULL,
    players BIGINT NOT NULL,
    PRIMARY KEY (title, name, tier, band)
) %WITHOUT_ROWID%;
CREATE TABLE IF NOT EXISTS locations (
    first_high BIGINT NOT NULL,
    first_low BIGINT NOT NULL,
    last_high BIGINT NOT NULL,
    last_low BIGINT NOT NULL,
    city TEXT NOT NULL,
    country TEXT NOT NULL,
    PRIMARY KEY (first_high, first_low)
) %WITHOUT_ROWID%;
)sql";

/// The schema with the placeholder written out as the backend needs it.
inline std::string schema_with(const std::string& without_rowid) {
    std::string text = schema;
    const std::string placeholder = "%WITHOUT_ROWID%";
    for (size_t at; (at = text.find(placeholder)) != std::string::npos;) text.replace(at, placeholder.size(), without_rowid);
    return text;
}

// Players and sessions.
inline constexpr SqlQuery find_player{"find_player",
                                      "SELECT id, city, country FROM players WHERE title = $1 AND custom_id = $2"};
inline constexpr SqlQuery insert_player{
    "insert_player",
    "INSERT INTO players (id, title, custom_id, city, country, created_at) VALUES ($1, $2, $3, $4, $5, $6)"};
inline constexpr SqlQuery set_player_location{"set_player_location",
                                              "UPDATE players SET city = $2, country = $3 WHERE id = $1"};
inline constexpr SqlQuery insert_session{
    "insert_session", "INSERT INTO sessions (ticket_hash, player_id, expires_at) VALUES ($1, $2, $3)"};
inline constexpr SqlQuery find_session{
    "find_session",
    "SELECT s.player_id, s.expires_at, p.title FROM sessions s JOIN players p ON p.id = s.player_id "
    "WHERE s.ticket_hash = $1"};
inline constexpr SqlQuery delete_expired_sessions{
    "delete_expired_sessions",
    "DELETE FROM sessions WHERE ticket_hash IN "
    "(SELECT ticket_hash FROM sessions WHERE expires_at <= $1 LIMIT 1000)"};

// Statistics.
inline constexpr SqlQuery read_statistics{"read_statistics",
                                          "SELECT name, value, version FROM statistics WHERE player_id = $1"};
inline constexpr SqlQuery lock_statistic{
    "lock_statistic", "SELECT value, version FROM statistics WHERE player_id = $1 AND name = $2", true};
inline constexpr SqlQuery insert_statistic{
    "insert_statistic",
    "INSERT INTO statistics (player_id, name, title, value, version, updated_at) VALUES ($1, $2, $3, $4, 1, $5)"};
inline constexpr SqlQuery set_statistic{
    "set_statistic",
    "UPDATE statistics SET value = $3, version = version + 1, updated_at = $4 WHERE player_id = $1 AND name = $2"};
inline constexpr SqlQuery add_rank_count{
    "add_rank_count",
    "INSERT INTO rank_counts (title, name, tier, band, players) VALUES ($1, $2, $3, $4, $5) "
    "ON CONFLICT (title, name, tier, band) DO UPDATE SET players = rank_counts.players + excluded.players"};

// Leaderboards. Each entry: player, value, city, country.
#define STATS_BOARD_ENTRY                                                                       \
    "SELECT s.player_id, s.value, p.city, p.country FROM statistics s JOIN players p ON p.id = s.player_id " \
    "WHERE s.title = $1 AND s.name = $2 "
inline constexpr SqlQuery board_page{"board_page",
                                     STATS_BOARD_ENTRY "ORDER BY s.value DESC, s.player_id LIMIT $3 OFFSET $4"};
inline constexpr SqlQuery board_same_value_before{
    "board_same_value_before",
    STATS_BOARD_ENTRY "AND s.value = $3 AND s.player_id < $4 ORDER BY s.player_id DESC LIMIT $5"};
inline constexpr SqlQuery board_higher_values{
    "board_higher_values", STATS_BOARD_ENTRY "AND s.value > $3 ORDER BY s.value, s.player_id DESC LIMIT $4"};
inline constexpr SqlQuery board_same_value_after{
    "board_same_value_after",
    STATS_BOARD_ENTRY "AND s.value = $3 AND s.player_id > $4 ORDER BY s.player_id LIMIT $5"};
inline constexpr SqlQuery board_lower_values{
    "board_lower_values", STATS_BOARD_ENTRY "AND s.value < $3 ORDER BY s.value DESC, s.player_id LIMIT $4"};
#undef STATS_BOARD_ENTRY
// The player's own value (NULL without the statistic) and location.
inline constexpr SqlQuery own_entry{
    "own_entry",
    "SELECT s.value, p.city, p.country FROM players p "
    "LEFT JOIN statistics s ON s.player_id = p.id AND s.name = $2 WHERE p.id = $1"};
// Players with a value above $5: the blocks above its block $3, and the values above it in its block.
inline constexpr SqlQuery players_above{
    "players_above",
    "SELECT (SELECT COALESCE(SUM(players), 0) FROM rank_counts "
    "WHERE title = $1 AND name = $2 AND tier = 1 AND band > $3) + "
    "(SELECT COALESCE(SUM(players), 0) FROM rank_counts "
    "WHERE title = $1 AND name = $2 AND tier = 0 AND band > $5 AND band < $4)"};

// Locations: ranges of 128-bit addresses as two 64-bit halves whose sign bit is flipped, so that the
// signed order of the columns is the order of the addresses.
inline constexpr SqlQuery find_location{
    "find_location",
    "SELECT last_high, last_low, city, country FROM locations WHERE (first_high, first_low) <= ($1, $2) "
    "ORDER BY first_high DESC, first_low DESC LIMIT 1"};
inline constexpr SqlQuery delete_locations{"delete_locations", "DELETE FROM locations"};
inline constexpr SqlQuery insert_location{
    "insert_location",
    "INSERT INTO locations (first_high, first_low, last_high, last_low, city, country) "
    "VALUES ($1, $2, $3, $4, $5, $6)"};
inline constexpr SqlQuery count_locations{"count_locations", "SELECT COUNT(*) FROM locations"};

}  // namespace stats::queries
