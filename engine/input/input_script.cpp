/*
 * Parses a timed script into steps and replays them into a world. ParseInputSteps checks each line
 * against the finger and hidden state left by the lines before it and throws at the first fault,
 * so a returned list is in time order and has no release without a press. InputScriptPlayer relies
 * on that order: it keeps one index into the list and, before each frame, hands over steps until
 * it meets one that is due later.
 */
#include "engine/input/input_script.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>

#include "engine/core/world.h"
#include "engine/input/input.h"

namespace engine {

namespace {

[[noreturn]] void Fail(std::string_view source, int line, const std::string& what) {
    throw std::invalid_argument(std::string(source) + ":" + std::to_string(line) + ": " + what);
}

std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        size_t start = i;
        while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        // Trailing spaces leave start at the end of the line; no empty word may be added, since
        // the parser reads w[0].front().
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

double Number(std::string_view word, std::string_view what, std::string_view source, int line) {
    double value = 0;
    auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    // from_chars stops at the first character it cannot use, so the end test is what rejects
    // "1.5s". It also accepts "inf" and "nan", hence the finite test.
    if (ec != std::errc() || end != word.data() + word.size() || !std::isfinite(value))
        Fail(source, line,
             std::string(what) + " '" + std::string(word) + "' is not a finite number");
    return value;
}

// A screen coordinate; checked before it becomes a float, where a huge value is undefined.
float Pixel(std::string_view word, std::string_view what, std::string_view source, int line) {
    constexpr double kMaxPixels = 1e6;
    const double value = Number(word, what, source, line);
    if (std::fabs(value) > kMaxPixels)
        Fail(source, line,
             std::string(what) + " '" + std::string(word) + "' is out of range (at most " +
                 std::to_string(static_cast<int>(kMaxPixels)) + " pixels either way)");
    return static_cast<float>(value);
}

}  // namespace

std::vector<InputStep> ParseInputSteps(std::string_view text, std::string_view source) {
    std::vector<InputStep> steps;
    // Finger and hidden state are tracked apart: hide does not lift the finger, so a press may
    // last across it.
    bool down = false;
    bool hidden = false;
    double lastTime = 0;
    int lineNo = 0;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        // Counted before blank and comment lines are skipped, so messages give the line's place in
        // the whole text.
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        std::vector<std::string_view> w = Words(line);
        if (w.empty() || w[0].front() == '#') {
            if (end == text.size()) break;
            continue;
        }
        InputStep step;
        step.line = lineNo;
        step.time = Number(w[0], "time", source, lineNo);
        if (step.time < 0) Fail(source, lineNo, "a time cannot be negative");
        if (step.time > kMaxScriptSeconds)
            Fail(source, lineNo,
                 "time '" + std::string(w[0]) + "' is beyond the longest run (" +
                     std::to_string(static_cast<int>(kMaxScriptSeconds)) + " seconds)");
        // Equal times pass, and such steps keep their order in the script.
        if (step.time < lastTime)
            Fail(source, lineNo,
                 "time " + std::string(w[0]) +
                     " comes before the previous step's; times must "
                     "not go back");
        lastTime = step.time;
        if (w.size() < 2)
            Fail(source, lineNo, "a time needs a step: down, move, up, key, hide or show");
        const std::string_view verb = w[1];
        // n includes the time and the verb, so "T up" is 2 words. Each branch calls this before it
        // reads w[2] or w[3].
        auto expectWords = [&](size_t n, const char* usage) {
            if (w.size() != n) Fail(source, lineNo, std::string("expected '") + usage + "'");
        };
        if (verb == "down" || verb == "move") {
            expectWords(4, verb == "down" ? "T down X Y" : "T move X Y");
            step.kind = verb == "down" ? InputStep::Kind::Down : InputStep::Kind::Move;
            step.position = {Pixel(w[2], "X", source, lineNo), Pixel(w[3], "Y", source, lineNo)};
            if (step.kind == InputStep::Kind::Down && down)
                Fail(source, lineNo, "down while the finger is already down");
            if (step.kind == InputStep::Kind::Move && !down)
                Fail(source, lineNo, "move while the finger is up");
            // A move gets here only with the finger down, so this changes the state for a down
            // alone.
            down = true;
        } else if (verb == "up") {
            expectWords(2, "T up");
            if (!down) Fail(source, lineNo, "up while the finger is already up");
            step.kind = InputStep::Kind::Up;
            down = false;
        } else if (verb == "key") {
            expectWords(3, "T key K");
            for (char c : w[2])
                if (!std::isalnum(static_cast<unsigned char>(c)))
                    Fail(source, lineNo,
                         "key name '" + std::string(w[2]) + "' must be letters and digits");
            step.kind = InputStep::Kind::Key;
            step.key = std::string(w[2]);
        } else if (verb == "hide") {
            expectWords(2, "T hide");
            if (hidden) Fail(source, lineNo, "hide while the game is already hidden");
            step.kind = InputStep::Kind::Hide;
            hidden = true;
        } else if (verb == "show") {
            expectWords(2, "T show");
            if (!hidden) Fail(source, lineNo, "show while the game is not hidden");
            step.kind = InputStep::Kind::Show;
            hidden = false;
        } else {
            Fail(source, lineNo,
                 "unknown step '" + std::string(verb) + "' (down, move, up, key, hide or show)");
        }
        steps.push_back(std::move(step));
        if (end == text.size()) break;
    }
    return steps;
}

