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

// Statistics. A write of a player's statistics first takes the player's row, so that the writes of
// one player follow each other whichever server process makes them, and reads what it changes: every
// statistic the player has (the name NULL when it has none) and the location, for a player who
// enters the top of a board kept in memory. The statements after it need none of its answer, so
// they may travel together with it.
inline constexpr SqlQuery read_statistics{"read_statistics",
                                          "SELECT name, value, version FROM statistics WHERE player_id = $1"};
inline constexpr SqlQuery lock_player{
    "lock_player",
    "SELECT p.city, p.country, s.name, s.value, s.version FROM players p "
    "LEFT JOIN statistics s ON s.player_id = p.id WHERE p.id = $1",
    " FOR UPDATE OF p"};
// The rank counts of statistic $2 of title $1 as player $3 takes the value $4, before the statistic
// changes: one player less for the value it has and its block (of 2^$5 values), one more for $4 and
// its block, nothing for a value it keeps. In the order of tier and band, the one order every writer
// takes count rows in, so a player moving 3 to 4 and another 4 to 3 never wait for each other in a
// circle.
inline constexpr SqlQuery add_rank_counts{
    "add_rank_counts",
    "INSERT INTO rank_counts (title, name, tier, band, players) "
    "SELECT $1, $2, tier, band, SUM(change) FROM ("
    "SELECT 0 AS tier, CAST(value AS BIGINT) AS band, -1 AS change FROM statistics "
    "WHERE player_id = $3 AND name = $2 AND value <> $4 "
    "UNION ALL SELECT 1, CAST(value AS BIGINT) >> $5, -1 FROM statistics "
    "WHERE player_id = $3 AND name = $2 AND value <> $4 "
    "UNION ALL SELECT 0, CAST($4 AS BIGINT), 1 "
    "WHERE NOT EXISTS (SELECT 1 FROM statistics WHERE player_id = $3 AND name = $2 AND value = $4) "
    "UNION ALL SELECT 1, CAST($4 AS BIGINT) >> $5, 1 "
    "WHERE NOT EXISTS (SELECT 1 FROM statistics WHERE player_id = $3 AND name = $2 AND value = $4)"
    ") AS changes WHERE true GROUP BY tier, band HAVING SUM(change) <> 0 ORDER BY tier, band "
    "ON CONFLICT (title, name, tier, band) DO UPDATE SET players = rank_counts.players + excluded.players"};
// Then the statistic itself: created with version 1, or changed with its version counted up; the
// same value again changes nothing.
inline constexpr SqlQuery set_statistic{
    "set_statistic",
    "INSERT INTO statistics (player_id, name, title, value, version, updated_at) VALUES ($1, $2, $3, $4, 1, $5) "
    "ON CONFLICT (player_id, name) DO UPDATE SET value = excluded.value, version = statistics.version + 1, "
    "updated_at = excluded.updated_at WHERE statistics.value <> excluded.value"};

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
// The same with the players above the value (0 without the statistic) on the board of title $3,
// summed as players_above does with blocks of 2^$4 values, in one round trip.
inline constexpr SqlQuery own_entry_and_players_above{
    "own_entry_and_players_above",
    "SELECT s.value, p.city, p.country, "
    "(SELECT COALESCE(SUM(c.players), 0) FROM rank_counts c WHERE c.title = $3 AND c.name = $2 AND c.tier = 1 "
    "AND c.band > (CAST(COALESCE(s.value, 0) AS BIGINT) >> $4)) + "
    "(SELECT COALESCE(SUM(c.players), 0) FROM rank_counts c WHERE c.title = $3 AND c.name = $2 AND c.tier = 0 "
    "AND c.band > COALESCE(s.value, 0) AND c.band < (((CAST(COALESCE(s.value, 0) AS BIGINT) >> $4) + 1) << $4)) "
    "FROM players p LEFT JOIN statistics s ON s.player_id = p.id AND s.name = $2 WHERE p.id = $1"};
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
