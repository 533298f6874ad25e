/*
 * Keeps players, sessions, statistics, leaderboards and address locations in a Database, and
 * answers the top of a leaderboard from memory where it can. Reads run on the calling thread;
 * logins, statistic updates and session clean-up return early and report through a callback, after
 * apply has brought the cached boards up to date. board_top publishes a top as a snapshot that is
 * never modified: apply swaps in a changed copy, or drops the top when change_top cannot keep it
 * right. boards_mutex_ guards the cached boards but is not held while the database is read, so
 * changes that arrive meanwhile are noted and replayed.
 */
#include "stats/storage/storage.h"

#include <algorithm>
#include <future>
#include <map>
#include <tuple>

#include "stats/security/secrets.h"
#include "stats/storage/queries.h"

namespace stats {
namespace {

// Rank counts are grouped in blocks of this many bits. The queries that add to the counts and
// those that read them must agree on it, and counts stored under one width do not fit another.
constexpr int block_shift = 8;
constexpr int64_t values_per_block = int64_t{1} << block_shift;
// Entries of a board's top kept in memory beyond the ones answered, so that players who fall out of
// the top seldom leave it short (and in need of a read of the database).
constexpr size_t kept_entries = 160;

int64_t block_of(int64_t value) { return value >> block_shift; }  // arithmetic: rounds down for negatives

// The halves of an address as stored: the sign bit flipped, so signed order is address order.
int64_t stored_half(uint64_t half) { return static_cast<int64_t>(half ^ 0x8000000000000000ull); }
// Undoes stored_half, as flipping the same bit twice restores it: the half 0 is stored as the
// smallest int64_t and comes back as 0.
uint64_t address_half(int64_t stored) { return static_cast<uint64_t>(stored) ^ 0x8000000000000000ull; }

// An absent text is bound as NULL, not as an empty string. The view is passed on without a copy,
// so the string behind it must outlive the statement's binding.
SqlValue optional_text(const std::optional<std::string_view>& text) {
    return text ? SqlValue(*text) : SqlValue(std::monostate{});
}

// Expects the columns player, value, city, country, in that order, from every board query. The
// rank is left to the caller, since a row alone does not tell it.
BoardEntry read_entry(const SqlRow& row) {
    BoardEntry entry;
    entry.player_id = row.integer(0);
    entry.value = static_cast<int32_t>(row.integer(1));
    // One known half is enough to count as a location; the other then reads as empty text.
    entry.has_location = !row.is_null(2) || !row.is_null(3);
    entry.location.city = row.text(2);
    entry.location.country = row.text(3);
    return entry;
}

// Whether `entry` stands above a player `player_id` with `value` on the board.
bool ahead(const BoardEntry& entry, int64_t player_id, int64_t value) {
    // The board's one order: higher values first, and among equal values the lower player id. With
    // 50 each, player 7 stands above player 9.
    return entry.value != value ? entry.value > value : entry.player_id < player_id;
}

// Equal values share the rank of the first of them, and the next lower value skips the places they
// took. With start 0, the values 50, 40, 40, 30 get the ranks 1, 2, 2, 4.
void set_ranks(std::vector<BoardEntry>& entries, int64_t start) {
    for (size_t i = 0; i < entries.size(); ++i) {
        entries[i].rank = i > 0 && entries[i].value == entries[i - 1].value ? entries[i - 1].rank
                                                                            : start + static_cast<int64_t>(i) + 1;
    }
}

}  // namespace

// sole_writer_ asks database_, not the parameter, which has been moved from by then; so database_
// has to be declared before sole_writer_.
Storage::Storage(std::unique_ptr<Database> database)
    : database_(std::move(database)), sole_writer_(database_->sole_writer()) {
    // Waits for the schema and throws when it cannot be made, so a Storage that exists has its
    // tables.
    database_->create_schema();
}

// The database goes first, while the cached boards and their mutex still exist: closing it may
// still finish queued writes, whose callbacks call apply on this object.
Storage::~Storage() { database_.reset(); }

std::unique_ptr<Storage> Storage::open(const std::string& address, int connections, bool sqlite_sync_full) {
    // Searching backwards from position 0 can match only at the start, so this tests the prefix.
    // `connections` matters only here, `sqlite_sync_full` only for a file.
    if (address.rfind("postgresql://", 0) == 0 || address.rfind("postgres://", 0) == 0)
        return std::make_unique<Storage>(open_postgres_database(address, connections));
    return std::make_unique<Storage>(open_sqlite_database(address, sqlite_sync_full));
}

// Finds or creates the player, brings the stored location in line with the request and adds a
// session, all in one transaction. `done` must look at `error` first: after a failure the outcome
// may still hold what a rolled-back attempt put there.
void Storage::login(const LoginRequest& request,
                    std::function<void(const LoginOutcome&, std::exception_ptr error)> done) {
    // Shared by the job and its callback, which both run after this method may have returned.
    auto outcome = std::make_shared<LoginOutcome>();
    auto change = std::make_shared<PlayerChange>();
    // The player is not known before the write finds it: a login is ordered with no other write.
    database_->write(
        0,
        [request, outcome, change](SqlConnection& db) {
            *outcome = {};
            *change = {};
            std::optional<int64_t> id;
            std::optional<Location> stored;
            // Run and not queued, because everything after it depends on whether the player was
            // found.
            db.run(queries::find_player, {request.title, request.custom_id}, [&](const SqlRow& row) {
                id = row.integer(0);
                if (!row.is_null(1) || !row.is_null(2)) stored = Location{std::string(row.text(1)), std::string(row.text(2))};
            });
            // These views point into the job's own copy of `request`, which lives as long as the
            // job does.
            const std::optional<std::string_view> city =
                request.location ? std::optional<std::string_view>(request.location->city) : std::nullopt;
            const std::optional<std::string_view> country =
                request.location ? std::optional<std::string_view>(request.location->country) : std::nullopt;
            if (!id) {
                // An unknown player without leave to create one is no error: the empty transaction
                // commits and `done` sees `found` false.
                if (!request.create_account) return;
                // A clash with another player's random identifier is a conflict: the write runs
                // again with a new one.
                id = random_player_id();
                db.queue(queries::insert_player, {*id, request.title, request.custom_id, optional_text(city),
                                                  optional_text(country), request.now_ms});
                outcome->created = true;
            } else if (stored != request.location) {
                // Reached only for a known player whose location differs. A request without a
                // location counts as different from a stored one and clears it to NULL.
                db.queue(queries::set_player_location, {*id, optional_text(city), optional_text(country)});
                *change = {.title = request.title, .player_id = *id, .location_known = true,
                           .location = request.location.value_or(Location{}), .has_location = request.location.has_value(),
                           .moved = true, .values = {}};
            }
            db.queue(queries::insert_session, {request.ticket_hash, *id, request.expires_at_ms});
            outcome->found = true;
            outcome->player_id = *id;
        },
        [this, outcome, change, done = std::move(done)](std::exception_ptr error) {
            // The cached boards follow before the caller hears of success, so a board asked for
            // afterwards does not show the old location. A failed write leaves them alone.
            if (!error && change->moved) apply(*change);
            done(*outcome, error);
        });
}

std::optional<Session> Storage::find_session(const std::string& ticket_hash) {
    std::optional<Session> session;
    database_->read([&](SqlConnection& db) {
        db.run(queries::find_session, {ticket_hash}, [&](const SqlRow& row) {
            // The columns are taken by position (0, 2, 1), so this line and the select list of
            // find_session must change together.
            session = Session{row.integer(0), std::string(row.text(2)), row.integer(1)};
        });
    });
    return session;
}

void Storage::delete_expired_sessions(int64_t now_ms, std::function<void(int64_t, std::exception_ptr)> done) {
    // Assigned anew by each attempt, so a write that runs twice does not count its deletions
    // twice.
    auto deleted = std::make_shared<int64_t>(0);
    database_->write(
        0, [now_ms, deleted](SqlConnection& db) { *deleted = db.change(queries::delete_expired_sessions, {now_ms}); },
        [deleted, done = std::move(done)](std::exception_ptr error) { done(*deleted, error); });
}

std::vector<Statistic> Storage::read_statistics(int64_t player_id) {
    std::vector<Statistic> statistics;
    database_->read([&](SqlConnection& db) {
        db.run(queries::read_statistics, {player_id}, [&](const SqlRow& row) {
            statistics.push_back({std::string(row.text(0)), static_cast<int32_t>(row.integer(1)), row.integer(2)});
        });
    });
    return statistics;
}

// Writes the new values and works out the stored versions from the rows seen before the write,
// instead of reading them back. The answer follows the sorted order of names, not the order asked
// for, and is empty on an error.
void Storage::update_statistics(const std::string& title, int64_t player_id, std::vector<StatisticUpdate> updates,
                                int64_t now_ms, std::function<void(std::vector<Statistic>, std::exception_ptr)> done) {
    // One order for the count rows every writer takes, so two writers never wait for each other in a circle.
    std::sort(updates.begin(), updates.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    // What the write finds, filled in by the time it is acknowledged (the statements may all go out
    // before any answer comes back).
    struct Found {
        bool player = false;
        Location location;
        bool has_location = false;
        std::vector<Statistic> had;  // the statistics before the write
    };
    auto found = std::make_shared<Found>();
    database_->write(
        player_id,
        [title, player_id, updates, now_ms, found](SqlConnection& db) {
            *found = {};
            // Queued ahead of the updates, so its rows show the statistics as they were before
            // them. Each row repeats the player's location beside one statistic.
            db.queue(queries::lock_player, {player_id}, [found](const SqlRow& row) {
                found->player = true;
                found->has_location = !row.is_null(0) || !row.is_null(1);
                found->location = {std::string(row.text(0)), std::string(row.text(1))};
                // A player without statistics still gives a row, with NULL here; it proves that
                // the player exists but adds nothing to `had`.
                if (!row.is_null(2))
                    found->had.push_back({std::string(row.text(2)), static_cast<int32_t>(row.integer(3)), row.integer(4)});
            });
            for (const StatisticUpdate& update : updates) {
                const int64_t value = update.value;
                db.queue(queries::add_rank_counts, {title, update.name, player_id, value, int64_t{block_shift}});
                db.queue(queries::set_statistic, {player_id, update.name, title, value, now_ms});
            }
        },
        [this, title, player_id, updates, found, done = std::move(done)](std::exception_ptr error) {
            std::vector<Statistic> stored;
            PlayerChange change{.title = title, .player_id = player_id, .location_known = found->player,
                                .location = found->location, .has_location = found->has_location, .moved = false,
                                .values = {}};
            if (!error) {
                for (const StatisticUpdate& update : updates) {
                    const auto old = std::find_if(found->had.begin(), found->had.end(),
                                                  [&](const Statistic& s) { return s.name == update.name; });
                    // An unchanged value keeps its version and touches no cached board. With 10
                    // stored at version 4, an update to 10 answers version 4 and an update to 12
                    // answers version 5.
                    if (old != found->had.end() && old->value == update.value) {
                        stored.push_back(*old);
                        continue;
                    }
                    // A statistic the player did not have starts at version 1.
                    stored.push_back({update.name, update.value, old == found->had.end() ? 1 : old->version + 1});
                    change.values.emplace_back(update.name, update.value);
                }
                if (!change.values.empty()) apply(change);
            }
            done(std::move(stored), error);
        });
}

// How many players have a value higher than `value`; callers add 1 to get a rank.
int64_t Storage::players_above(SqlConnection& db, const std::string& title, const std::string& statistic,
                               int64_t value) {
    const int64_t block = block_of(value);
    int64_t above = 0;
    // Binds the block, the first value past it and the value itself: 300 gives 1, 512 and 300, and
    // -1 gives -1, 0 and -1.
    db.run(queries::players_above, {title, statistic, block, (block + 1) * values_per_block, value},
           [&](const SqlRow& row) { above = row.integer(0); });
    return above;
}

std::vector<BoardEntry> Storage::board(const std::string& title, const std::string& statistic, int64_t start, int count) {
    if (start + count <= cached_entries) {
        // The shared pointer keeps this snapshot alive, so it is copied from without the lock even
        // if apply swaps in another meanwhile. Without a top, the page is read from the database
        // below.
        if (const auto top = board_top(title, statistic)) {
            // Both ends are clamped to what the top holds. With 30 entries, start 20 and count 20
            // give the last ten, and start 50 gives none.
            const auto first = std::min<size_t>(top->entries.size(), static_cast<size_t>(start));
            const auto last = std::min<size_t>(top->entries.size(), static_cast<size_t>(start + count));
            return {top->entries.begin() + static_cast<std::ptrdiff_t>(first),
                    top->entries.begin() + static_cast<std::ptrdiff_t>(last)};
        }
    }
    return read_board(title, statistic, start, count);
}

// Applies one change to a top in place. False means that memory no longer tells what the top looks
// like; the entries may be half changed by then, so callers pass a top that is not published yet
// and throw it away.
bool Storage::change_top(BoardTop& top, const TopChange& change) {
    auto& entries = top.entries;
    const auto found = std::find_if(entries.begin(), entries.end(),
                                    [&](const BoardEntry& entry) { return entry.player_id == change.player_id; });
    if (!change.value) {  // the location alone
        // A player outside the top who only moved changes nothing in it.
        if (found == entries.end()) return true;
        found->location = change.location;
        found->has_location = change.has_location;
        return true;
    }
    BoardEntry entry;
    entry.player_id = change.player_id;
    entry.value = *change.value;
    if (change.location_known) {
        entry.location = change.location;
        entry.has_location = change.has_location;
    } else if (found != entries.end()) {
        entry.location = found->location;
        entry.has_location = found->has_location;
    }
    const bool was_in = found != entries.end();
    // Taken out before the comparison below, so the new value is measured against the other
    // entries. A last entry that drops further therefore leaves a partial top, since a player not
    // held here may now stand above it.
    if (was_in) entries.erase(found);
    // Past the last entry of a top that is not the whole board may stand players it does not hold.
    const bool enters = top.whole_board || (!entries.empty() && ahead(entries.back(), change.player_id, entry.value) == false);
    if (enters) {
        // A player new to the top whose location is unknown cannot be shown correctly, so the top
        // has to be read again.
        if (!change.location_known && !was_in) return false;
        // Goes before the first entry that is not ahead of it, which keeps the order that
        // set_ranks needs.
        const auto at = std::find_if(entries.begin(), entries.end(),
                                     [&](const BoardEntry& e) { return !ahead(e, entry.player_id, entry.value); });
        entries.insert(at, std::move(entry));
        // A whole board that outgrows the limit loses its last entry, and from then on is only a
        // part of the board.
        if (entries.size() > kept_entries) {
            entries.pop_back();
            top.whole_board = false;
        }
    }
    // A partial top may shrink from kept_entries down to cached_entries, but with fewer it could
    // not fill every page that board answers from it. A whole board may be of any size.
    if (!top.whole_board && entries.size() < static_cast<size_t>(Storage::cached_entries)) return false;
    set_ranks(entries, 0);
    return true;
}

// Answers the cached top, reading it when there is none or when it is too old. Null means the
// caller should read its page itself.
std::shared_ptr<const BoardTop> Storage::board_top(const std::string& title, const std::string& statistic) {
    const auto now = Clock::now();
    CachedBoard* board;
    {
        std::lock_guard lock(boards_mutex_);
        auto it = boards_.find(std::pair<std::string_view, std::string_view>(title, statistic));
        if (it == boards_.end()) it = boards_.emplace(BoardKey{title, statistic}, CachedBoard{}).first;
        // Used again after the lock is released, so entries of boards_ must stay in place when
        // others are added and must not be erased.
        board = &it->second;
        const auto age = now - board->read_at;
        // With a sole writer, apply sees every change and a top never ages. Otherwise other
        // processes write too, and a top is good only for shared_top_lifetime.
        if (board->top && (sole_writer_ || age < shared_top_lifetime)) return board->top;
        // One thread reads a board at a time. The others make do with the old top until
        // shared_top_limit, and after that read for themselves instead of waiting.
        if (board->reading) return board->top && age < shared_top_limit ? board->top : nullptr;
        board->reading = true;
        board->missed.clear();
    }
    std::shared_ptr<BoardTop> top;
    try {
        top = std::make_shared<BoardTop>();
        top->entries = read_board(title, statistic, 0, static_cast<int>(kept_entries));
        // Fewer entries than asked for means that the board has no more. Exactly kept_entries
        // leaves that open, so it counts as partial.
        top->whole_board = top->entries.size() < kept_entries;
    } catch (...) {
        std::lock_guard lock(boards_mutex_);
        // Without this reset, a failed read would keep every later caller from loading this board.
        board->reading = false;
        board->missed.clear();
        throw;
    }
    std::lock_guard lock(boards_mutex_);
    // The read may or may not have seen these changes. Replaying them in order is right either
    // way, because each sets a value or location outright instead of adding to it.
    for (const TopChange& change : board->missed) {
        if (!change_top(*top, change)) {
            top.reset();
            break;
        }
    }
    board->missed.clear();
    board->reading = false;
    board->top = top;
    // The time from before the read, so a top is never taken for fresher than its data.
    board->read_at = now;
    return board->top;
}

// Carries a committed write into the cached boards. Boards nobody has asked for are skipped, as
// their first read will find the change.
void Storage::apply(const PlayerChange& change) {
    std::lock_guard lock(boards_mutex_);
    auto follow = [&](CachedBoard& board, const TopChange& top_change) {
        // Noted even when there is an old top to change as well, since the read under way will
        // replace that top.
        if (board.reading) board.missed.push_back(top_change);
        if (!board.top) return;
        // Changes a copy, because readers may hold the current snapshot without the lock.
        auto next = std::make_shared<BoardTop>(*board.top);
        if (change_top(*next, top_change)) board.top = std::move(next);
        else board.top.reset();
    };
    const TopChange where{.player_id = change.player_id, .value = std::nullopt, .location_known = change.location_known,
                          .location = change.location, .has_location = change.has_location};
    for (const auto& [name, value] : change.values) {
        auto it = boards_.find(std::pair<std::string_view, std::string_view>(change.title, name));
        if (it == boards_.end()) continue;
        TopChange top_change = where;
        top_change.value = value;
        follow(it->second, top_change);
    }
    if (!change.moved) return;
    // Keys sort by title first, so the boards of one title stand in a row and the loop ends at the
    // next title.
    for (auto it = boards_.lower_bound(std::pair<std::string_view, std::string_view>(change.title, ""));
         it != boards_.end() && it->first.first == change.title; ++it) {
        follow(it->second, where);
    }
}

std::vector<BoardEntry> Storage::read_board(const std::string& title, const std::string& statistic, int64_t start,
                                            int count) {
    std::vector<BoardEntry> entries;
    database_->read([&](SqlConnection& db) {
        db.run(queries::board_page, {title, statistic, int64_t{count}, start},
               [&](const SqlRow& row) { entries.push_back(read_entry(row)); });
        if (entries.empty()) return;
        // Past the first entry a rank follows from the order: a lower value than the entry before
        // has every earlier position above it.
        entries[0].rank = start == 0 ? 1 : 1 + players_above(db, title, statistic, entries[0].value);
        for (size_t i = 1; i < entries.size(); ++i) {
            entries[i].rank = entries[i].value == entries[i - 1].value ? entries[i - 1].rank
                                                                        : start + static_cast<int64_t>(i) + 1;
        }
    });
    return entries;
}

// The player's entry with up to `count` - 1 neighbours, best first; empty when there is no such
// player. `count` includes the player and has to be at least 1.
std::vector<BoardEntry> Storage::board_around(const std::string& title, const std::string& statistic,
                                              int64_t player_id, int count) {
    std::vector<BoardEntry> entries;
    auto own_entry = [player_id](const SqlRow& row) {
        BoardEntry entry;
        entry.player_id = player_id;
        // A player without this statistic is shown with the value 0.
        entry.value = row.is_null(0) ? 0 : static_cast<int32_t>(row.integer(0));
        entry.has_location = !row.is_null(1) || !row.is_null(2);
        entry.location.city = row.text(1);
        entry.location.country = row.text(2);
        return entry;
    };
    if (count == 1) {  // the player's own entry alone (the game's case), with its rank in one round trip
        database_->read([&](SqlConnection& db) {
            // The shift is bound in place of a block, as the value is not known until the query
            // finds it. Column 3 holds the number of players above.
            db.run(queries::own_entry_and_players_above, {player_id, statistic, title, int64_t{block_shift}},
                   [&](const SqlRow& row) {
                       entries.push_back(own_entry(row));
                       entries.back().rank = row.integer(3) + 1;
                   });
        });
        return entries;
    }
    database_->read([&](SqlConnection& db) {
        std::optional<BoardEntry> own;
        db.run(queries::own_entry, {player_id, statistic}, [&](const SqlRow& row) { own = own_entry(row); });
        if (!own) return;  // no such player
        const int64_t value = own->value;
        const int wanted = count - 1;

        // Up to `wanted` neighbours on each side, nearest first; then as many as the other side
        // leaves room for.
        std::vector<BoardEntry> above, below;
        // Nearest first: equal values with a lower id, then higher values for the places still
        // open. The lower side mirrors this.
        db.run(queries::board_same_value_before, {title, statistic, value, player_id, int64_t{wanted}},
               [&](const SqlRow& row) { above.push_back(read_entry(row)); });
        if (std::ssize(above) < wanted)
            db.run(queries::board_higher_values, {title, statistic, value, int64_t{wanted - std::ssize(above)}},
                   [&](const SqlRow& row) { above.push_back(read_entry(row)); });
        db.run(queries::board_same_value_after, {title, statistic, value, player_id, int64_t{wanted}},
               [&](const SqlRow& row) { below.push_back(read_entry(row)); });
        if (std::ssize(below) < wanted)
            db.run(queries::board_lower_values, {title, statistic, value, int64_t{wanted - std::ssize(below)}},
                   [&](const SqlRow& row) { below.push_back(read_entry(row)); });
        // Each side gets half, and what one cannot fill goes to the other. With count 11, 20 above
        // and 1 below: 5 above, 1 below, then 10 - 1 = 9 above. An odd place goes below when there
        // are enough there.
        const int64_t half = wanted / 2;
        int64_t take_above = std::min<int64_t>(std::ssize(above), half);
        const int64_t take_below = std::min<int64_t>(std::ssize(below), wanted - take_above);
        take_above = std::min<int64_t>(std::ssize(above), wanted - take_below);

        // `above` runs away from the player, so it is added backwards to put the highest entry
        // first.
        for (int64_t i = take_above - 1; i >= 0; --i) entries.push_back(above[static_cast<size_t>(i)]);
        entries.push_back(*own);
        for (int64_t i = 0; i < take_below; ++i) entries.push_back(below[static_cast<size_t>(i)]);
        // Ranks from the counts for the first entry; the rest follow as on a page of the board.
        int64_t position = players_above(db, title, statistic, entries[0].value);
        entries[0].rank = position + 1;
        for (size_t i = 1; i < entries.size(); ++i) {
            if (entries[i].value == entries[i - 1].value) {
                entries[i].rank = entries[i - 1].rank;
            } else {
                // The position of the first entry on the board is not known here, only its rank,
                // so each new value needs its own count. Equal values reuse the rank and cost no
                // query.
                entries[i].rank = players_above(db, title, statistic, entries[i].value) + 1;
            }
        }
    });
    return entries;
}

std::optional<Location> Storage::find_location(const Address& address) {
    std::optional<Location> location;
    database_->read([&](SqlConnection& db) {
        db.run(queries::find_location, {stored_half(address.high), stored_half(address.low)}, [&](const SqlRow& row) {
            const Address last{address_half(row.integer(0)), address_half(row.integer(1))};
            // The row gives the end of a range; an address past it lies in a gap between ranges
            // and has no location.
            if (address <= last) location = Location{std::string(row.text(2)), std::string(row.text(3))};
        });
    });
    return location;
}

// Swaps the whole table in one transaction and waits for it, rethrowing its failure. Waiting is
// what keeps `ranges` and `replaced` valid for the callbacks. It must not be called from a write's
// callback: SQLite runs those on its only writer thread, which would wait for itself.
void Storage::replace_locations(std::span<const LocationRange> ranges) {
    std::promise<void> replaced;
    database_->write(
        0,
        [ranges](SqlConnection& db) {
            // Part of the same job, so a repeated attempt starts from an empty table and a failed
            // one leaves the old ranges in place.
            db.queue(queries::delete_locations, {});
            for (const LocationRange& range : ranges) {
                db.queue(queries::insert_location,
                          {stored_half(range.first.high), stored_half(range.first.low), stored_half(range.last.high),
                           stored_half(range.last.low), range.city, range.country});
            }
        },
        [&](std::exception_ptr error) {
            if (error) replaced.set_exception(error);
            else replaced.set_value();
        });
    replaced.get_future().get();
}

int64_t Storage::location_count() {
    int64_t count = 0;
    database_->read([&](SqlConnection& db) { db.run(queries::count_locations, {}, [&](const SqlRow& row) { count = row.integer(0); }); });
    return count;
}

}  // namespace stats
