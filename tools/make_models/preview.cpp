/*
 * Draws PNG pictures of .glb models with a small software rasteriser. write_previews loads each
 * model, poses it through posed_triangles, frames it by its rest bounds and writes one still
 * picture and a sheet for each clip; afterwards it makes sheets of models placed together. A
 * camera from aim and a depth-tested Picture carry each drawing, in coordinates twice the written
 * size. A model that fails is reported and makes the result false, while the loop goes on to the
 * next.
 */
#include "preview.h"

#include <tiny_gltf.h>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "posed.h"

namespace mdl {

namespace {

struct Shade {
    Vec3 color{0.8f, 0.8f, 0.8f};
    Vec3 emission;
};

// A picture in linear colour, drawn at twice its size and averaged down when written.
struct Picture {
    int width = 0, height = 0;  // of the written file
    std::vector<Vec3> color;
    std::vector<float> depth;   // 1/z, 0 = nothing drawn yet
    // Four samples for each written pixel. The depth buffer takes its size from color, which works
    // because members are initialised in the order they are declared: color has to stay above
    // depth.
    Picture(int w, int h) : width(w), height(h), color(static_cast<size_t>(w * h * 4)), depth(color.size(), 0.0f) {
        for (int y = 0; y < h * 2; ++y)
            for (int x = 0; x < w * 2; ++x) {
                const float t = static_cast<float>(y) / static_cast<float>(h * 2);
                color[static_cast<size_t>(y * w * 2 + x)] = lerp(Vec3{0.11f, 0.12f, 0.16f}, Vec3{0.03f, 0.03f, 0.05f}, t);
            }
    }
};

struct Camera {
    Vec3 eye, right, up, forward;
    float focal = 1;
    float cx = 0, cy = 0;
};

struct Bounds {
    // Inside out to begin with, so the first point sets both ends. With no points, min stays above
    // max.
    Vec3 min{1e9f, 1e9f, 1e9f}, max{-1e9f, -1e9f, -1e9f};
    void add(Vec3 p) {
        min = {std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z)};
        max = {std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z)};
    }
};

// Looks at `centre` from `direction`, far enough that a sphere of `radius` fills the panel. The
// view is right-handed, as the file is: seen from the front (+z), the picture's right is +x, the
// model's own left, as the player sees it in the game.
Camera aim(Vec3 centre, float radius, Vec3 direction, int x0, int y0, int size) {
    const float fov = 30 * pi / 180;
    Camera c;
    c.forward = normalize(-direction);
    // Sine and not tangent, because the edges of the view touch the sphere at its sides: radius /
    // sin(15 degrees) is about 3.86 radii, and the 1.02 adds a thin margin.
    c.eye = centre + normalize(direction) * (radius / std::sin(fov / 2) * 1.02f);
    // A direction straight up or down would make this cross product zero, so callers must give one
    // that leans to the front or side.
    c.right = normalize(cross(c.forward, {0, 1, 0}));
    c.up = cross(c.right, c.forward);
    c.focal = static_cast<float>(size) / 2 / std::tan(fov / 2);
    c.cx = static_cast<float>(x0) + static_cast<float>(size) / 2;
    c.cy = static_cast<float>(y0) + static_cast<float>(size) / 2;
    return c;
}

