// What the service keeps: players, sessions, statistics with their leaderboards, and the address
// ranges of locations. One implementation over the shared queries (queries.h); the database behind
// it is SQLite or PostgreSQL (sql.h). Thread-safe; holds nothing beyond the database but the tops
// of the boards, which it can read again at any time (board_top).
#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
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

/// The first entries of a board, from position 0, as kept in memory. Never changes once made: a
/// change of the board makes a new one, so a holder may read it without a lock.
struct BoardTop {
    std::vector<BoardEntry> entries;  // highest value first, ranks set
    bool whole_board = false;         // the entries are every player of the board
    /// Whether it holds the entries from position `start` to `start + count`.
    bool covers(int64_t start, int count) const {
        return whole_board || start + count <= static_cast<int64_t>(entries.size());
    }
};

/// The storage every server thread shares.
class Storage {
public:
    /// Over `database`, whose schema is created when missing. Throws SqlError.
    explicit Storage(std::unique_ptr<Database> database);
    /// Answers the writes still queued first: their answers change the tops kept here.
    ~Storage();
    Storage(const Storage&) = delete;
    Storage& operator=(const Storage&) = delete;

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

    /// The top of the title's board of `statistic` as kept in memory, holding at least the first
    /// `cached_entries` (or every player of a smaller board); null when it cannot be had now (then
    /// `board` reads the database). Every change acknowledged by this object is in it. On a database
    /// that other server processes write too, their changes show within `shared_top_lifetime`, or
    /// `shared_top_limit` while the database answers slowly. Throws SqlError.
    std::shared_ptr<const BoardTop> board_top(const std::string& title, const std::string& statistic);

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

    /// Entries of the top of each board that are answered from memory.
    static constexpr int cached_entries = 100;
    /// How long a top read from a database that other processes write too is answered from memory.
    static constexpr std::chrono::milliseconds shared_top_lifetime{250};
    /// How long it still is while another request reads it again.
    static constexpr std::chrono::milliseconds shared_top_limit{1000};

private:
    using Clock = std::chrono::steady_clock;

    /// What a write changed of one player, for the tops in memory.
    struct PlayerChange {
        std::string title;
        int64_t player_id = 0;
        bool location_known = false;  // `location` and `has_location` are the player's
        Location location;
        bool has_location = false;
        bool moved = false;                                 // the location changed
        std::vector<std::pair<std::string, int32_t>> values;  // statistics set to new values
    };
    // A board's top in memory. Each acknowledged write of this object changes it in place before its
    // answer goes out, in the order the writes of one player committed. A read of the database for
    // it (the first, or one past the lifetime) sees the writes committed before it; the writes
    // applied while it ran are applied again to what it read, which changes nothing for those it saw.
    struct TopChange {
        int64_t player_id = 0;
        std::optional<int32_t> value;  // nothing: only the location changed
        bool location_known = false;
        Location location;
        bool has_location = false;
    };
    struct CachedBoard {
        std::shared_ptr<const BoardTop> top;  // null: none yet, or it could not follow a change
        Clock::time_point read_at;            // when the database was read for it
        bool reading = false;                 // a request reads it from the database now
        std::vector<TopChange> missed;        // changes applied while it reads
    };
    struct KeyLess {
        using is_transparent = void;
        template <class A, class B>
        bool operator()(const A& a, const B& b) const {
            // As views, so that a key of strings and one of views compare alike.
            const std::string_view a1 = a.first, a2 = a.second, b1 = b.first, b2 = b.second;
            return std::tie(a1, a2) < std::tie(b1, b2);
        }
    };
    using BoardKey = std::pair<std::string, std::string>;  // title, statistic

    /// Players with a value above `value`, from the rank counts.
    int64_t players_above(SqlConnection& db, const std::string& title, const std::string& statistic, int64_t value);
    std::vector<BoardEntry> read_board(const std::string& title, const std::string& statistic, int64_t start, int count);
    /// Follows an acknowledged change in the tops in memory.
    void apply(const PlayerChange& change);
    /// Applies one change of a player to `top`. Answers false when the top can no longer say who is
    /// in it: a player entered whose location is unknown, or too few entries are left.
    static bool change_top(BoardTop& top, const TopChange& change);

    std::unique_ptr<Database> database_;
    const bool sole_writer_;
    std::mutex boards_mutex_;
    std::map<BoardKey, CachedBoard, KeyLess> boards_;
};

}  // namespace stats
