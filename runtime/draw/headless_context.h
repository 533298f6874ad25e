// Drawing without a display: an OpenGL 3.3 core context on EGL's surfaceless platform (Mesa's
// llvmpipe, no X server, no window) rendering into an offscreen framebuffer; and PNG files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace rt {

/// An EGL surfaceless GL context with a colour + depth framebuffer of a fixed size, current on
/// the calling thread for its whole life. One at a time per thread.
class HeadlessContext {
public:
    /// Makes the context current and its framebuffer bound; check `ok()`.
    HeadlessContext(int width, int height);
    ~HeadlessContext();
    HeadlessContext(const HeadlessContext&) = delete;
    HeadlessContext& operator=(const HeadlessContext&) = delete;

    /// False when EGL, the surfaceless platform or GL 3.3 core is not there; `error()` says
    /// what is missing and how to install it.
    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    int width() const { return width_; }
    int height() const { return height_; }
    /// Binds the offscreen framebuffer again (after other code bound another).
    void bind() const;

private:
    struct Egl;
    std::unique_ptr<Egl> egl_;
    std::string error_;
    int width_ = 0, height_ = 0;
    uint32_t framebuffer_ = 0, color_ = 0, depth_ = 0;
};

/// Writes `rgba` (width * height * 4 bytes, top row first) as a PNG file. False with `error`
/// set when the file cannot be written.
bool write_png(const std::filesystem::path& file, int width, int height, const std::vector<uint8_t>& rgba,
               std::string& error);

}  // namespace rt
