// Recording and replaying the VR runtime's input: one JSON line per frame holding everything a
// backend delivers (headset type, head and eye, both controllers' poses, buttons, touches and
// axes, the active controllers, the dominant hand and focus), in raw tracking space:
//     {"frame":3,"headset":0,"head":[0,1.7,0,0,0,0,1],"eye":[0,0,0,1],"active":3,"hand":2,
//      "input_focus":true,"vr_focus":true,"left":{"pose":[...7],"held":0,"touched":0,"near":0,
//      "axes":[0,0,0,0,0,0]},"right":{...}}
// Numbers are written so they read back to the same bits, so a replay of a headless run
// repeats it exactly. Frame 0 is the reading taken at start-up. Axes are trigger, grip,
// thumbstick x and y, touchpad x and y; recordings made before the touchpad axes (four axes)
// read with the touchpad at rest. A header line comes first:
//     {"recording":"riffball input","frame_rate":90,"simulated":true}
// the clock the run had, so a replay at another simulated frame rate (which would diverge) is
// refused. Recordings from before the header have none and replay as they are.
//
// A run whose frames a headset display paced says so in its header ("paced":true), and each
// frame line after frame 0 ends with the frame's time by the display's clock ("dt":0.0111...),
// so a replay lasts every frame exactly as long and clamps it as the headset run did. A device
// that kept the tracking origin itself ("device_origin":true) recorded poses already
// recentered; its replay leaves recentering to the recording too.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "runtime/vr/vr.h"

namespace rt {

/// The clock of a run, as a recording's header keeps it.
struct RecordingClock {
    double frame_rate = 0;   // frames per second; 0: not known (a recording without a header)
    bool simulated = false;  // every frame lasted exactly 1 / frame_rate
    bool paced = false;      // a headset display paced the frames; each line holds its frame's time
    bool device_origin = false;  // the device kept the tracking origin (VrBackend::keeps_tracking_origin)
};

/// Writes one line for every frame another backend delivers, then passes it on.
class RecordingVr : public VrBackend {
public:
    /// Null, with `error` set, when `file` cannot be written. Whether the frames are paced and
    /// who keeps the origin come from `inner`, not from `clock`.
    static std::unique_ptr<RecordingVr> open(std::unique_ptr<VrBackend> inner, const std::filesystem::path& file,
                                             std::string& error, RecordingClock clock = {});
    ~RecordingVr() override;

    void read(VrInput& out, float elapsed) override;
    bool display_paced() const override { return inner_->display_paced(); }
    double display_frame_time() override { return frame_time_ = inner_->display_frame_time(); }
    bool keeps_tracking_origin() const override { return inner_->keeps_tracking_origin(); }
    void move_tracking_origin(VrPose origin) override { inner_->move_tracking_origin(origin); }
    void scene_replaced() override { inner_->scene_replaced(); }
    /// Writes what is buffered and closes the file; false with `error` when any write failed
    /// (a full disk), so the run can say the recording is incomplete.
    bool finish(std::string& error) override;
    void set_performance_levels(int32_t cpu, int32_t gpu) override { inner_->set_performance_levels(cpu, gpu); }
    void show_quit_confirmation() override { inner_->show_quit_confirmation(); }
    ScriptedVr* scripted() override { return inner_->scripted(); }
    void clean_up_messenger() override { inner_->clean_up_messenger(); }

private:
    RecordingVr(std::unique_ptr<VrBackend> inner, std::FILE* out, std::string name)
        : inner_(std::move(inner)), out_(out), name_(std::move(name)) {}
    std::unique_ptr<VrBackend> inner_;
    std::FILE* out_;
    std::string name_;     // for messages
    int write_errno_ = 0;  // the first failed write's error, 0 while every write worked
    uint64_t frame_ = 0;
    bool paced_ = false;       // lines hold their frame's time
    double frame_time_ = 0;    // this frame's, by the display's clock
};

/// Delivers a recording's frames in order. Past its end, or after a line it cannot read (which
/// it logs once, as an error), the last good frame holds. Its frames are display paced when the
/// recorded ones were, each lasting what its line says. What the recorded backend did at a scene
/// change (the desktop facing the new scene) or a recenter of its own is in its frames.
class ReplayVr : public VrBackend {
public:
    /// Null, with `error` set, when `file` cannot be read, is not a regular file (a pipe would
    /// block the start), or was recorded on a simulated clock at another frame rate than `run`'s.
    static std::unique_ptr<ReplayVr> open(const std::filesystem::path& file, std::string& error,
                                          RecordingClock run = {});
    ~ReplayVr() override;

    void read(VrInput& out, float elapsed) override;
    bool display_paced() const override { return clock_.paced; }
    /// The next frame's time as recorded (its line is read here, ahead of read()).
    double display_frame_time() override;
    bool keeps_tracking_origin() const override { return clock_.device_origin; }
    const RecordingClock& clock() const { return clock_; }

private:
    ReplayVr(std::FILE* in, std::string name) : in_(in), name_(std::move(name)) {}
    void advance();
    std::FILE* in_;
    std::string name_;  // for messages
    RecordingClock clock_;
    VrInput last_;
    double last_frame_time_ = 0;
    uint64_t frame_ = 0;
    uint64_t header_lines_ = 0;  // lines before frame 0, for the line numbers in messages
    bool stopped_ = false;
    bool ahead_ = false;  // the next frame's line is read already
};

/// One frame as a line (no newline) into `buffer`; the length written, or 0 if it does not fit.
/// A `frame_time` of 0 or more is written as the frame's time ("dt"); negative leaves it out.
size_t write_input_line(uint64_t frame, const VrInput& input, char* buffer, size_t size, double frame_time = -1);
/// Reads a line written by write_input_line; false, with `error` saying where, on anything else.
/// `frame_time`, when given, gets the line's frame time, 0 when it has none.
bool read_input_line(const char* text, uint64_t& frame, VrInput& input, std::string& error,
                     double* frame_time = nullptr);
/// The clock in the header of the recording `file`; false when it has none or cannot be read.
bool read_recording_clock(const std::filesystem::path& file, RecordingClock& clock);
/// The header line of a recording; false when `text` is not one (an old recording's first
/// frame), with `error` set when it is a header but a damaged one.
bool read_recording_header(const char* text, RecordingClock& clock, std::string& error);

}  // namespace rt
