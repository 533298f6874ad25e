// Recording and replaying the VR runtime's input: one JSON line per frame holding everything a
// backend delivers (headset type, head and eye, both controllers' poses, buttons, touches and
// axes, the active controllers, the dominant hand and focus), in raw tracking space:
//     {"frame":3,"headset":0,"head":[0,1.7,0,0,0,0,1],"eye":[0,0,0,1],"active":3,"hand":2,
//      "input_focus":true,"vr_focus":true,"left":{"pose":[...7],"held":0,"touched":0,"near":0,
//      "axes":[0,0,0,0]},"right":{...}}
// Numbers are written so they read back to the same bits, so a replay of a headless run
// repeats it exactly. Frame 0 is the reading taken at start-up.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "runtime/vr/vr.h"

namespace rt {

/// Writes one line for every frame another backend delivers, then passes it on.
class RecordingVr : public VrBackend {
public:
    /// Null, with `error` set, when `file` cannot be written.
    static std::unique_ptr<RecordingVr> open(std::unique_ptr<VrBackend> inner, const std::filesystem::path& file,
                                             std::string& error);
    ~RecordingVr() override;

    void read(VrInput& out, float elapsed) override;
    bool display_paced() const override { return inner_->display_paced(); }
    void scene_replaced() override { inner_->scene_replaced(); }
    void set_performance_levels(int32_t cpu, int32_t gpu) override { inner_->set_performance_levels(cpu, gpu); }
    void show_quit_confirmation() override { inner_->show_quit_confirmation(); }
    ScriptedVr* scripted() override { return inner_->scripted(); }

private:
    RecordingVr(std::unique_ptr<VrBackend> inner, std::FILE* out) : inner_(std::move(inner)), out_(out) {}
    std::unique_ptr<VrBackend> inner_;
    std::FILE* out_;
    uint64_t frame_ = 0;
};

/// Delivers a recording's frames in order. Past its end, or after a line it cannot read (which
/// it logs once, as an error), the last good frame holds. Its frames are not display paced, as
/// those of the backends that record (the desktop's and the scripted one) are not. What the
/// recorded backend did at a scene change (the desktop facing the new scene) is in its frames.
class ReplayVr : public VrBackend {
public:
    /// Null, with `error` set, when `file` cannot be read.
    static std::unique_ptr<ReplayVr> open(const std::filesystem::path& file, std::string& error);
    ~ReplayVr() override;

    void read(VrInput& out, float elapsed) override;

private:
    ReplayVr(std::FILE* in, std::string name) : in_(in), name_(std::move(name)) {}
    std::FILE* in_;
    std::string name_;  // for messages
    VrInput last_;
    uint64_t frame_ = 0;
    bool stopped_ = false;
};

/// One frame as a line (no newline) into `buffer`; the length written, or 0 if it does not fit.
size_t write_input_line(uint64_t frame, const VrInput& input, char* buffer, size_t size);
/// Reads a line written by write_input_line; false, with `error` saying where, on anything else.
bool read_input_line(const char* text, uint64_t& frame, VrInput& input, std::string& error);

}  // namespace rt
