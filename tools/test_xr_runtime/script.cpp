// The test runtime's script, its report and its pictures.
//
// The script ($RIFFBALL_TEST_XR_SCRIPT) is one JSON object, every key optional:
//   {"refresh_rate": 90, "real_time": false, "eye_size": [320, 320], "fov": [-45, 45, 45, -45],
//    "ipd": 0.064, "profile": "/interaction_profiles/khr/simple_controller", "headset": true,
//    "report": "report.jsonl",
//    "frames": [
//      {"frame": 0, "head": [0, 0, 0, 0, 0, 0, 1],
//       "input": {"/user/hand/right/input/aim/pose": [0.2, -0.3, -0.1, 0, 0, 0, 1],
//                 "/user/hand/right/input/select/click": true}},
//      {"frame": 40, "capture": "eyes"}, {"frame": 60, "state": "visible"},
//      {"frame": 90, "state": "focused"}, {"frame": 120, "recenter": true},
//      {"frame": 200, "exit": true}]}
// Poses are OpenXR's: metres, +y up, -z ahead, [x, y, z, qx, qy, qz, qw]. A step happens when
// the game waits for that frame (xrWaitFrame calls counted from 0); what it sets holds until a
// later step changes it. "lose_instance": true makes the runtime go away; "late": N makes the
// frame miss N refreshes (its display time, and every later one, comes N periods later).
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <stb_image_write.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "tools/test_xr_runtime/test_runtime.h"

