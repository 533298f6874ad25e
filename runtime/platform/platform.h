// The headset platform's services: start-up, the logged-in user, achievements. One interface;
// the local backend keeps achievements in its own file in the data folder so they survive a
// restart. Answers come through callbacks run by run_pending_callbacks, on the main thread,
// never inside the call that asked.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace rt {

struct PlatformUser {
    uint64_t id = 0;
    std::string name;
};

/// The player's profile on this machine, as the local backend reports it.
struct PlatformProfile {
    uint64_t user_id = 1;
    std::string user_name = "Player";
};

class Platform {
public:
    virtual ~Platform() = default;

    /// Starts the services; later calls change nothing. Asks nothing of the player.
    virtual void initialize() = 0;
    virtual bool initialized() const = 0;

    /// Asks for the logged-in user; `answer` runs from a later run_pending_callbacks, with
    /// `ok` false (and an empty user) when the services are not initialised.
    virtual void get_logged_in_user(std::function<void(bool ok, const PlatformUser& user)> answer) = 0;
    /// Runs the answers that have arrived since the last call.
    virtual void run_pending_callbacks() = 0;

    /// Asks to unlock the achievement `name`; an unlocked one stays so. Nothing happens when the
    /// services are not initialised. The result is not reported.
    virtual void unlock_achievement(std::string_view name) = 0;
    /// The unlocked achievements, in the order they were first unlocked.
    virtual std::vector<std::string> unlocked_achievements() const = 0;
};

/// The local backend. Achievements live in `file` (an SQLite database of its own); an empty
/// path keeps them in memory only. A file that cannot be opened logs one error and the
/// backend goes on in memory.
std::unique_ptr<Platform> make_local_platform(PlatformProfile profile, const std::filesystem::path& file);

/// The file the local backend keeps achievements in, inside a data folder.
std::filesystem::path achievements_file(const std::filesystem::path& data_dir);

/// The running engine's platform services.
Platform& platform();

}  // namespace rt