// Projects each triangle, then tests the pixels of its bounding box with barycentric weights. x0,
// y0 and size limit the drawing to one panel, so neighbouring panels cannot run into each other.
void draw(Picture& pic, const Camera& cam, const std::vector<PosedTriangle>& tris, const std::vector<Shade>& shades,
          int x0, int y0, int size) {
    const int stride = pic.width * 2;
    const Vec3 key = normalize(Vec3{-0.45f, 0.8f, 0.55f}), fill = normalize(Vec3{0.7f, 0.15f, 0.3f});
    for (const PosedTriangle& t : tris) {
        float sx[3], sy[3], iz[3];
        bool behind = false;
        for (int k = 0; k < 3; ++k) {
            const Vec3 d = t.position[static_cast<size_t>(k)] - cam.eye;
            const float z = dot(d, cam.forward);
            // A triangle with a corner this close to the eye, or behind it, is dropped whole and
            // not cut. The clamp below only keeps 1/z finite until then.
            if (z < 0.01f) behind = true;
            iz[k] = 1 / std::max(z, 0.01f);
            sx[k] = cam.cx + dot(d, cam.right) * iz[k] * cam.focal;
            sy[k] = cam.cy - dot(d, cam.up) * iz[k] * cam.focal;
        }
        if (behind) continue;
        // Twice the signed area. Dividing the weights by it makes them positive inside for either
        // winding, so both sides of a triangle get drawn; slivers near zero are skipped before
        // that division.
        const float area = (sx[1] - sx[0]) * (sy[2] - sy[0]) - (sy[1] - sy[0]) * (sx[2] - sx[0]);
        if (std::fabs(area) < 1e-6f) continue;
        const Vec3 geometric = cross(t.position[1] - t.position[0], t.position[2] - t.position[0]);
        const bool back = dot(geometric, cam.eye - t.position[0]) < 0;
        const Shade shade = t.material >= 0 && t.material < static_cast<int>(shades.size())
                                ? shades[static_cast<size_t>(t.material)]
                                : Shade{};
        const int minx = std::max(x0, static_cast<int>(std::floor(std::min({sx[0], sx[1], sx[2]}))));
        const int maxx = std::min(x0 + size - 1, static_cast<int>(std::ceil(std::max({sx[0], sx[1], sx[2]}))));
        const int miny = std::max(y0, static_cast<int>(std::floor(std::min({sy[0], sy[1], sy[2]}))));
        const int maxy = std::min(y0 + size - 1, static_cast<int>(std::ceil(std::max({sy[0], sy[1], sy[2]}))));
        for (int y = miny; y <= maxy; ++y)
            for (int x = minx; x <= maxx; ++x) {
                const float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
                const float w0 = ((sx[2] - sx[1]) * (py - sy[1]) - (sy[2] - sy[1]) * (px - sx[1])) / area;
                const float w1 = ((sx[0] - sx[2]) * (py - sy[2]) - (sy[0] - sy[2]) * (px - sx[2])) / area;
                const float w2 = 1 - w0 - w1;
                if (w0 < 0 || w1 < 0 || w2 < 0) continue;
                // 1/z, unlike z, changes evenly across the screen, so plain weights can blend it.
                // Larger is nearer, and on a tie the triangle drawn first stays.
                const float depth = w0 * iz[0] + w1 * iz[1] + w2 * iz[2];
                const size_t at = static_cast<size_t>(y * stride + x);
                if (depth <= pic.depth[at]) continue;
                pic.depth[at] = depth;
                // The weights are multiplied by 1/z to follow the perspective: midway between
                // corners at z = 1 and z = 3 the factors are 0.5 and 0.167, so the near corner
                // counts for three quarters. Normalising makes a division by the depth needless.
                Vec3 n = normalize(t.normal[0] * (w0 * iz[0]) + t.normal[1] * (w1 * iz[1]) + t.normal[2] * (w2 * iz[2]));
                if (back) {
                    // Backs are painted magenta whatever their material, so a face turned the
                    // wrong way or a view into an open shell stands out.
                    pic.color[at] = Vec3{0.9f, 0.0f, 0.9f} * (0.4f + 0.6f * std::fabs(dot(n, key)));
                    continue;
                }
                // A smoothed normal can lean away from the eye on a face seen from its front; the
                // flat normal then lights it.
                if (dot(n, cam.eye - t.position[0]) < 0 && length(geometric) > 0) n = normalize(geometric);
                const float light = 0.22f + 0.7f * std::max(0.0f, dot(n, key)) + 0.25f * std::max(0.0f, dot(n, fill));
                pic.color[at] = shade.color * light + shade.emission;
            }
    }
}

bool write_png(const Picture& pic, const std::filesystem::path& file) {
    std::vector<unsigned char> rgb(static_cast<size_t>(pic.width * pic.height * 3));
    const int stride = pic.width * 2;
    for (int y = 0; y < pic.height; ++y)
        for (int x = 0; x < pic.width; ++x) {
            Vec3 sum;
            // k / 2 gives the row and k % 2 the column in the 2 by 2 block. Averaging comes before
            // the gamma curve because only linear values add up like light: one white sample among
            // three black gives 0.25, written as 136 and not 64.
            for (int k = 0; k < 4; ++k) sum = sum + pic.color[static_cast<size_t>((y * 2 + k / 2) * stride + x * 2 + k % 2)];
            const Vec3 c = sum * 0.25f;
            const float channels[3] = {c.x, c.y, c.z};
            for (int ch = 0; ch < 3; ++ch) {
                // Linear to sRGB, roughly.
                const float v = std::pow(std::clamp(channels[ch], 0.0f, 1.0f), 1 / 2.2f);
                rgb[static_cast<size_t>((y * pic.width + x) * 3 + ch)] = static_cast<unsigned char>(v * 255 + 0.5f);
            }
        }
    return stbi_write_png(file.c_str(), pic.width, pic.height, 3, rgb.data(), pic.width * 3) != 0;
}

