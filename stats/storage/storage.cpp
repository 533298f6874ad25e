#include "stats/storage/storage.h"

#include <algorithm>
#include <future>
#include <map>
#include <tuple>

#include "stats/security/secrets.h"
#include "stats/storage/queries.h"

namespace stats {
namespace {

constexpr int64_t values_per_block = 256;
constexpr int block_shift = 8;

int64_t block_of(int64_t value) { return value >> block_shift; }  // arithmetic: rounds down for negatives

// The halves of an address as stored: the sign bit flipped, so signed order is address order.
int64_t stored_half(uint64_t half) { return static_cast<int64_t>(half ^ 0x8000000000000000ull); }
uint64_t address_half(int64_t stored) { return static_cast<uint64_t>(stored) ^ 0x8000000000000000ull; }

SqlValue optional_text(const std::optional<std::string_view>& text) {
    return text ? SqlValue(*text) : SqlValue(std::monostate{});
}

BoardEntry read_entry(const SqlRow& row) {
    BoardEntry entry;
    entry.player_id = row.integer(0);
    entry.value = static_cast<int32_t>(row.integer(1));
    entry.has_location = !row.is_null(2) || !row.is_null(3);
    entry.location.city = row.text(2);
    entry.location.country = row.text(3);
    return entry;
}

}  // namespace

Storage::Storage(std::unique_ptr<Database> database)
    : database_(std::move(database)), cache_boards_(database_->sole_writer()) {
    database_->create_schema();
}

std::unique_ptr<Storage> Storage::open(const std::string& address, int connections, bool sqlite_sync_full) {
    if (address.rfind("postgresql://", 0) == 0 || address.rfind("postgres://", 0) == 0)
        return std::make_unique<Storage>(open_postgres_database(address, connections));
    return std::make_unique<Storage>(open_sqlite_database(address, sqlite_sync_full));
}

void Storage::login(const LoginRequest& request,
                    std::function<void(const LoginOutcome&, std::exception_ptr error)> done) {
    auto outcome = std::make_shared<LoginOutcome>();
    auto moved = std::make_shared<bool>(false);  // the player's location changed
    database_->write(
        [request, outcome, moved](SqlConnection& db) {
            *outcome = {};
            *moved = false;
            std::optional<int64_t> id;
            std::optional<Location> stored;
            db.run(queries::find_player, {request.title, request.custom_id}, [&](const SqlRow& row) {
                id = row.integer(0);
                if (!row.is_null(1) || !row.is_null(2)) stored = Location{std::string(row.text(1)), std::string(row.text(2))};
            });
            const std::optional<std::string_view> city =
                request.location ? std::optional<std::string_view>(request.location->city) : std::nullopt;
            const std::optional<std::string_view> country =
                request.location ? std::optional<std::string_view>(request.location->country) : std::nullopt;
            if (!id) {
                if (!request.create_account) return;
                // A clash with another player's random identifier is a conflict: the write runs
                // again with a new one.
                id = random_player_id();
                db.change(queries::insert_player, {*id, request.title, request.custom_id, optional_text(city),
                                                   optional_text(country), request.now_ms});
                outcome->created = true;
            } else if (stored != request.location) {
                db.change(queries::set_player_location, {*id, optional_text(city), optional_text(country)});
                *moved = true;
            }
            db.change(queries::insert_session, {request.ticket_hash, *id, request.expires_at_ms});
            outcome->found = true;
            outcome->player_id = *id;
        },
        [this, title = request.title, outcome, moved, done = std::move(done)](std::exception_ptr error) {
            if (!error && *moved) invalidate_title(title);
            done(*outcome, error);
        });
}

std::optional<Session> Storage::find_session(const std::string& ticket_hash) {
    std::optional<Session> session;
    database_->read([&](SqlConnection& db) {
        db.run(queries::find_session, {ticket_hash}, [&](const SqlRow& row) {
            session = Session{row.integer(0), std::string(row.text(2)), row.integer(1)};
        });
    });
    return session;
}

void Storage::delete_expired_sessions(int64_t now_ms, std::function<void(int64_t, std::exception_ptr)> done) {
    auto deleted = std::make_shared<int64_t>(0);
    database_->write([now_ms, deleted](SqlConnection& db) { *deleted = db.change(queries::delete_expired_sessions, {now_ms}); },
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

void Storage::update_statistics(const std::string& title, int64_t player_id, std::vector<StatisticUpdate> updates,
                                int64_t now_ms, std::function<void(std::vector<Statistic>, std::exception_ptr)> done) {
    // One order for the rows every writer locks, so two writers never wait for each other in a circle.
    std::sort(updates.begin(), updates.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    auto stored = std::make_shared<std::vector<Statistic>>();
    struct Changed {
        std::string name;
        std::optional<int32_t> old_value;  // nothing: the statistic is new
        int32_t new_value;
    };
    auto changed = std::make_shared<std::vector<Changed>>();
    database_->write(
        [title, player_id, updates, now_ms, stored, changed](SqlConnection& db) {
            stored->clear();
            changed->clear();
            // Count rows by (statistic, tier, band); a move within one block leaves the block's count.
            std::map<std::tuple<std::string, int64_t, int64_t>, int64_t> counts;
            auto count = [&](const std::string& name, int64_t value, int64_t delta) {
                counts[{name, 0, value}] += delta;
                counts[{name, 1, block_of(value)}] += delta;
            };
            for (const StatisticUpdate& update : updates) {
                std::optional<int64_t> old;
                int64_t version = 0;
                db.run(queries::lock_statistic, {player_id, update.name}, [&](const SqlRow& row) {
                    old = row.integer(0);
                    version = row.integer(1);
                });
                if (!old) {
                    db.change(queries::insert_statistic, {player_id, update.name, title, int64_t{update.value}, now_ms});
                    count(update.name, update.value, +1);
                    changed->push_back({update.name, std::nullopt, update.value});
                    version = 1;
                } else if (*old != update.value) {
                    db.change(queries::set_statistic, {player_id, update.name, int64_t{update.value}, now_ms});
                    count(update.name, *old, -1);
                    count(update.name, update.value, +1);
                    changed->push_back({update.name, static_cast<int32_t>(*old), update.value});
                    ++version;
                }
                stored->push_back({update.name, update.value, version});
            }
            // The map's order is the one order every writer takes the count rows in, so a player moving
            // 3 to 4 and another 4 to 3 never wait for each other in a circle.
            for (const auto& [key, delta] : counts) {
                const auto& [name, tier, band] = key;
                if (delta != 0) db.change(queries::add_rank_count, {title, name, tier, band, delta});
            }
        },
        [this, title, stored, changed, done = std::move(done)](std::exception_ptr error) {
            if (!error) {
                for (const Changed& change : *changed) invalidate_board({title, change.name}, change.old_value, change.new_value);
            }
            done(std::move(*stored), error);
        });
}

int64_t Storage::players_above(SqlConnection& db, const std::string& title, const std::string& statistic,
                               int64_t value) {
    const int64_t block = block_of(value);
    int64_t above = 0;
    db.run(queries::players_above, {title, statistic, block, (block + 1) * values_per_block, value},
           [&](const SqlRow& row) { above = row.integer(0); });
    return above;
}

std::vector<BoardEntry> Storage::board(const std::string& title, const std::string& statistic, int64_t start, int count) {
    if (!cache_boards_ || start + count > cached_entries) return read_board(title, statistic, start, count);
    auto slice = [&](const std::vector<BoardEntry>& top) {
        const auto first = std::min<size_t>(top.size(), static_cast<size_t>(start));
        const auto last = std::min<size_t>(top.size(), static_cast<size_t>(start + count));
        return std::vector<BoardEntry>(top.begin() + static_cast<std::ptrdiff_t>(first),
                                       top.begin() + static_cast<std::ptrdiff_t>(last));
    };
    const BoardKey key{title, statistic};
    uint64_t generation;
    {
        std::lock_guard lock(boards_mutex_);
        CachedBoard& cached = boards_[key];
        if (cached.valid) return slice(cached.top);
        generation = cached.generation;
    }
    std::vector<BoardEntry> top = read_board(title, statistic, 0, cached_entries);
    {
        std::lock_guard lock(boards_mutex_);
        CachedBoard& cached = boards_[key];
        if (cached.generation == generation) {
            cached.top = top;
            cached.valid = true;
        }
    }
    return slice(top);
}

void Storage::invalidate_board(const BoardKey& key, std::optional<int32_t> old_value, int32_t new_value) {
    if (!cache_boards_) return;
    std::lock_guard lock(boards_mutex_);
    CachedBoard& cached = boards_[key];
    // Below the lowest entry of a full top, a change moves nothing in it: not its players, their
    // order, nor their ranks (which count only greater values).
    const int32_t highest = std::max(old_value.value_or(new_value), new_value);
    const bool full = cached.top.size() >= static_cast<size_t>(cached_entries);
    if (cached.valid && full && highest < cached.top.back().value) return;
    ++cached.generation;
    cached.valid = false;
}

void Storage::invalidate_title(const std::string& title) {
    if (!cache_boards_) return;
    std::lock_guard lock(boards_mutex_);
    for (auto& [key, cached] : boards_) {
        if (key.first != title) continue;
        ++cached.generation;
        cached.valid = false;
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

std::vector<BoardEntry> Storage::board_around(const std::string& title, const std::string& statistic,
                                              int64_t player_id, int count) {
    std::vector<BoardEntry> entries;
    database_->read([&](SqlConnection& db) {
        std::optional<BoardEntry> own;
        db.run(queries::own_entry, {player_id, statistic}, [&](const SqlRow& row) {
            BoardEntry entry;
            entry.player_id = player_id;
            entry.value = row.is_null(0) ? 0 : static_cast<int32_t>(row.integer(0));
            entry.has_location = !row.is_null(1) || !row.is_null(2);
            entry.location.city = row.text(1);
            entry.location.country = row.text(2);
            own = entry;
        });
        if (!own) return;  // no such player
        const int64_t value = own->value;
        const int wanted = count - 1;

        // Up to `wanted` neighbours on each side, nearest first; then as many as the other side
        // leaves room for.
        std::vector<BoardEntry> above, below;
        // Just the player's own entry (the game's case) needs no neighbours.
        if (wanted > 0) {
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
        }
        const int64_t half = wanted / 2;
        int64_t take_above = std::min<int64_t>(std::ssize(above), half);
        const int64_t take_below = std::min<int64_t>(std::ssize(below), wanted - take_above);
        take_above = std::min<int64_t>(std::ssize(above), wanted - take_below);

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
            if (address <= last) location = Location{std::string(row.text(2)), std::string(row.text(3))};
        });
    });
    return location;
}

void Storage::replace_locations(std::span<const LocationRange> ranges) {
    std::promise<void> replaced;
    database_->write(
        [ranges](SqlConnection& db) {
            db.change(queries::delete_locations, {});
            for (const LocationRange& range : ranges) {
                db.change(queries::insert_location,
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