namespace testxr {
namespace {

using nlohmann::json;

// Fills out from a seven-number array and returns false for anything else. On false, out may
// already hold part of the pose, so callers must drop it or fall through to a case that doesn't
// use it.
bool read_pose(const json& v, XrPosef& out) {
    if (!v.is_array() || v.size() != 7) return false;
    for (const json& n : v)
        if (!n.is_number()) return false;
    out.position = {v[0].get<float>(), v[1].get<float>(), v[2].get<float>()};
    out.orientation = {v[3].get<float>(), v[4].get<float>(), v[5].get<float>(), v[6].get<float>()};
    const float l = std::sqrt(out.orientation.x * out.orientation.x + out.orientation.y * out.orientation.y +
                              out.orientation.z * out.orientation.z + out.orientation.w * out.orientation.w);
    // A rotation of length zero has no direction to normalise, so [x, y, z, 0, 0, 0, 0] is
    // refused. The negated test also catches NaN.
    if (!(l > 0)) return false;
    // rotate and inverse hold only for unit quaternions, so any length is accepted here and
    // scaled: 0, 0, 0, 2 becomes 0, 0, 0, 1.
    out.orientation = {out.orientation.x / l, out.orientation.y / l, out.orientation.z / l, out.orientation.w / l};
    return true;
}

// The JSON type picks the kind of input, and only the fields of that kind are written. A
// two-number array is a stick and a seven-number one a pose, so the two can't be confused.
bool read_input(const json& v, Input& in) {
    if (v.is_boolean()) {
        in.kind = Input::scalar;
        in.value = v.get<bool>() ? 1.0f : 0.0f;
    } else if (v.is_number()) {
        in.kind = Input::scalar;
        in.value = v.get<float>();
    } else if (v.is_array() && v.size() == 2 && v[0].is_number() && v[1].is_number()) {
        in.kind = Input::vector2;
        in.stick = {v[0].get<float>(), v[1].get<float>()};
    } else if (read_pose(v, in.where)) {
        in.kind = Input::pose;
        in.tracked = true;
    } else if (v.is_null()) {
        in.kind = Input::pose;  // a controller out of tracking
        in.tracked = false;
    } else {
        return false;
    }
    return true;
}

// An unrecognised name comes back as UNKNOWN, which load_script turns into an error, so that value
// can't be asked for in a script.
XrSessionState state_named(const std::string& name) {
    if (name == "focused") return XR_SESSION_STATE_FOCUSED;
    if (name == "visible") return XR_SESSION_STATE_VISIBLE;
    if (name == "synchronized") return XR_SESSION_STATE_SYNCHRONIZED;
    return XR_SESSION_STATE_UNKNOWN;
}

}  // namespace

// Zeroing alone would leave a quaternion of length zero, which is no rotation; w = 1 makes it the
// one that turns nothing.
XrPosef identity_pose() {
    XrPosef p{};
    p.orientation.w = 1;
    return p;
}

namespace {
// Needs a unit q. A quarter turn about +y, q = (0, 0.707, 0, 0.707), takes (0, 0, -1) to (-1, 0,
// 0): t.x is -1.414, which adds -1 to x and +1 to z.
XrVector3f rotate(const XrQuaternionf& q, const XrVector3f& v) {
    // v + 2w(u x v) + 2u x (u x v)
    const XrVector3f u{q.x, q.y, q.z};
    const XrVector3f t{2 * (u.y * v.z - u.z * v.y), 2 * (u.z * v.x - u.x * v.z), 2 * (u.x * v.y - u.y * v.x)};
    return {v.x + q.w * t.x + (u.y * t.z - u.z * t.y), v.y + q.w * t.y + (u.z * t.x - u.x * t.z),
            v.z + q.w * t.z + (u.x * t.y - u.y * t.x)};
}
// The Hamilton product a * b: as a rotation it applies b first and then a, so the arguments can't
// be swapped.
XrQuaternionf multiply(const XrQuaternionf& a, const XrQuaternionf& b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}
}  // namespace

// Takes q, given in p's frame, into the space p is given in: q's offset is turned by p before p's
// position is added. The order matters, as compose(q, p) is in general another pose.
XrPosef compose(const XrPosef& p, const XrPosef& q) {
    XrPosef out;
    const XrVector3f moved = rotate(p.orientation, q.position);
    out.position = {p.position.x + moved.x, p.position.y + moved.y, p.position.z + moved.z};
    out.orientation = multiply(p.orientation, q.orientation);
    return out;
}

// The conjugate undoes a unit rotation. The position has to be turned by it as well as negated, so
// that compose(p, inverse(p)) comes back to the identity.
XrPosef inverse(const XrPosef& p) {
    XrPosef out;
    out.orientation = {-p.orientation.x, -p.orientation.y, -p.orientation.z, p.orientation.w};
    const XrVector3f back = rotate(out.orientation, p.position);
    out.position = {-back.x, -back.y, -back.z};
    return out;
}

// Builds the script in a local and moves it to out only at the end, so on false out is untouched
// and error says why. With the variable unset or empty it succeeds with the defaults and no steps.
bool load_script(Script& out, std::string& error) {
    Script s;
    s.head = identity_pose();
    const char* named = std::getenv("RIFFBALL_TEST_XR_SCRIPT");
    if (!named || !*named) {
        out = s;
        return true;
    }
    const std::filesystem::path file(named);
    s.dir = file.parent_path();
    std::ifstream in(file);
    if (!in) {
        error = file.string() + ": cannot be read";
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    // With exceptions off, bad JSON gives a discarded value, which is not an object and so fails
    // the next test.
    const json doc = json::parse(text.str(), nullptr, false);
    if (!doc.is_object()) {
        error = file.string() + ": not a JSON object";
        return false;
    }
    const std::string at = file.string() + ": ";
    // A value of the wrong type, a short array or a step without "frame" throws from the JSON
    // library; the catch below turns each into an error message.
    try {
        s.refresh_rate = doc.value("refresh_rate", 90.0);
        s.real_time = doc.value("real_time", false);
        if (doc.contains("eye_size")) {
            s.width = doc["eye_size"].at(0).get<uint32_t>();
            s.height = doc["eye_size"].at(1).get<uint32_t>();
        }
        if (doc.contains("fov"))
            for (size_t i = 0; i < 4; ++i) s.fov[i] = doc["fov"].at(i).get<float>();
        s.ipd = doc.value("ipd", s.ipd);
        s.profile = doc.value("profile", s.profile);
        s.headset = doc.value("headset", true);
        // A relative report path is taken from the script's own directory, not the working
        // directory; an absolute one replaces it.
        if (doc.contains("report")) s.report = s.dir / doc["report"].get<std::string>();
        if (!(s.refresh_rate >= 1 && s.refresh_rate <= 1000) || s.width < 1 || s.height < 1 || s.width > 8192 ||
            s.height > 8192) {
            error = at + "refresh_rate (1 to 1000) or eye_size (1 to 8192) out of range";
            return false;
        }
        for (const json& f : doc.value("frames", json::array())) {
            Step step;
            step.frame = f.at("frame").get<uint64_t>();
            if (f.contains("state")) {
                step.target = state_named(f["state"].get<std::string>());
                if (step.target == XR_SESSION_STATE_UNKNOWN) {
                    error = at + "\"state\" must be focused, visible or synchronized";
                    return false;
                }
            }
            step.exit = f.value("exit", false);
            step.lose_instance = f.value("lose_instance", false);
            step.recenter = f.value("recenter", false);
            step.late = f.value("late", 0u);
            step.capture = f.value("capture", std::string());
            if (f.contains("head")) {
                step.has_head = read_pose(f["head"], step.head);
                if (!step.has_head) {
                    error = at + "\"head\" must be [x, y, z, qx, qy, qz, qw]";
                    return false;
                }
            }
            // Kept in a named local because items() only refers to the object: a temporary would
            // be gone before the loop ran.
            const json inputs = f.value("input", json::object());
            for (const auto& [path, value] : inputs.items()) {
                Input input;
                input.path = path;
                if (path.rfind("/user/", 0) != 0 || !read_input(value, input)) {
                    error = at + "input " + path + ": a path below /user/ and true, false, a number, [x, y] or a pose";
                    return false;
                }
                // s.inputs holds one entry for each distinct path and steps refer to it by index.
                // Two steps that set the same click share one entry, so entries must not be
                // removed or reordered afterwards.
                size_t index = 0;
                while (index < s.inputs.size() && s.inputs[index].path != path) ++index;
                if (index == s.inputs.size()) {
                    // The entry starts at rest, with its kind taken from the first mention in the
                    // file: a click first set to true at frame 40 starts as a scalar of 0. The
                    // value itself goes only into the step.
                    Input rest = input;
                    rest.value = 0;
                    rest.stick = {};
                    rest.tracked = false;
                    s.inputs.push_back(rest);
                }
                step.inputs.emplace_back(index, input);
            }
            s.steps.push_back(std::move(step));
        }
    } catch (const json::exception& e) {
        error = at + e.what();
        return false;
    }
    // Steps may be written in any order. The stable sort keeps those of the same frame in file
    // order.
    std::stable_sort(s.steps.begin(), s.steps.end(), [](const Step& a, const Step& b) { return a.frame < b.frame; });
    out = std::move(s);
    return true;
}

// Writes one printf-style line, adding the newline itself, and does nothing when no report is
// open. The flush hands each line over at once, so lines already written survive if the process
// dies.
void report(Instance& in, const char* format, ...) {
    if (!in.report) return;
    va_list args;
    va_start(args, format);
    std::vfprintf(in.report, format, args);
    va_end(args);
    std::fputc('\n', in.report);
    std::fflush(in.report);
}

// Reads each eye's last released image back from GL and writes its rect as a PNG. It needs a
// current GL context, and each rect must lie within its swapchain's image. It stops at the first
// failure, leaving any picture already written.
bool capture(const Swapchain* const* eyes, const XrRect2Di* rects, size_t count, const std::filesystem::path& base,
             std::string& error) {
    GLint texture = 0, alignment = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    // Rows must be packed without padding to fit the buffer below: under an alignment of 8, an odd
    // width would pad each row by 4 bytes and overrun it.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    bool ok = true;
    for (size_t i = 0; i < count && ok; ++i) {
        const Swapchain& sc = *eyes[i];
        if (sc.released < 0) {
            error = "no image was released to show";
            ok = false;
            // Leaves the loop rather than returning, so that the caller's texture binding and pack
            // alignment are still restored below.
            break;
        }
        std::vector<uint8_t> all(static_cast<size_t>(sc.width) * sc.height * 4);
        glBindTexture(GL_TEXTURE_2D, sc.textures[static_cast<size_t>(sc.released)]);
        // This call has no way to ask for part of a texture, so the whole image is fetched and the
        // rect cut out afterwards.
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, all.data());
        const XrRect2Di& r = rects[i];
        const auto w = static_cast<size_t>(r.extent.width), h = static_cast<size_t>(r.extent.height);
        std::vector<uint8_t> picture(w * h * 4);
        // GL's rows go bottom up; a picture's top down.
        for (size_t y = 0; y < h; ++y) {
            // With offset.y = 0 and h = 320, picture row 0 comes from GL row 319 and row 319 from
            // GL row 0.
            const size_t from_row = static_cast<size_t>(r.offset.y) + (h - 1 - y);
            std::copy_n(all.data() + (from_row * sc.width + static_cast<size_t>(r.offset.x)) * 4, w * 4, picture.data() + y * w * 4);
        }
        const std::string file = base.string() + (i == 0 ? "_left.png" : "_right.png");
        if (!stbi_write_png(file.c_str(), static_cast<int>(w), static_cast<int>(h), 4, picture.data(), static_cast<int>(w * 4))) {
            error = "cannot write " + file;
            ok = false;
        }
    }
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    return ok;
}

}  // namespace testxr