// One entry per material in the file's order, so a triangle's material number indexes the result
// directly. Textures are not read.
std::vector<Shade> shades_of(const tinygltf::Model& model) {
    std::vector<Shade> out;
    for (const tinygltf::Material& m : model.materials) {
        Shade s;
        const auto& c = m.pbrMetallicRoughness.baseColorFactor;
        if (c.size() >= 3) s.color = {float(c[0]), float(c[1]), float(c[2])};
        // Strength can lift emission past 1: a factor of 0.5 at strength 4 gives 2, which
        // write_png cuts to full brightness.
        float strength = 1;
        auto ext = m.extensions.find("KHR_materials_emissive_strength");
        if (ext != m.extensions.end() && ext->second.Has("emissiveStrength"))
            strength = static_cast<float>(ext->second.Get("emissiveStrength").GetNumberAsDouble());
        if (m.emissiveFactor.size() == 3)
            s.emission = Vec3{float(m.emissiveFactor[0]), float(m.emissiveFactor[1]), float(m.emissiveFactor[2])} * strength;
        out.push_back(s);
    }
    return out;
}

Bounds bounds_of(const std::vector<PosedTriangle>& tris) {
    Bounds b;
    for (const PosedTriangle& t : tris)
        for (const Vec3& p : t.position) b.add(p);
    return b;
}

// Four moments of a clip from the front left, and the same from the figure's left side.
bool write_sheet(const std::filesystem::path& file, const std::function<std::vector<PosedTriangle>(float)>& pose,
                 const std::vector<Shade>& shades, float seconds, Vec3 centre, float radius) {
    // In written pixels; aim and draw work on the doubled canvas and so get frame * 2.
    const int frame = 320;
    Picture sheet(frame * 4, frame * 2);
    for (int k = 0; k < 4; ++k) {
        // For a clip of 2 s the moments are 0, 0.5, 1 and 1.5; the end is left out, as in a loop
        // it repeats the start. Centre and radius stay the same in each frame, so movement through
        // space shows.
        const auto tris = pose(seconds * static_cast<float>(k) / 4);
        draw(sheet, aim(centre, radius * 1.2f, {-0.35f, 0.3f, 1}, k * frame * 2, 0, frame * 2), tris, shades, k * frame * 2,
             0, frame * 2);
        draw(sheet, aim(centre, radius * 1.2f, {1, 0.15f, 0}, k * frame * 2, frame * 2, frame * 2), tris, shades,
             k * frame * 2, frame * 2, frame * 2);
    }
    return write_png(sheet, file);
}

// Models drawn together as a level designer would place them: a guest model at a named node of
// its host, playing one of its clips.
struct Assembly {
    const char* host;
    const char* node;
    const char* guest;
    const char* clip;
};
// Host and guest are file names without their extension. A pair whose model, node or clip is not
// found is passed over without counting as a failure.
constexpr Assembly kAssemblies[] = {{"drum_kit", "drummer_seat", "drummer", "drum"}, {"drum_kit", "drummer_seat", "drummer", "sit"}};

}  // namespace

