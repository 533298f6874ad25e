/*
 * Steps the game on a simulated clock and turns what it shows and plays into a video file. The
 * narration is spoken before the game starts, because its spans decide both when captions show and
 * when the game's sound is lowered. The sound of each game frame is then mixed with the voice and
 * written, and every third frame is drawn with the cards and caption over it. The mixer keeps time
 * by counting samples and the overlay by the picture's number, so frames must go through in order
 * without gaps. The first failure ends the film with the error set.
 */
#include "filming.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>
#include <vector>

#include <unistd.h>

#include "game/autoplay/autoplay_bot.h"
#include "game/core/score_mgr.h"
#include "narration.h"
#include "plans.h"
#include "runtime/app/engine.h"
#include "runtime/base/log.h"
#include "runtime/components/text_label.h"
#include "runtime/draw/headless_context.h"
#include "runtime/draw/renderer.h"
#include "runtime/render/canvas.h"
#include "runtime/storage/key_value_store.h"
#include "runtime/video/video_writer.h"

namespace film {

namespace {

constexpr int game_rate = 90;   // the engine's frames a second, as on a headset
constexpr int film_rate = 30;   // the film's
// 90 / 30 = 3. The division is a whole one, so the game's rate must stay a multiple of the film's:
// at 25 pictures a second it would still give 3, and the picture would run slower than the sound.
constexpr int frames_per_picture = game_rate / film_rate;
constexpr size_t caption_width = 46;  // characters a caption line holds

const rt::Color subtitle_yellow{1, 0.85f, 0.3f, 1};

// Breaks `words` into lines of at most caption_width characters, at spaces.
std::string wrapped(const std::string& words) {
    std::string out, line;
    size_t at = 0;
    while (at < words.size()) {
        size_t end = words.find(' ', at);
        if (end == std::string::npos) end = words.size();
        const std::string word = words.substr(at, end - at);
        // The 1 is the space before the word. "Point your controller at the pinball, and pull" is
        // exactly 46 characters and fits; "the" would make it 50 and starts the next line. A
        // single word longer than the limit is not cut and stands on a line of its own.
        if (!line.empty() && line.size() + 1 + word.size() > caption_width) {
            out += line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        at = end + 1;
    }
    return out + line;
}

// What the film lays over the game: a fullscreen canvas kept across the game's scene loads,
// with one group of objects per card and one caption strip.
class Overlay {
public:
    // Keeps references to the plan and the narration, so both must outlive the overlay. cards_ is
    // filled in the order of plan.cards, and show() pairs the two by index.
    Overlay(rt::World& world, const Plan& plan, const Narration& narration, float aspect)
        : plan_(plan), narration_(narration) {
        rt::SceneObject& root = world.create_object("Film Overlay");
        root.add<rt::Canvas>().fullscreen = true;
        world.keep_across_loads(root);
        for (const Card& card : plan.cards) {
            rt::SceneObject& group = world.create_object("Card", &root);
            // Sizes are in picture heights: at 1280x720 the aspect is 1.78, so a backdrop 1.78
            // wide and 1 high covers the whole picture.
            add_backdrop(world, group, {0, 0}, {aspect, 1}, card.backdrop);
            // A title alone sits in the middle; with a subtitle it moves up to leave room below.
            add_label(world, group, card.title, {0, card.subtitle.empty() ? 0.0f : 0.06f}, 2.2f, rt::Color::white());
            if (!card.subtitle.empty()) add_label(world, group, card.subtitle, {0, -0.1f}, 1.1f, subtitle_yellow);
            cards_.push_back(&group);
        }
        caption_ = &world.create_object("Caption", &root);
        add_backdrop(world, *caption_, {0, -0.4f}, {aspect, 0.15f}, 0.6f);
        caption_text_ = &add_label(world, *caption_, "", {0, -0.4f}, 0.75f, rt::Color::white());
    }

    // Shows what belongs at `seconds` into the film.
    void show(double seconds) {
        // The end is exclusive: a card from 0 to 4 s is still up in picture 119 (3.97 s) and gone
        // in picture 120 (4.0 s), so cards that follow on from each other never overlap.
        for (size_t i = 0; i < cards_.size(); ++i)
            cards_[i]->set_active(seconds >= plan_.cards[i].start && seconds < plan_.cards[i].end);
        const Narration::Span* said = nullptr;
        // A caption stays 0.4 s after its last word. The loop runs to the end, so when the next
        // line starts within that time, the later line takes the strip.
        for (const Narration::Span& s : narration_.spoken)
            if (seconds >= s.from && seconds < s.to + 0.4) said = &s;
        caption_->set_active(said != nullptr);
        // The text is wrapped and set once per line, not for each picture. Lines are told apart by
        // their address in narration_.spoken, so that list must not change while the overlay is in
        // use.
        if (said && shown_caption_ != said) {
            caption_text_->text = wrapped(said->words);
            shown_caption_ = said;
        }
    }

private:
    static void add_backdrop(rt::World& world, rt::SceneObject& group, rt::Vec3 at, rt::Vec3 size, float opacity) {
        rt::SceneObject& o = world.create_object("Backdrop", &group);
        o.set_local_position({at.x, at.y, 0});
        o.set_local_scale({size.x, size.y, 1});
        o.add<rt::Image>().color = {0, 0, 0, opacity};
    }
    static rt::TextLabel& add_label(rt::World& world, rt::SceneObject& group, const std::string& text, rt::Vec3 at,
                                    float size, rt::Color color) {
        rt::SceneObject& o = world.create_object("Text", &group);
        o.set_local_position({at.x, at.y, 0});
        o.set_local_scale({size, size, size});
        auto& label = o.add<rt::TextLabel>();
        label.text = text;
        label.color = color;
        return label;
    }

    const Plan& plan_;
    const Narration& narration_;
    std::vector<rt::SceneObject*> cards_;
    rt::SceneObject* caption_ = nullptr;
    rt::TextLabel* caption_text_ = nullptr;
    const Narration::Span* shown_caption_ = nullptr;
};

// The game's sound, lowered under the voice while a line is spoken, plus the voice.
class Mixer {
public:
    explicit Mixer(const Narration& narration) : narration_(narration) {}

    // Takes interleaved stereo and gives back as many samples. sample_ counts left and right pairs
    // across calls and is the mixer's clock, so the game's sound must be passed in once, in order
    // and from the first frame, or the voice slips against the picture.
    void mix(std::span<const float> game, std::vector<float>& out) {
        out.resize(game.size());
        constexpr float under_voice = 0.35f, alone = 0.85f;
        constexpr float slew = 1.0f / (0.15f * Narration::rate);  // a 150 ms fade either way
        for (size_t i = 0; i + 1 < game.size(); i += 2, ++sample_) {
            const double t = static_cast<double>(sample_) / Narration::rate;
            bool speaking = false;
            for (const Narration::Span& s : narration_.spoken) speaking = speaking || (t >= s.from && t < s.to);
            const float target = speaking ? under_voice : alone;
            // Moves the gain towards its target by at most 1/7200 a sample, which avoids a click.
            // That is 150 ms for a change of 1, so the 0.5 between the two levels takes 3600
            // samples, or 75 ms.
            gain_ += std::clamp(target - gain_, -slew, slew);
            // The mono voice goes equally to both channels, and is silent past the end of its
            // track.
            const float voice = sample_ < narration_.voice.size() ? narration_.voice[sample_] : 0.0f;
            // The sum can pass full scale: game sound at 0.35 under a voice peak of 0.9 makes
            // 1.25, which is held at 1.
            out[i] = std::clamp(game[i] * gain_ + voice, -1.0f, 1.0f);
            out[i + 1] = std::clamp(game[i + 1] * gain_ + voice, -1.0f, 1.0f);
        }
    }

private:
    const Narration& narration_;
    size_t sample_ = 0;
    // Starts at the level used when nobody speaks, so the film does not open with a fade; keep it
    // equal to `alone` in mix().
    float gain_ = 0.85f;
};

// The game's own videos are filmed from scenes that show them (the stage's multiball screen):
// before they exist, or while one is filmed anew, the engine reads a copy of the content whose
// folders are links to the real ones, with a one-second black stand-in for each shipped video the
// folder lacks. Empty when every shipped video is there: the content is read as it is.
class StandInContent {
public:
    bool make(const std::filesystem::path& content, std::string& error) {
        namespace fs = std::filesystem;
        std::vector<std::string> missing;
        for (const std::string& name : shipped_plan_names())
            if (!fs::is_regular_file(content / "video" / (name + ".mp4"))) missing.push_back(name);
        if (missing.empty()) return true;
        std::error_code ec;
        dir_ = fs::temp_directory_path(ec) / ("riffball-film-" + std::to_string(::getpid()));
        // An earlier process with the same id may have left a folder here, and its old links would
        // make the new ones fail.
        fs::remove_all(dir_, ec);
        fs::create_directories(dir_ / "video", ec);
        if (ec) return fail("cannot make " + dir_.string() + ": " + ec.message(), error);
        for (const fs::directory_entry& e : fs::directory_iterator(content, ec)) {
            const fs::path name = e.path().filename();
            if (name == "video") {
                for (const fs::directory_entry& v : fs::directory_iterator(e.path(), ec))
                    fs::create_symlink(fs::absolute(v.path()), dir_ / "video" / v.path().filename(), ec);
            } else {
                fs::create_directory_symlink(fs::absolute(e.path()), dir_ / name, ec);
            }
            if (ec) return fail("cannot link " + e.path().string() + ": " + ec.message(), error);
        }
        rt::VideoWriterSettings black;
        black.width = 64;
        black.height = 36;
        black.sound = false;
        // Four bytes a pixel, all zero, which is black.
        const std::vector<uint8_t> picture(64 * 36 * 4, 0);
        for (const std::string& name : missing) {
            rt::VideoWriter writer;
            if (!writer.open(dir_ / "video" / (name + ".mp4"), black, error)) return false;
            // As many frames as the clip's own rate make one second.
            for (int i = 0; i < black.frame_rate; ++i)
                if (!writer.write_frame(picture.data(), error)) return false;
            if (!writer.close(error)) return false;
        }
        return true;
    }
    ~StandInContent() {
        std::error_code ec;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);  // the links, not what they name
    }
    /// The folder to read instead of the content, or empty.
    const std::filesystem::path& dir() const { return dir_; }

private:
    static bool fail(const std::string& why, std::string& error) {
        error = why;
        return false;
    }
    std::filesystem::path dir_;
};

}  // namespace

bool make_film(const Plan& plan, const FilmSettings& settings, std::string& error) {
    Narration narration;
    if (!speak_narration(plan, settings.espeak, narration, error)) return false;

    // Declared before the engine, so the folder is removed only after the engine that reads from
    // it is gone. A folder left half made by a failed make() is removed as well.
    StandInContent stand_in;
    if (!stand_in.make(settings.content_dir, error)) return false;
    rt::EngineConfig config;
    config.content_dir = stand_in.dir().empty() ? settings.content_dir : stand_in.dir();
    config.store = rt::make_memory_store();  // a fresh player every time, and no save touched
    config.audio_output = rt::AudioOutput::loopback;
    config.simulated_clock = true;
    config.frame_rate = game_rate;
    Score_Mgr::level_to_load = plan.scene;
    // A film of a game that went wrong (a scene that did not load, a missing asset) is no film:
    // the first error the game logs stops it.
    const rt::LogCapture log;
    // The capture begins before the engine exists, so errors logged while it starts are found too,
    // at the check after the first frame.
    const auto first_error = [&log]() -> const std::string* {
        for (const auto& line : log.lines())
            if (line.level == rt::LogLevel::error) return &line.text;
        return nullptr;
    };
    rt::Engine engine(std::move(config));
    if (!engine.start(0)) {
        error = "the game does not start: " + engine.error();
        return false;
    }
    if (plan.autoplay) start_autoplay(false, plan.seed);

    // The context comes before the renderer, and being declared first it also outlives it.
    rt::HeadlessContext context(settings.width, settings.height);
    if (!context.ok()) {
        error = "cannot draw without a display: " + context.error();
        return false;
    }
    rt::SceneRenderer renderer;
    if (!renderer.ok()) {
        error = "cannot draw: " + renderer.error();
        return false;
    }
    Overlay overlay(engine.world(), plan, narration,
                    static_cast<float>(settings.width) / static_cast<float>(settings.height));
    Mixer mixer(narration);

    rt::VideoWriterSettings video;
    video.width = settings.width;
    video.height = settings.height;
    video.frame_rate = film_rate;
    video.sample_rate = Narration::rate;
    rt::VideoWriter writer;
    if (!writer.open(settings.out, video, error)) return false;
    // The mixer turns sample counts into seconds at this rate. If the loopback ran at 44100 Hz, a
    // line meant for 10 s would be heard at about 10.9 s.
    if (engine.audio().sample_rate() != Narration::rate) {
        error = "the audio loopback does not mix at " + std::to_string(Narration::rate) + " Hz";
        return false;
    }

    std::vector<uint8_t> pixels;
    std::vector<float> sound;
    // A plan of 6 s gives 540 game frames and 180 pictures, drawn at n = 0, 3, 6 and so on up to
    // 537.
    const auto frames = static_cast<int64_t>(std::llround(plan.seconds * game_rate));
    for (int64_t n = 0; n < frames; ++n) {
        engine.frame();
        if (engine.quit_requested()) {
            error = "the game stopped after " + std::to_string(n) + " frames: " + engine.error();
            return false;
        }
        if (const std::string* logged = first_error()) {
            error = "the game went wrong after " + std::to_string(n) + " frames: " + *logged;
            return false;
        }
        // Sound is written for all game frames, including the two of three that are not drawn;
        // skipping those would leave gaps in it.
        mixer.mix(engine.audio().mixed(), sound);
        if (!writer.write_sound(sound, error)) return false;
        if (n % frames_per_picture == 0) {
            // The time comes from the picture's number: n = 360 is picture 120, at 4.0 s. The
            // overlay is set after the game's frame and before drawing, so the picture shows what
            // belongs at its own time.
            overlay.show(static_cast<double>(n / frames_per_picture) / film_rate);
            context.bind();
            renderer.draw(engine.world(), settings.width, settings.height);
            renderer.read_pixels(settings.width, settings.height, pixels);
            if (!writer.write_frame(pixels.data(), error)) return false;
        }
    }
    // The file gets its final name when it is closed, so the early returns above do not pass off a
    // partial film as a finished one.
    return writer.close(error);
}

}  // namespace film
