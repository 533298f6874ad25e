// What the service keeps: players, sessions, statistics with their leaderboards, and the address
// ranges of locations. One implementation over the shared queries (queries.h); the database behind
// it is SQLite or PostgreSQL (sql.h). Thread-safe; holds no state beyond the database.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "stats/locations/location_csv.h"
#include "stats/storage/sql.h"

namespace stats {

struct Statistic {
    std::string name;
    int32_t value = 0;
    int64_t version = 0;  // how many times the value has changed; 1 once it is created
};

struct StatisticUpdate {
    std::string name;
    int32_t value = 0;
};

/// One row of a leaderboard.
struct BoardEntry {
    int64_t player_id = 0;
    int32_t value = 0;
    int64_t rank = 0;  // 1 + the players with a greater value: equal values share a rank
    Location location;
    bool has_location = false;
};

/// A valid session: whose it is and until when.
struct Session {
    int64_t player_id = 0;
    std::string title;
    int64_t expires_at_ms = 0;  // Unix time in milliseconds
};

struct LoginRequest {
    std::string title;
    std::string custom_id;
    bool create_account = false;
    std::string ticket_hash;  // of the session to open
    int64_t expires_at_ms = 0;
    std::optional<Location> location;  // where the client is; nothing when unknown
    int64_t now_ms = 0;
};

struct LoginOutcome {
    bool found = false;  // false: no such player and create_account was false
    int64_t player_id = 0;
    bool created = false;
};

/// The storage every server thread shares.
class Storage {
public:
    /// Over `database`, whose schema is created when missing. Throws SqlError.
    explicit Storage(std::unique_ptr<Database> database);

    /// Opens the database at `address`: a postgresql:// URI, else the path of a SQLite file.
    /// `connections`: the most connections to PostgreSQL at once. Throws SqlError.
    static std::unique_ptr<Storage> open(const std::string& address, int connections, bool sqlite_sync_full = false);

    /// Finds the title's player by custom ID, creates one when asked, sets its location and opens
    /// the session. `done` gets the outcome, or an error (SqlError) when nothing was stored.
    void login(const LoginRequest& request,
               std::function<void(const LoginOutcome&, std::exception_ptr error)> done);

    /// The session whose ticket hashes to `ticket_hash`, expired or not. Throws SqlError.
    std::optional<Session> find_session(const std::string& ticket_hash);

    /// Deletes up to 1,000 sessions that expired before `now_ms`; `done` gets how many.
    void delete_expired_sessions(int64_t now_ms, std::function<void(int64_t deleted, std::exception_ptr)> done);

    /// Every statistic the player has. Throws SqlError.
    std::vector<Statistic> read_statistics(int64_t player_id);

    /// Sets the player's statistics to the values of `updates` (names distinct) in one transaction
    /// and keeps the rank counts exact. `done` gets the statistics as stored afterwards.
    void update_statistics(const std::string& title, int64_t player_id, std::vector<StatisticUpdate> updates,
                           int64_t now_ms, std::function<void(std::vector<Statistic>, std::exception_ptr)> done);

    /// `count` entries of the title's board of `statistic` from the 0-based position `start`,
    /// highest value first. Throws SqlError.
    std::vector<BoardEntry> board(const std::string& title, const std::string& statistic, int64_t start, int count);

    /// Up to `count` entries around the player: as many above as below where the board allows, the
    /// player in the middle. A player without the statistic stands as a value of 0. Throws SqlError.
    std::vector<BoardEntry> board_around(const std::string& title, const std::string& statistic, int64_t player_id,
                                         int count);

    /// The location of the range that holds `address`, if any. Throws SqlError.
    std::optional<Location> find_location(const Address& address);

    /// Replaces every address range with `ranges` (sorted, not overlapping) in one transaction:
    /// all or none. Blocks until done. Throws SqlError.
    void replace_locations(std::span<const LocationRange> ranges);

    /// How many address ranges there are. Throws SqlError.
    int64_t location_count();

    std::string_view kind() const { return database_->kind(); }

    /// Entries of the top of each board kept in memory, when the database has no other writer.
    static constexpr int cached_entries = 100;

private:
    /// Players with a value above `value`, from the rank counts.
    int64_t players_above(SqlConnection& db, const std::string& title, const std::string& statistic, int64_t value);
    std::vector<BoardEntry> read_board(const std::string& title, const std::string& statistic, int64_t start, int count);

    // The top of each board as last read, for a database this object alone writes. A write that may
    // change a top (a value at or above its lowest entry, or a new location) bumps its generation
    // before the write is acknowledged; a read stores what it found only if no such write came
    // while it read.
    struct CachedBoard {
        uint64_t generation = 0;
        bool valid = false;
        std::vector<BoardEntry> top;  // up to cached_entries, from position 0
    };
    using BoardKey = std::pair<std::string, std::string>;  // title, statistic
    /// A write changed (title, statistic) from `old_value` (nothing: it was new) to `new_value`.
    void invalidate_board(const BoardKey& key, std::optional<int32_t> old_value, int32_t new_value);
    void invalidate_title(const std::string& title);

    std::unique_ptr<Database> database_;
    const bool cache_boards_;
    std::mutex boards_mutex_;
    std::map<BoardKey, CachedBoard> boards_;
};

}  // namespace stats