bool write_previews(const std::filesystem::path& models_dir, const std::filesystem::path& out_dir) {
    std::error_code ec;
    std::filesystem::create_directories(out_dir, ec);
    // A models folder that cannot be opened gives an empty list and is reported like one without
    // models.
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(models_dir, ec))
        if (entry.path().extension() == ".glb") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    if (files.empty()) {
        std::fprintf(stderr, "make_models: no .glb files in %s\n", models_dir.c_str());
        return false;
    }
    bool ok = true;
    std::map<std::string, tinygltf::Model> loaded;
    for (const auto& file : files) {
        const std::string name = file.stem().string();
        tinygltf::Model model;
        tinygltf::TinyGLTF loader;
        std::string error, warning;
        if (!loader.LoadBinaryFromFile(&model, &error, &warning, file.string())) {
            std::fprintf(stderr, "make_models: %s: %s\n", file.c_str(), error.c_str());
            ok = false;
            continue;
        }
        try {
            const std::vector<Shade> shades = shades_of(model);
            const std::vector<PosedTriangle> rest = posed_triangles(model, -1, 0);
            const Bounds b = bounds_of(rest);
            const Vec3 centre = (b.min + b.max) * 0.5f;
            // Half the diagonal reaches from the centre to the corners of the box. The minimum
            // keeps the eye off the centre when the model is a single point.
            const float radius = std::max(length(b.max - b.min) * 0.5f, 0.01f);
            const Vec3 size = b.max - b.min;
            std::printf("%-14s %6zu triangles  %5.2f x %5.2f x %5.2f m  x %+.2f..%+.2f  y %+.2f..%+.2f  z %+.2f..%+.2f\n",
                        name.c_str(), rest.size(), size.x, size.y, size.z, b.min.x, b.max.x, b.min.y, b.max.y,
                        b.min.z, b.max.z);
            const int panel = 512;
            Picture still(panel * 2, panel);
            // Hung things (all below their origin) are seen from below, as from the floor.
            const float up = b.max.y <= 0.01f ? -1.0f : 1.0f;
            draw(still, aim(centre, radius, {0, 0.3f * up, 1}, 0, 0, panel * 2), rest, shades, 0, 0, panel * 2);
            draw(still, aim(centre, radius, {-0.75f, 0.55f * up, 0.8f}, panel * 2, 0, panel * 2), rest, shades, panel * 2, 0,
                 panel * 2);
            // The write stands before the && so that it still happens after an earlier failure.
            ok = write_png(still, out_dir / (name + ".png")) && ok;
            for (size_t c = 0; c < model.animations.size(); ++c) {
                const int clip = static_cast<int>(c);
                ok = write_sheet(out_dir / (name + "-" + model.animations[c].name + ".png"),
                                 [&](float t) { return posed_triangles(model, clip, t); }, shades,
                                 clip_length(model, clip), centre, radius) &&
                     ok;
            }
            // Moved only now, since the sheets above read the model through a reference. A model
            // that threw is not kept, so its pairs are skipped.
            loaded.emplace(name, std::move(model));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "make_models: %s: %s\n", file.c_str(), e.what());
            ok = false;
        }
    }
    for (const Assembly& a : kAssemblies) {
        auto host = loaded.find(a.host), guest = loaded.find(a.guest);
        if (host == loaded.end() || guest == loaded.end()) continue;
        try {
            int node = -1;
            for (size_t i = 0; i < host->second.nodes.size(); ++i)
                if (host->second.nodes[i].name == a.node) node = static_cast<int>(i);
            const int clip = find_clip(guest->second, a.clip);
            if (node < 0 || clip < 0) continue;
            const Mat4 place = node_world(host->second, -1, 0)[static_cast<size_t>(node)];
            std::vector<Shade> shades = shades_of(host->second);
            const std::vector<Shade> guest_shades = shades_of(guest->second);
            // Guest materials go after the host's, so guest numbers shift by this much: with five
            // host materials, guest 2 becomes 7, while -1 stays -1.
            const int offset = static_cast<int>(shades.size());
            shades.insert(shades.end(), guest_shades.begin(), guest_shades.end());
            // The host is shown at rest throughout, so it is posed once and copied for each
            // moment.
            const std::vector<PosedTriangle> fixed = posed_triangles(host->second, -1, 0);
            auto together = [&](float t) {
                std::vector<PosedTriangle> all = fixed;
                for (PosedTriangle tri : posed_triangles(guest->second, clip, t)) {
                    for (size_t k = 0; k < 3; ++k) {
                        tri.position[k] = place.point(tri.position[k]);
                        tri.normal[k] = normalize(place.direction(tri.normal[k]));
                    }
                    if (tri.material >= 0) tri.material += offset;
                    all.push_back(tri);
                }
                return all;
            };
            // Framed by the first moment. 0.45 of the diagonal falls short of the enclosing
            // sphere, but write_sheet multiplies it by 1.2, which makes 0.54.
            const Bounds b = bounds_of(together(0));
            ok = write_sheet(out_dir / (std::string(a.host) + "+" + a.guest + "-" + a.clip + ".png"), together, shades,
                             clip_length(guest->second, clip), (b.min + b.max) * 0.5f,
                             length(b.max - b.min) * 0.45f) &&
                 ok;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "make_models: %s with %s: %s\n", a.host, a.guest, e.what());
            ok = false;
        }
    }
    return ok;
}

}  // namespace mdl
