/*
 * Turns sound files into 16-bit clips and checks both the samples and the refusals. Most WAV input
 * is built in memory by MakeWav and given to DecodeWav together with a name that its errors must
 * quote. LoadSoundFile is tried on real files in a temporary folder, and DecodeOggVorbis on a
 * music track from the data folder. Refused input ends in a DataError, never in a partial clip.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "engine/audio/sound_clip.h"
#include "engine/core/error.h"
#include "tests/engine/audio/wav_bytes.h"
#include "tests/support/test_world.h"

using ::testing::HasSubstr;

namespace {

TEST(SoundClip, WavFilesDecodeToSixteenBitFrames) {
    // Every value is a multiple of 256, so its low byte is zero. The 8-bit file therefore loses
    // nothing, and both cases can expect the same list.
    const std::vector<int16_t> samples = {0, 256, -256, 32512, -32768, 1024};
    {
        SCOPED_TRACE("16-bit mono");
        const auto clip = engine::DecodeWav(test::MakeWav(samples, 1, 16000), "a.wav");
        EXPECT_EQ(clip.channels, 1);
        EXPECT_EQ(clip.sampleRate, 16000);
        EXPECT_EQ(clip.samples, samples);
        EXPECT_EQ(clip.frameCount(), 6);
    }
    {
        SCOPED_TRACE("8-bit stereo keeps the top byte");
        const auto clip = engine::DecodeWav(test::MakeWav(samples, 2, 11025, 8), "b.wav");
        EXPECT_EQ(clip.channels, 2);
        // Six samples shared by two channels make three frames.
        EXPECT_EQ(clip.frameCount(), 3);
        EXPECT_EQ(clip.samples, (std::vector<int16_t>{0, 256, -256, 32512, -32768, 1024}));
    }
}

TEST(SoundClip, BadWavFilesAreRefusedWithTheFileAndTheReason) {
    // Drops two of the four samples while the header still announces all eight bytes.
    auto truncated = test::MakeWav({1, 2, 3, 4});
    truncated.resize(truncated.size() - 4);
    // The format, channel and 24-bit rows differ from a good file in their header fields, so the
    // refusal has to come from reading the header.
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* reason;
    } cases[] = {
        {"not a WAV", {'O', 'g', 'g', 'S', 0, 0, 0, 0, 0, 0, 0, 0}, "no RIFF/WAVE header"},
        {"compressed", test::MakeWav({1, 2}, 1, 22050, 16, 3), "only PCM"},
        {"three channels", test::MakeWav({1, 2, 3}, 3), "mono or stereo"},
        {"24-bit", test::MakeWav({1, 2}, 1, 22050, 24), "8 or 16-bit"},
        {"cut short", truncated, "runs past the end"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            engine::DecodeWav(c.bytes, "sounds/bad.wav");
            ADD_FAILURE() << "accepted";
        } catch (const engine::DataError& e) {
            EXPECT_THAT(e.what(), HasSubstr("sounds/bad.wav"));
            EXPECT_THAT(e.what(), HasSubstr(c.reason));
        }
    }
}

TEST(SoundClip, FilesAreReadByTheirExtension) {
    test::TempDir dir;
    const auto wav = test::MakeWav({5, 6, 7});
    {
        // The inner scope closes the stream, so the bytes are on disk before the file is loaded.
        std::ofstream out(dir.path() / "x.wav", std::ios::binary);
        out.write(reinterpret_cast<const char*>(wav.data()), std::streamsize(wav.size()));
    }
    EXPECT_EQ(engine::LoadSoundFile((dir.path() / "x.wav").string()).samples,
              (std::vector<int16_t>{5, 6, 7}));
    dir.Write("x.mp3", "ID3");
    dir.Write("x.ogg", "not really");
    // An unsuitable file and a missing one raise the same error type, so a caller needs a single
    // catch.
    EXPECT_THROW(engine::LoadSoundFile((dir.path() / "x.mp3").string()), engine::DataError);
    EXPECT_THROW(engine::LoadSoundFile((dir.path() / "x.ogg").string()), engine::DataError);
    EXPECT_THROW(engine::LoadSoundFile((dir.path() / "missing.wav").string()), engine::DataError);
}

}  // namespace

namespace {

// A file that cannot be opened yields an empty vector, not an error, so the caller has to check
// the size.
std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(SoundClip, ShippedMusicDecodesWholeAndACutCopyIsRefused) {
    const auto bytes = ReadBytes(std::string(GHOST_DATA_DIR) + "/sounds/musicOffice.ogg");
    ASSERT_GT(bytes.size(), 1000u);
    // Sixteen beats of 0.6 s last 9.6 s, and 9.6 * 22050 gives the 211680 frames expected below.
    const auto clip = engine::DecodeOggVorbis(bytes, "musicOffice.ogg");
    EXPECT_EQ(clip.channels, 1);
    EXPECT_EQ(clip.sampleRate, 22050);
    // Four bars at 100 beats a minute, to the sample: the loop must not drift.
    EXPECT_EQ(clip.frameCount(), 211680);
    // The first half still begins like a proper file, so the decoder must notice the early end and
    // not return a shorter clip.
    const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + bytes.size() / 2);
    EXPECT_THROW(engine::DecodeOggVorbis(cut, "cut.ogg"), engine::DataError);
}

}  // namespace
