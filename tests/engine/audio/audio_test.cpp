/*
 * Loads sound assets, sources and callback lists into a test world and checks what the audio
 * service does with them. The fixture writes WAV and JSON files into the world's data folder, so
 * the tests reach every asset by path, just as a scene does. What was started is read back from
 * the trace, with its frame, bus, volume, pan and pitch; how loud it is comes from frames pulled
 * through the service's Render. Rendering moves playback on, so the order and length of those
 * pulls matter.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/audio/audio.h"
#include "engine/audio/audio_types.h"
#include "engine/audio/sound_asset.h"
#include "engine/audio/sound_source.h"
#include "engine/core/error.h"
#include "engine/core/trace.h"
#include "engine/core/transform.h"
#include "engine/data/asset_database.h"
#include "engine/data/data_check.h"
#include "tests/engine/audio/wav_bytes.h"
#include "tests/support/test_world.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// Stands for a sound card: the test pulls frames itself.
class PullDevice : public engine::AudioDevice {
public:
    // Held by reference, so the test can still read the flag after the device has been moved into
    // the audio service.
    explicit PullDevice(bool& paused) : paused_(paused) {}
    int sampleRate() const override { return 22050; }
    void SetPaused(bool p) override { paused_ = p; }
    std::string_view name() const override { return "test device"; }

private:
    bool& paused_;
};

// Types are registered before any data is loaded, because the JSON names them by string.
class Audio : public test::WorldTest {
protected:
    Audio() {
        engine::RegisterAudioTypes();
        // 2205 samples are 0.1 s at MakeWav's default rate of 22050. The sign flips at each
        // sample, so even a short window of the unscaled tone peaks at 12000 / 32768, about 0.37.
        std::vector<int16_t> tone(2205);
        for (size_t i = 0; i < tone.size(); ++i) tone[i] = int16_t(i % 2 ? 12000 : -12000);
        const auto wav = test::MakeWav(tone);
        data_.Write("sounds/tone.wav", std::string(wav.begin(), wav.end()));
        // The same bytes under a second name give Other a clip of its own, so a check by address
        // can tell it from Theme's.
        data_.Write("sounds/other.wav", std::string(wav.begin(), wav.end()));
        // No bus is given here; the sound is expected on the effects bus.
        WriteData("sounds/Tone.json",
                  R"({"format": 1, "type": "SoundAsset", "file": "sounds/tone.wav",
                      "volume": 0.5, "pitchMin": 0.9, "pitchMax": 1.1})");
        WriteData("sounds/Theme.json",
                  R"({"format": 1, "type": "SoundAsset", "file": "sounds/tone.wav",
                      "bus": "Music", "loop": true})");
        // Equal pitch limits leave nothing to chance: the pitch is 0.5.
        WriteData("sounds/Other.json",
                  R"({"format": 1, "type": "SoundAsset", "file": "sounds/other.wav",
                      "bus": "Music", "pitchMin": 0.5, "pitchMax": 0.5})");
    }
    engine::Audio& audio() { return world().Service<engine::Audio>(); }
    engine::SoundAsset& Sound(const std::string& path) {
        return world().assets().Load<engine::SoundAsset>(path);
    }
    // "frame:name" of every traced sound.
    std::vector<std::string> Sounds() {
        std::vector<std::string> out;
        // Joining frame and name lets one ElementsAre check what was started, when, and in which
        // order.
        for (auto& r : world().trace().OfKind("sound"))
            out.push_back(std::to_string(r["frame"].get<int>()) + ":" +
                          r["name"].get<std::string>());
        return out;
    }
    // Pulls interleaved stereo, two floats a frame, and returns the largest magnitude on either
    // side. It consumes the frames, so tests also call it just to let time pass.
    float Peak(int frames) {
        std::vector<float> out(2 * size_t(frames));
        audio().Render(out.data(), frames);
        float peak = 0;
        for (float v : out) peak = std::max(peak, std::abs(v));
        return peak;
    }
};

TEST_F(Audio, CallbackListsAndSourcesPlaySoundAssetsTracedAtTheirFrames) {
    WriteData("sounds/Panned.json",
              R"({"format": 1, "type": "SoundAsset", "file": "sounds/tone.wav", "pan": 0.9})");
    LoadScene(R"([
        {"name": "Music", "components": [
            {"type": "SoundSource", "sound": "@sounds/Theme", "playOnStart": true}]},
        {"name": "Walker", "components": [
            {"type": "StepSounds", "sound": "@sounds/Tone", "footPan": 0.2}]},
        {"name": "Edge", "components": [{"type": "StepSounds", "sound": "@sounds/Panned"}]}])");
    // Steps taken between frames carry the number of the last finished frame: the first is traced
    // at 3, and the two after four more frames at 7.
    Frames(3);
    auto& walker = *world().FindByName("Walker")->GetComponent<engine::StepSounds>();
    auto& edge = *world().FindByName("Edge")->GetComponent<engine::StepSounds>();
    // The animator calls Step with the foot's side; the sound leans that way, never past full.
    walker.Step(-1);
    Frames(4);
    walker.Step(1);
    edge.Step(1);
    Frames(1);
    EXPECT_THAT(Sounds(),
                ElementsAre("1:sounds/Theme", "3:sounds/Tone", "7:sounds/Tone", "7:sounds/Panned"));
    const auto records = world().trace().OfKind("sound");
    EXPECT_EQ(records[0]["bus"], "music");
    EXPECT_EQ(records[1]["bus"], "effects");
    // 0.5 has an exact binary form, so it can be compared without a tolerance.
    EXPECT_EQ(records[1]["volume"], 0.5);
    // The pan is the asset's own plus footPan times the side: 0 + 0.2 * -1 = -0.2. Edge starts
    // from 0.9 and uses the default footPan, and the sum is held at 1.
    EXPECT_NEAR(records[1]["pan"].get<float>(), -0.2f, 1e-6);
    EXPECT_NEAR(records[2]["pan"].get<float>(), 0.2f, 1e-6);
    EXPECT_NEAR(records[3]["pan"].get<float>(), 1.0f, 1e-6);
    // The pitch is picked anew within the asset's range, so only its limits can be checked.
    const float pitch = records[1]["pitch"];
    EXPECT_GE(pitch, 0.9f);
    EXPECT_LE(pitch, 1.1f);
}

TEST_F(Audio, OneMusicTrackAtATimeAndEffectsAreSkippedWhileMuted) {
    Sound("sounds/Theme").Play();
    Sound("sounds/Theme").Play();  // already playing: goes on
    audio().SetMuted(true);
    Sound("sounds/Tone").Play();   // muted: not started
    Sound("sounds/Other").Play();  // music still changes, silently
    audio().SetMuted(false);
    Sound("sounds/Tone").Play();
    // The repeated Theme and the muted Tone leave no record. All are at frame 0 because the world
    // has not been stepped.
    EXPECT_THAT(Sounds(), ElementsAre("0:sounds/Theme", "0:sounds/Other", "0:sounds/Tone"));
    // Compared by address: the current music is the very clip that the Other asset holds.
    EXPECT_EQ(audio().music(), &Sound("sounds/Other").clip());
}

TEST_F(Audio, ADeviceHearsSoundsUntilTheGameIsHidden) {
    bool devicePaused = false;
    audio().SetDevice(std::make_unique<PullDevice>(devicePaused));
    // The mixer takes over the device's rate, so the frame counts below are in 1/22050 s.
    EXPECT_EQ(audio().mixer().sampleRate(), 22050);
    EXPECT_EQ(Peak(64), 0);
    Sound("sounds/Theme").Play();
    Sound("sounds/Tone").Play();
    // One second also outlasts the tone, which takes at most 2205 / 0.9 = 2450 frames. What is
    // heard afterwards is the looping music alone.
    Peak(22050);  // past the music's fade-in
    EXPECT_GT(Peak(256), 0.2f);
    audio().SetPaused(true);
    EXPECT_TRUE(devicePaused);
    // A pause is silent from its first frame, unlike the mute below, which needs time to fade.
    EXPECT_EQ(Peak(256), 0);
    audio().SetPaused(false);
    EXPECT_FALSE(devicePaused);
    EXPECT_GT(Peak(256), 0.2f);
    audio().SetMuted(true);
    // 2205 frames are 0.1 s, by which time the fade must have reached exact zero.
    Peak(2205);  // the mute fades out
    EXPECT_EQ(Peak(256), 0);
}

TEST_F(Audio, BadSoundDataFailsTheLoadNamingAssetFieldAndFile) {
    // Each fragment completes a SoundAsset object, and the message is a piece of text the error
    // must contain. For a bad value that is the field's name, for a bad path the file.
    const struct {
        const char* json;
        const char* message;
    } cases[] = {
        {R"("volume": 0.5)", "a sound needs a file"},
        {R"("file": "sounds/none.wav")", "sounds/none.wav"},
        {R"("file": "../outside.wav")", "outside.wav"},
        {R"("file": "sounds/tone.wav", "pitchMin": 1.2, "pitchMax": 1.1)", "pitchMin"},
        {R"("file": "sounds/tone.wav", "volume": -1)", "volume"},
        {R"("file": "sounds/tone.wav", "bus": "Voice")", "bus"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        // A new path for each case keeps the outcome of one load from standing in for the next.
        const std::string path = "sounds/Bad" + std::to_string(n++);
        WriteData(path + ".json",
                  std::string(R"({"format": 1, "type": "SoundAsset", )") + c.json + "}");
        try {
            world().assets().LoadAny(path);
            ADD_FAILURE() << "loaded";
        } catch (const engine::DataError& e) {
            // The error has to lead back to the JSON file as well as to the faulty field.
            EXPECT_THAT(e.what(), HasSubstr(path + ".json"));
            EXPECT_THAT(e.what(), HasSubstr(c.message));
        }
    }
}

// Decoded when first played (a scene names every venue's music): a file that does not decode
// loads, fails when played, naming it, and is a fault of the whole data check.
TEST_F(Audio, ASoundFileIsDecodedWhenFirstPlayedAndABrokenOneIsNamedThen) {
    WriteData("sounds/broken.wav", "RIFF, but no sound");
    WriteData("sounds/Broken.json",
              R"({"format": 1, "type": "SoundAsset", "file": "sounds/broken.wav"})");
    // Loaded outside the try block on purpose: an error at this point would fail the test, since
    // only Play may report the bad file.
    engine::SoundAsset& broken = Sound("sounds/Broken");
    try {
        broken.Play();
        ADD_FAILURE() << "played";
    } catch (const engine::DataError& e) {
        EXPECT_THAT(e.what(), HasSubstr("sound file 'sounds/broken.wav'"));
    }
    // The check returns its faults as a list, and Contains accepts others beside this one.
    EXPECT_THAT(engine::CheckDataFolder(data_.str()),
                testing::Contains(HasSubstr("sound file 'sounds/broken.wav'")));
    Sound("sounds/Tone").Play();
    // The clip is mono, so its frame count equals the 2205 samples written by the fixture.
    EXPECT_EQ(Sound("sounds/Tone").clip().frameCount(), 2205u);
}

}  // namespace
