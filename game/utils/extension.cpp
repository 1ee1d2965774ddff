/*
 * A set of separate helpers for vectors, random draws, number text, renderer properties and
 * delayed calls, together with the table of number suffixes. FormatNumberText walks that table,
 * and the three property setters share EditBlock. Run hands its task to a coroutine on the given
 * component.
 */
#include "game/utils/extension.h"

#include <cmath>
#include <cstdint>

#include "engine/core/log.h"
#include "engine/core/routine.h"
#include "game/utils/consts.h"

namespace Tolvane::Utils {

const std::vector<std::pair<int32_t, std::string>>& Consts::NumberAbbrs() {
    static const std::vector<std::pair<int32_t, std::string>> abbrs = {
        {1000000000, "B"}, {1000000, "M"}, {1000, "K"}};
    return abbrs;
}

const char* Vector3AxisName(Vector3Axis axis) {
    switch (axis) {
        case Vector3Axis::None:
            return "None";
        case Vector3Axis::X:
            return "X";
        case Vector3Axis::Y:
            return "Y";
        case Vector3Axis::Z:
            return "Z";
        case Vector3Axis::XY:
            return "XY";
        case Vector3Axis::XZ:
            return "XZ";
        case Vector3Axis::YZ:
            return "YZ";
        case Vector3Axis::XYZ:
            return "XYZ";
    }
    // Reached only by a value outside the enumeration; Add looks for this mark to print the number
    // instead.
    return "?";
}

// The x and y of addVector go to the two named axes in order: (1, 2, 3) plus (10, 20) on XZ gives
// (11, 2, 23). Any other axis choice logs a warning and returns the zero vector, not the input.
engine::Vector3 Extension::Add(engine::Vector3 vector, engine::Vector2 addVector,
                               Vector3Axis axes) {
    switch (axes) {
        case Vector3Axis::XY:
            return vector + engine::Vector3(addVector.x, addVector.y, 0);
        case Vector3Axis::XZ:
            return vector + engine::Vector3(addVector.x, 0, addVector.y);
        case Vector3Axis::YZ:
            return vector + engine::Vector3(0, addVector.x, addVector.y);
        default:
            break;
    }
    const char* name = Vector3AxisName(axes);
    engine::Log::Warning(
        std::string(name[0] == '?' ? std::to_string(static_cast<int>(axes)) : std::string(name)) +
        " is not with Add(Vector2, Vector3Axis)");
    return engine::Vector3::zero();
}

// With 0 to 5 and 1 and 3 excluded, four candidates remain: 0, 2, 4, 5. A draw of 2 starts at 2,
// steps over 1 to 3, then over 3 to 4, which is the third candidate.
int Extension::RandomIndex(int start, int end, const std::vector<int>& exclude) {
    // Candidates are start..end ascending without the excluded values; they are counted rather
    // than listed, so a wide range costs nothing.
    std::vector<int> excluded;
    for (int e : exclude)
        if (e >= start && e <= end) excluded.push_back(e);
    // The final loop needs ascending order, and a duplicate would be subtracted from the count and
    // stepped over twice.
    std::sort(excluded.begin(), excluded.end());
    excluded.erase(std::unique(excluded.begin(), excluded.end()), excluded.end());
    // Computed in 64 bits, because end - start can overflow an int when the bounds are far apart.
    const int64_t count =
        end < start ? 0
                    : static_cast<int64_t>(end) - start + 1 - static_cast<int64_t>(excluded.size());
    const std::string call =
        "RandomIndex(" + std::to_string(start) + ", " + std::to_string(end) + ")";
    // Covers both a reversed range and one whose values are all excluded.
    if (count <= 0)
        throw engine::IndexOutOfRangeError(call + ": no value of the range is left to draw");
    if (count > INT32_MAX) throw engine::IndexOutOfRangeError(call + ": the range is too wide");
    // The i-th candidate: step over every excluded value at or below it.
    int64_t value = start + static_cast<int64_t>(engine::Random::Range(0, static_cast<int>(count)));
    for (int e : excluded)
        if (e <= value) ++value;
    return static_cast<int>(value);
}

namespace {
// to_chars ignores the locale, so the separator is always a point. The largest float needs 39
// digits before it, which the buffer holds with room to spare.
std::string TwoDecimals(float value) {
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value),
                                std::chars_format::fixed, 2);
    return std::string(buffer, result.ptr);
}
}  // namespace

std::string Extension::FormatNumberText(float number) {
    for (const auto& [threshold, suffix] : Consts::NumberAbbrs()) {
        const float t = static_cast<float>(threshold);
        // The size is compared without its sign, so -2500000 gives "-2.50M" and 1500 gives
        // "1.50K". The suffix is picked before rounding: 999999 gives "1000.00K".
        if (std::fabs(number) >= t) return TwoDecimals(number / t) + suffix;
    }
    return TwoDecimals(number);
}

namespace {
// Reads the current block, edits it and writes it back, so properties set earlier on the same
// material index survive. Writing a fresh block would drop them.
template <class Edit>
void EditBlock(engine::Renderer& renderer, int materialIndex, Edit edit) {
    engine::MaterialPropertyBlock block;
    renderer.GetPropertyBlock(block, materialIndex);
    edit(block);
    renderer.SetPropertyBlock(block, materialIndex);
}
}  // namespace

void Extension::SetColor(engine::Renderer& renderer, const std::string& name, engine::Color color,
                         int materialIndex) {
    EditBlock(renderer, materialIndex, [&](auto& b) { b.SetColor(name, color); });
}

void Extension::SetFloat(engine::Renderer& renderer, const std::string& name, float value,
                         int materialIndex) {
    EditBlock(renderer, materialIndex, [&](auto& b) { b.SetFloat(name, value); });
}

void Extension::SetVector(engine::Renderer& renderer, const std::string& name,
                          engine::Vector4 vector, int materialIndex) {
    EditBlock(renderer, materialIndex, [&](auto& b) { b.SetVector(name, vector); });
}

namespace {
// Takes the task by value, so the coroutine owns it during the wait, after Run has returned. An
// empty task waits and then does nothing.
engine::Routine RunAfter(float delay, Extension::Task task) {
    co_await engine::WaitForSeconds{delay};
    if (task) task();
}
}  // namespace

void Extension::Run(engine::Component& behaviour, float delay, Task task) {
    behaviour.StartCoroutine(RunAfter(delay, std::move(task)));
}

}  // namespace Tolvane::Utils