std::vector<InputStep> ReadInputStepsFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::invalid_argument("cannot read the input script '" + path + "'");
    std::ostringstream text;
    text << in.rdbuf();
    // An empty file inserts nothing and sets failbit on text, not badbit on in, so it still
    // parses, to no steps.
    if (in.bad()) throw std::invalid_argument("cannot read the input script '" + path + "'");
    return ParseInputSteps(text.str(), path);
}

// Steps built without the parser must be in time order too: a late step holds back every step
// behind it.
InputScriptPlayer::InputScriptPlayer(std::vector<InputStep> steps, float frameTime,
                                     ShownCallback onShown)
    : steps_(std::move(steps)), frameTime_(frameTime), onShown_(std::move(onShown)) {}

uint64_t InputScriptPlayer::FrameOf(double time, float frameTime) {
    // Frame k starts at (k - 1) frame times; a small tolerance keeps 0.5 s at 60 fps on frame 31.
    const double k = std::ceil(time / frameTime - 1e-6);
    // Casting a negative double to an unsigned type is undefined, so a time before the start maps
    // to the first frame.
    if (k < 0) return 1;
    // A time beyond any run: the step never comes (and the cast stays defined).
    constexpr double kNever = 9.0e18;
    // The negated comparison also catches NaN, which 0 / 0 gives when both the time and the frame
    // time are zero.
    if (!(k < kNever)) return std::numeric_limits<uint64_t>::max();
    // At 60 fps, 0.5 s gives k = 30 and frame 31; 0.49 s is 29.4 frames, rounds up to 30 and
    // shares that frame. Time 0 gives frame 1.
    return static_cast<uint64_t>(k) + 1;
}

void InputScriptPlayer::BeforeFrame(World& world, uint64_t frame) {
    // Testing with <= rather than equality also delivers steps whose frame number was passed over.
    while (next_ < steps_.size() && FrameOf(steps_[next_].time, frameTime_) <= frame) {
        const InputStep& s = steps_[next_++];
        Input& input = world.Service<Input>();
        switch (s.kind) {
            case InputStep::Kind::Down:
                pointer_ = s.position;
                input.QueuePress(pointer_);
                break;
            case InputStep::Kind::Move:
                pointer_ = s.position;
                input.QueueDrag(pointer_);
                break;
            case InputStep::Kind::Up:
                // An up step has no coordinates, so the release uses the position of the last down
                // or move.
                input.QueueRelease(pointer_);
                break;
            case InputStep::Kind::Key:
                input.QueueKey(s.key);
                break;
            case InputStep::Kind::Hide:
                // The callback runs at once, while queued pointer and key steps wait for the Input
                // phase. Without a callback the step is used up with no effect.
                if (onShown_) onShown_(world, false);
                break;
            case InputStep::Kind::Show:
                if (onShown_) onShown_(world, true);
                break;
        }
    }
}

}  // namespace engine
