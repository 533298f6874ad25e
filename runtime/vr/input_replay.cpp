/*
 * Turns the VR input of a frame into a line of JSON and back, and builds a recorder and a replayer
 * on that pair. The recorder wraps another backend, passes its input through and appends a line
 * per read; the replayer hands the lines back in order. A header line in front carries the run's
 * clock, which the replayer compares with its own run before any frame is read. Frame numbers
 * count up from 0 on both sides, so a missing or repeated line shows as a mismatch. Write errors
 * are kept until finish() reports them, and a replay that meets a bad line holds its last good
 * frame from then on.
 */
#include "runtime/vr/input_replay.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "runtime/base/log.h"

namespace rt {
namespace {

// Lines are built in a fixed buffer and read in place: recording and replaying cost no heap
// allocation per frame.
constexpr size_t line_capacity = 4096;
// Axes per controller in recordings made before the touchpad axes (trigger, grip, thumbstick).
constexpr size_t old_axis_count = 4;

// Appends JSON text to a buffer the caller owns. Running out of room sets a flag that is never
// cleared, so callers can chain calls unchecked and look at the result of finish() alone.
class LineWriter {
public:
    LineWriter(char* buffer, size_t size) : p_(buffer), end_(buffer + size) {}
    void text(std::string_view s) {
        // Compares with the room left rather than forming p_ + s.size(), which could point past
        // the buffer.
        if (static_cast<size_t>(end_ - p_) < s.size()) {
            ok_ = false;
            return;
        }
        std::memcpy(p_, s.data(), s.size());
        p_ += s.size();
    }
    template <class N>
    void number(N v) {
        if constexpr (std::is_floating_point_v<N>) {
            // NaN becomes 0 here too.
            if (!std::isfinite(v)) v = 0;  // JSON has no infinities; no device reports them
        }
        auto r = std::to_chars(p_, end_, v);  // shortest text that reads back to the same value
        if (r.ec != std::errc{}) ok_ = false;
        else p_ = r.ptr;
    }
    void boolean(bool b) { text(b ? "true" : "false"); }
    void floats(const float* v, size_t n) {
        text("[");
        for (size_t i = 0; i < n; ++i) {
            if (i) text(",");
            number(v[i]);
        }
        text("]");
    }
    // Seven numbers: position x, y, z, then rotation x, y, z, w. LineReader::pose takes them in
    // this order.
    void pose(const VrPose& p) {
        const float v[7] = {p.position.x, p.position.y, p.position.z, p.rotation.x, p.rotation.y, p.rotation.z,
                            p.rotation.w};
        floats(v, 7);
    }
    void controller(const ControllerInput& c) {
        text("{\"pose\":");
        pose(c.pose);
        text(",\"held\":");
        number(c.held);
        text(",\"touched\":");
        number(c.touched);
        text(",\"near\":");
        number(c.near_touched);
        text(",\"axes\":");
        floats(c.axes.data(), c.axes.size());
        text("}");
    }
    // The length written, or 0 if anything did not fit. `start` must be the buffer given to the
    // constructor. No terminator is added.
    size_t finish(const char* start) const { return ok_ ? static_cast<size_t>(p_ - start) : 0; }

private:
    char* p_;
    char* end_;
    bool ok_ = true;
};

// Reads the writer's layout back: keys in the same order, spaces allowed between tokens.
class LineReader {
public:
    // `text` must end in a null character, and `error` must outlive the reader. After the first
    // failure the other calls consume no more tokens, so a whole line can be read in sequence and
    // ok() checked once at the end.
    LineReader(const char* text, std::string& error) : start_(text), p_(text), error_(error) {}
    bool ok() const { return ok_; }
    void expect(char c) {
        space();
        // At the end of the text *p_ is the terminator, which matches no expected character, so p_
        // never steps past it.
        if (ok_ && *p_ == c) ++p_;
        else fail(std::string("'") + c + "'");
    }
    // `"name":`, after a comma unless it is the object's first key.
    void key(std::string_view name, bool first = false) {
        if (!first) expect(',');
        expect('"');
        // The closing quote is part of the match: looking for "head" in "headset" finds an 's'
        // after four characters and fails. strncmp stops at the terminator, so p_[name.size()] is
        // looked at only when the whole name was there.
        if (ok_ && std::strncmp(p_, name.data(), name.size()) == 0 && p_[name.size()] == '"') p_ += name.size() + 1;
        else if (ok_) fail(cat("\"", name, "\""));
        expect(':');
    }
    template <class N>
    void number(N& out) {
        space();
        if (!ok_) return;
        // from_chars skips no spaces itself, hence the space() above, and ignores the locale. A
        // number too large for N also sets ec and fails the line.
        auto r = std::from_chars(p_, p_ + std::strlen(p_), out);
        if (r.ec != std::errc{}) fail("a number");
        else p_ = r.ptr;
    }
    void boolean(bool& out) {
        space();
        if (!ok_) return;
        if (std::strncmp(p_, "true", 4) == 0) {
            out = true;
            p_ += 4;
        } else if (std::strncmp(p_, "false", 5) == 0) {
            out = false;
            p_ += 5;
        } else {
            fail("true or false");
        }
    }
    void floats(float* v, size_t n) {
        expect('[');
        for (size_t i = 0; i < n; ++i) {
            if (i) expect(',');
            number(v[i]);
        }
        expect(']');
    }
    // `shorter` or `n` numbers; the ones a shorter list leaves out keep their values.
    void floats(float* v, size_t shorter, size_t n) {
        expect('[');
        for (size_t i = 0; i < n; ++i) {
            if (i) {
                space();
                // Here i numbers have been read. With `shorter` at 4, a ']' after the fourth ends
                // the list, while one after the third falls through to expect(',') and fails.
                if (ok_ && *p_ == ']' && i == shorter) break;
                expect(',');
            }
            number(v[i]);
        }
        expect(']');
    }
    void pose(VrPose& p) {
        float v[7];
        floats(v, 7);
        p = {{v[0], v[1], v[2]}, {v[3], v[4], v[5], v[6]}};
    }
    void controller(ControllerInput& c) {
        expect('{');
        key("pose", true);
        pose(c.pose);
        key("held");
        number(c.held);
        key("touched");
        number(c.touched);
        key("near");
        number(c.near_touched);
        key("axes");
        // Recordings made before the touchpad axes have the first four only.
        floats(c.axes.data(), old_axis_count, c.axes.size());
        expect('}');
    }
    /// True, past the comma, when another key follows (an optional one at the end).
    bool more() {
        space();
        if (!ok_ || *p_ != ',') return false;
        ++p_;
        return true;
    }
    // Like key(), for use after more(), which has already taken the comma that key() would ask
    // for.
    void key_after_comma(std::string_view name) {
        expect('"');
        if (ok_ && std::strncmp(p_, name.data(), name.size()) == 0 && p_[name.size()] == '"') p_ += name.size() + 1;
        else if (ok_) fail("\"" + std::string(name) + "\"");
        expect(':');
    }
    // Accepts the line ending that fgets leaves on, "\n" or "\r\n", and nothing else after the
    // object.
    void end() {
        space();
        while (ok_ && (*p_ == '\r' || *p_ == '\n')) ++p_;
        if (ok_ && *p_ != '\0') fail("the end of the line");
    }

private:
    void space() {
        while (*p_ == ' ' || *p_ == '\t') ++p_;
    }
    void fail(const std::string& wanted) {
        // The first failure keeps its message; what follows from it would only mislead. Columns
        // count from 1.
        if (!ok_) return;
        ok_ = false;
        error_ = "expected " + wanted + " at column " + std::to_string(p_ - start_ + 1);
    }
    const char* start_;
    const char* p_;
    std::string& error_;
    bool ok_ = true;
};

}  // namespace

// Returns the number of characters written, without newline or terminator, or 0 when the line does
// not fit in `size`. A negative `frame_time` leaves "dt" out. The order of the keys is the format:
// read_input_line expects exactly this order, so a change here needs the same change there.
size_t write_input_line(uint64_t frame, const VrInput& in, char* buffer, size_t size, double frame_time) {
    LineWriter w(buffer, size);
    w.text("{\"frame\":");
    w.number(frame);
    w.text(",\"headset\":");
    w.number(in.headset_type);
    w.text(",\"head\":");
    w.pose(in.head);
    w.text(",\"eye\":");
    const float eye[4] = {in.centre_eye_rotation.x, in.centre_eye_rotation.y, in.centre_eye_rotation.z,
                          in.centre_eye_rotation.w};
    w.floats(eye, 4);
    w.text(",\"active\":");
    w.number(in.active);
    w.text(",\"hand\":");
    w.number(static_cast<int>(in.dominant_hand));
    w.text(",\"input_focus\":");
    w.boolean(in.input_focus);
    w.text(",\"vr_focus\":");
    w.boolean(in.vr_focus);
    w.text(",\"left\":");
    w.controller(in.left);
    w.text(",\"right\":");
    w.controller(in.right);
    if (frame_time >= 0) {
        w.text(",\"dt\":");
        w.number(frame_time);
    }
    w.text("}");
    return w.finish(buffer);
}

// `in` and `frame_time` are set only when the whole line is good. `frame` is written as soon as it
// is parsed, so it may have changed even when this returns false.
bool read_input_line(const char* text, uint64_t& frame, VrInput& in, std::string& error, double* frame_time) {
    LineReader r(text, error);
    VrInput got;
    // Read as a plain int so its range can be checked before it becomes a Hand.
    int hand = 0;
    r.expect('{');
    r.key("frame", true);
    r.number(frame);
    r.key("headset");
    r.number(got.headset_type);
    r.key("head");
    r.pose(got.head);
    r.key("eye");
    float eye[4];
    r.floats(eye, 4);
    got.centre_eye_rotation = {eye[0], eye[1], eye[2], eye[3]};
    r.key("active");
    r.number(got.active);
    r.key("hand");
    r.number(hand);
    r.key("input_focus");
    r.boolean(got.input_focus);
    r.key("vr_focus");
    r.boolean(got.vr_focus);
    r.key("left");
    r.controller(got.left);
    r.key("right");
    r.controller(got.right);
    // Stays 0 for lines without "dt", which is what the recorder writes for a backend that is not
    // paced.
    double dt = 0;
    if (r.more()) {
        r.key_after_comma("dt");
        r.number(dt);
    }
    r.expect('}');
    r.end();
    if (!r.ok()) return false;
    // Written as a negated range so that NaN, which from_chars accepts, is refused as well.
    if (!(dt >= 0 && dt <= 10)) {
        error = "the frame time \"dt\" must be from 0 to 10 seconds";
        return false;
    }
    if (hand < 0 || hand > 2) {
        error = "the dominant hand must be 0, 1 or 2, not " + std::to_string(hand);
        return false;
    }
    got.dominant_hand = static_cast<Hand>(hand);
    in = got;
    if (frame_time) *frame_time = dt;
    return true;
}

namespace {
// Printed through %s from data(), which works because the view spans a whole literal and a
// terminator follows it.
constexpr std::string_view header_tag = "riffball input";
}

// False means the line is no header at all, as in an old recording. True means it is one, but a
// damaged header also returns true, with `error` set and `clock` untouched; callers pass an empty
// string and test it afterwards.
bool read_recording_header(const char* text, RecordingClock& clock, std::string& error) {
    // The 12 characters are the brace and the quoted key, exactly as RecordingVr::open writes
    // them. A frame line starts with {"frame" and is turned away here without a JSON parse.
    if (std::strncmp(text, "{\"recording\"", 12) != 0) return false;
    // Once per replay, so a parsed document is fine here; the line is at most line_capacity.
    const auto header = nlohmann::json::parse(text, nullptr, false);
    // Text that does not parse gives a discarded value instead of an exception. It is not an
    // object, so end() stands for "not found" and the checks below reject it.
    const auto tag = header.is_object() ? header.find("recording") : header.end();
    const auto number = header.is_object() ? header.find("frame_rate") : header.end();
    const auto simulated = header.is_object() ? header.find("simulated") : header.end();
    // Optional, from headset runs: false when missing.
    auto optional_flag = [&](const char* name, bool& out) {
        // A flag that is there but not a boolean makes the header damaged, rather than counting as
        // missing.
        const auto it = header.is_object() ? header.find(name) : header.end();
        if (it == header.end()) return true;
        if (!it->is_boolean()) return false;
        out = it->get<bool>();
        return true;
    };
    RecordingClock got;
    // The order matters: each iterator is compared with end() before it is dereferenced. A rate of
    // 0 passes; negative rates, NaN and rates above a million do not.
    if (tag == header.end() || !tag->is_string() || tag->get_ref<const std::string&>() != header_tag ||
        number == header.end() ||
        !number->is_number() || !(number->get<double>() >= 0) || number->get<double>() > 1e6 ||
        simulated == header.end() || !simulated->is_boolean() || !optional_flag("paced", got.paced) ||
        !optional_flag("device_origin", got.device_origin)) {
        error = "the header line is damaged (it gives the recording's frame rate)";
        return true;
    }
    got.frame_rate = number->get<double>();
    got.simulated = simulated->get<bool>();
    clock = got;
    return true;
}

// True only for a regular file that starts with a good header; otherwise `clock` keeps its values.
bool read_recording_clock(const std::filesystem::path& file, RecordingClock& clock) {
    std::error_code ec;
    // Checked before fopen, which would wait on a pipe that has no writer.
    if (!std::filesystem::is_regular_file(file, ec)) return false;
    std::FILE* in = std::fopen(file.c_str(), "r");
    if (!in) return false;
    char first[line_capacity];
    std::string problem;
    const bool header = std::fgets(first, sizeof first, in) && read_recording_header(first, clock, problem);
    std::fclose(in);
    return header && problem.empty();
}

// --- Recording ---

std::unique_ptr<RecordingVr> RecordingVr::open(std::unique_ptr<VrBackend> inner, const std::filesystem::path& file,
                                               std::string& error, RecordingClock clock) {
    std::FILE* out = std::fopen(file.c_str(), "w");
    if (!out) {
        error = "cannot write the input recording " + file.string() + ": " + std::strerror(errno);
        return nullptr;
    }
    // These two flags come from the backend, whatever the caller's clock says, and must be asked
    // for before `inner` is moved away below.
    clock.paced = inner->display_paced();
    clock.device_origin = inner->keeps_tracking_origin();
    auto recorder = std::unique_ptr<RecordingVr>(new RecordingVr(std::move(inner), out, file.string()));
    recorder->paced_ = clock.paced;
    char header[192];
    // A headset run's flags only where they are set, so other recordings keep the header they had.
    const int n = std::snprintf(header, sizeof header, "{\"recording\":\"%s\",\"frame_rate\":%.17g,\"simulated\":%s%s%s}\n",
                                header_tag.data(), clock.frame_rate, clock.simulated ? "true" : "false",
                                clock.paced ? ",\"paced\":true" : "", clock.device_origin ? ",\"device_origin\":true" : "");
    // A failed header write does not stop the run; finish() reports it.
    if (n > 0 && std::fwrite(header, 1, static_cast<size_t>(n), out) != static_cast<size_t>(n))
        recorder->write_errno_ = errno;
    return recorder;
}

// Closes the file when finish() was not called; write errors are then not reported.
RecordingVr::~RecordingVr() {
    if (out_) std::fclose(out_);
}

// After finish() the input still passes through, unrecorded.
void RecordingVr::read(VrInput& out, float elapsed) {
    inner_->read(out, elapsed);
    if (!out_) return;
    char line[line_capacity];
    // Frame 0, read at start-up, has no frame time of its own.
    const double frame_time = !paced_ ? -1 : frame_ == 0 ? 0 : frame_time_;
    // One byte is held back for the newline added below.
    const size_t n = write_input_line(frame_++, out, line, sizeof line - 1, frame_time);
    line[n] = '\n';
    // Keeps the first error. Should errno be 0 after a short write, EIO stands in, since 0 means
    // no error to finish().
    if (std::fwrite(line, 1, n + 1, out_) != n + 1 && write_errno_ == 0) write_errno_ = errno ? errno : EIO;
}

// Finishes the wrapped backend first, then the file. If both fail, `error` ends up with the
// recording's message. A second call just finishes the wrapped backend again.
bool RecordingVr::finish(std::string& error) {
    bool ok = inner_->finish(error);
    if (!out_) return ok;
    // Lines may still sit in the stream's buffer, so a full disk can show up as late as this flush
    // or the close.
    if (std::fflush(out_) != 0 && write_errno_ == 0) write_errno_ = errno;
    if (std::fclose(out_) != 0 && write_errno_ == 0) write_errno_ = errno;
    // Keeps read() and the destructor away from the closed stream.
    out_ = nullptr;
    if (write_errno_ != 0) {
        error = "the input recording " + name_ + " is incomplete: " + std::strerror(write_errno_);
        ok = false;
    }
    return ok;
}

// --- Replay ---

std::unique_ptr<ReplayVr> ReplayVr::open(const std::filesystem::path& file, std::string& error, RecordingClock run) {
    const std::string name = file.string();
    // Without blocking: a pipe or a device is told apart before anything waits on it.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot read the input recording " + name + ": " + std::strerror(errno);
        return nullptr;
    }
    struct stat info {};
    // Asks the open descriptor, not the path, so the file checked is the file read.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        error = "cannot read the input recording " + name + ": it is not a regular file (a pipe or a device "
                "cannot be replayed)";
        return nullptr;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE* in = ::fdopen(fd, "r");
    if (!in) {
        ::close(fd);
        error = "cannot read the input recording " + name + ": " + std::strerror(errno);
        return nullptr;
    }
    // From here the replay owns the stream, and its destructor closes it on the early returns
    // below.
    auto replay = std::unique_ptr<ReplayVr>(new ReplayVr(in, name));
    // The header, if the recording has one; an old recording starts with frame 0.
    char first[line_capacity];
    RecordingClock recorded;
    std::string problem;
    if (std::fgets(first, sizeof first, in) && read_recording_header(first, recorded, problem)) {
        if (!problem.empty()) {
            error = "cannot replay the input recording " + name + ": " + problem;
            return nullptr;
        }
        // A paced recording holds its own frame times, but run for a number of seconds at
        // another rate its frames would be counted out wrongly.
        if ((recorded.simulated || recorded.paced) && run.simulated && recorded.frame_rate != run.frame_rate) {
            char rates[200];
            std::snprintf(rates, sizeof rates,
                          "it was recorded at %g frames a second and this run has %g, so it would not repeat; "
                          "replay it with --frame-rate %g",
                          recorded.frame_rate, run.frame_rate, recorded.frame_rate);
            error = "cannot replay the input recording " + name + ": " + rates;
            return nullptr;
        }
        // Shifts the line numbers in the log messages by the header.
        replay->header_lines_ = 1;
        replay->clock_ = recorded;
    } else {
        // The line just read was not a header but frame 0, so advance() has to see it again. On an
        // empty file this also clears the end-of-file mark.
        std::rewind(in);
    }
    return replay;
}

