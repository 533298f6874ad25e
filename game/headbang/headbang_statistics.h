// What the headbang counter asks of the statistics link (SkyboardLogin, on the object tagged
// "skyboard"): the link implements this beside being a behaviour, and the counter finds it on
// that object. Until the link is part of the game no object carries one, and the counter
// counts all the same.
#pragma once

class Headbang_Statistics {
public:
    /// Reconciles the headbang total with the statistics service: sends the local total when it
    /// is the greater, or takes over the service's.
    virtual void compare_and_set_skyboard_headbangs_to_scoremgr_headbangs() = 0;

protected:
    ~Headbang_Statistics() = default;
};
