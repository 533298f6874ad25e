// A lock that serialises opening, creating and moving aside one store file among every game
// started on the same data folder, so simultaneous starts never mistake each other's half-made
// file for a damaged one.
#pragma once

#include <filesystem>

namespace rt {

class StoreOpenLock {
public:
    /// Takes an exclusive lock on `store_file` + ".lock" (made if missing, never removed), waiting
    /// up to a few seconds for another game to finish opening. Without the lock (a read-only
    /// folder, a file system without locks, a game that holds it too long) it goes on unlocked:
    /// SQLite's own locking still keeps the file sound.
    explicit StoreOpenLock(const std::filesystem::path& store_file);
    ~StoreOpenLock();
    StoreOpenLock(const StoreOpenLock&) = delete;
    StoreOpenLock& operator=(const StoreOpenLock&) = delete;

    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

}  // namespace rt
