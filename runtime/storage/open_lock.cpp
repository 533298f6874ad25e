#include "runtime/storage/open_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace rt {

namespace {
// Opening a store takes milliseconds; a holder past this is stuck, and we go on without it.
constexpr auto lock_patience = std::chrono::seconds(10);
}  // namespace

StoreOpenLock::StoreOpenLock(const std::filesystem::path& store_file) {
    const std::string name = store_file.string() + ".lock";
    fd_ = ::open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) return;
    const auto give_up = std::chrono::steady_clock::now() + lock_patience;
    while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() > give_up) {
            ::close(fd_);
            fd_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

StoreOpenLock::~StoreOpenLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

}  // namespace rt
