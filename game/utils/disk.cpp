/*
 * Saves and loads whole text files through engine::DataFolder, splitting each path into a folder
 * and a file name. Saving passes the string on unchanged. Loading looks for a byte-order mark and
 * converts UTF-16 or UTF-32 to UTF-8, with the replacement character standing in for what cannot
 * be decoded there.
 */
#include "game/utils/utils.h"

#include <filesystem>
#include <string>
#include <string_view>

#include "engine/platform/data_folder.h"

namespace Tolvane::Utils {

namespace {
// A bare name such as "level.dat" has no parent, so it resolves to the current directory.
std::filesystem::path Parent(const std::filesystem::path& p) {
    return p.has_parent_path() ? p.parent_path() : std::filesystem::path(".");
}

constexpr char32_t kReplacement = 0xFFFD;

void AppendUtf8(std::string& out, char32_t c) {
    // Surrogates and values above 0x10FFFF are not characters and have no valid UTF-8 form.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kReplacement;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        // For example, 0xE9 becomes the bytes C3 A9.
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Code unit `i` (of `width` bytes) of `bytes`, read from `from`.
char32_t Unit(const std::string& bytes, size_t from, size_t i, int width, bool bigEndian) {
    char32_t u = 0;
    for (int b = 0; b < width; ++b) {
        // For two bytes, little-endian shifts them by 0 and 8, big-endian by 8 and 0. The cast to
        // unsigned char below keeps bytes of 0x80 and up from being sign-extended into the higher
        // bits.
        const int shift = 8 * (bigEndian ? width - 1 - b : b);
        u |= static_cast<char32_t>(static_cast<unsigned char>(bytes[from + i * width + b]))
             << shift;
    }
    return u;
}

std::string FromUtf16(const std::string& bytes, size_t from, bool bigEndian) {
    std::string out;
    const size_t units = (bytes.size() - from) / 2;
    for (size_t i = 0; i < units; ++i) {
        char32_t u = Unit(bytes, from, i, 2, bigEndian);
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
            const char32_t low = Unit(bytes, from, i + 1, 2, bigEndian);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // The pair D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra increment
                // skips the low half just used.
                u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        AppendUtf8(out, u);  // a lone surrogate becomes the replacement character
    }
    // A file cut in the middle of a unit ends in one replacement character.
    if ((bytes.size() - from) % 2) AppendUtf8(out, kReplacement);
    return out;
}

std::string FromUtf32(const std::string& bytes, size_t from, bool bigEndian) {
    std::string out;
    const size_t units = (bytes.size() - from) / 4;
    for (size_t i = 0; i < units; ++i) AppendUtf8(out, Unit(bytes, from, i, 4, bigEndian));
    if ((bytes.size() - from) % 4) AppendUtf8(out, kReplacement);
    return out;
}

bool StartsWith(const std::string& bytes, std::string_view mark) {
    // compare clamps to the string's length, so a file shorter than the mark simply does not
    // match.
    return bytes.compare(0, mark.size(), mark) == 0;
}

// A byte-order mark picks the encoding and is not part of the text; without one the file is
// UTF-8 (whose mark the folder has dropped already).
std::string TextFromBytes(std::string bytes) {
    using namespace std::string_view_literals;
    // Must come before the UTF-16 test, since this mark begins with the same FF FE. The sv suffix
    // keeps the zero bytes, which a plain C string would end at.
    if (StartsWith(bytes, "\xFF\xFE\0\0"sv)) return FromUtf32(bytes, 4, false);
    if (StartsWith(bytes, "\0\0\xFE\xFF"sv)) return FromUtf32(bytes, 4, true);
    if (StartsWith(bytes, "\xFF\xFE"sv)) return FromUtf16(bytes, 2, false);
    if (StartsWith(bytes, "\xFE\xFF"sv)) return FromUtf16(bytes, 2, true);
    return bytes;
}
}  // namespace

void Utils::SaveToDisk(const std::string& s, const std::string& path) {
    std::filesystem::path p(path);
    engine::DataFolder(Parent(p).string()).WriteTextAtomic(p.filename().string(), s);
}

std::string Utils::LoadFromDisk(const std::string& path) {
    std::filesystem::path p(path);
    return TextFromBytes(engine::DataFolder(Parent(p).string()).ReadText(p.filename().string()));
}

}  // namespace Tolvane::Utils