ReplayVr::~ReplayVr() { std::fclose(in_); }

// A frame's time is needed before its input is read, so this reads the frame ahead and marks it.
// Asking twice moves on once, and the next read() returns the same frame the time belongs to.
double ReplayVr::display_frame_time() {
    if (!ahead_) {
        advance();
        ahead_ = true;
    }
    return last_frame_time_;
}

// The elapsed time is ignored: a call gives the next recorded frame, however long the last one
// took.
void ReplayVr::read(VrInput& out, float) {
    if (!ahead_) advance();
    ahead_ = false;
    out = last_;
}

// Moves last_ and last_frame_time_ on by one line. Any failure sets stopped_ for good, so a bad
// line is logged once and both values stay as they were.
void ReplayVr::advance() {
    const uint64_t wanted = frame_++;
    if (!stopped_) {
        char line[line_capacity];
        std::string error;
        uint64_t frame = 0;
        VrInput got;
        double frame_time = 0;
        // The checks go from the stream to the content: no line left, a line too long for the
        // buffer, a line that does not parse, a wrong frame number. A last line without a newline
        // is accepted, because the stream is then at its end.
        if (!std::fgets(line, sizeof line, in_)) {
            log_warning("input replay ", name_, " ended after ", wanted, " frames; the last one holds");
            stopped_ = true;
        } else if (std::strchr(line, '\n') == nullptr && !std::feof(in_)) {
            log_error("input replay ", name_, " line ", wanted + header_lines_ + 1, " is longer than ", line_capacity,
                      " characters; the last good frame holds");
            stopped_ = true;
        } else if (!read_input_line(line, frame, got, error, &frame_time)) {
            log_error("input replay ", name_, " line ", wanted + header_lines_ + 1, ": ", error, "; the last good frame holds");
            stopped_ = true;
        } else if (frame != wanted) {
            log_error("input replay ", name_, " line ", wanted + header_lines_ + 1, " is frame ", frame, ", expected frame ", wanted,
                      "; the last good frame holds");
            stopped_ = true;
        } else {
            last_ = got;
            last_frame_time_ = frame_time;
        }
    }
}

}  // namespace rt
