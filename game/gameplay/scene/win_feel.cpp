/*
 * Plays the effects of a win and takes them back when their time is up. Win starts them and stores
 * two end times, and Update compares these with the unscaled clock, where a negative value means
 * nothing is pending.
 */
#include "game/gameplay/scene/win_feel.h"

#include "engine/camera/cameras.h"
#include "engine/core/game_object.h"
#include "engine/core/world.h"

void WinFeel::Reflect(engine::TypeBuilder<WinFeel>& t) {
    t.Field("confetti", &WinFeel::confetti)
        .Field("slowScale", &WinFeel::slowScale)
        .Field("slowSeconds", &WinFeel::slowSeconds)
        .Field("shakeAmplitude", &WinFeel::shakeAmplitude)
        .Field("shakeSeconds", &WinFeel::shakeSeconds)
        .Field("confettiSeconds", &WinFeel::confettiSeconds)
        .Field("reasonText", &WinFeel::reasonText)
        .Field("speakerDownText", &WinFeel::speakerDownText)
        .Field("doorPassedText", &WinFeel::doorPassedText)
        .Operation("Win", &WinFeel::Win);
}

void WinFeel::Win() {
    engine::Time& time = world().time();
    engine::GameObject* speaker = world().FindWithTag("President");
    // A speaker takes precedence over a door, and finding one also decides the reason text, slow
    // motion and shake. With neither found, goal is null and the confetti is skipped.
    engine::GameObject* goal = speaker ? speaker : world().FindWithTag("Door");
    if (reasonText) reasonText->SetText(speaker ? speakerDownText : doorPassedText);
    if (speaker) {
        // A hidden game keeps its stopped clock; the slow motion only slows a running one.
        if (time.timeScale > 0) {
            time.timeScale = slowScale;
            // Measured on the unscaled clock so the slow motion does not stretch itself: at scale
            // 0.35, one game second would last nearly 2.9 real ones.
            slowUntil_ = time.unscaledTime + slowSeconds;
        }
        if (auto* director = world().FindFirstComponent<engine::CameraDirector>())
            director->Shake(shakeAmplitude, shakeSeconds);
    }
    if (engine::Transform* burst = confetti.get(); burst && goal) {
        const engine::Vector3 at = goal->transform().position();
        burst->SetPosition({at.x, at.y + 2.2f, at.z});
        burst->gameObject().SetActive(false);  // a second win restarts the burst
        burst->gameObject().SetActive(true);
        confettiUntil_ = time.unscaledTime + confettiSeconds;
    }
}

void WinFeel::Update() {
    engine::Time& time = world().time();
    if (slowUntil_ >= 0 && time.unscaledTime >= slowUntil_) {
        slowUntil_ = -1;
        // Restores normal speed only if the scale is still the one Win set, so a pause begun in
        // the meantime is left alone.
        if (time.timeScale == slowScale) time.timeScale = 1;
    }
    if (confettiUntil_ >= 0 && time.unscaledTime >= confettiUntil_) {
        confettiUntil_ = -1;
        if (engine::Transform* burst = confetti.get()) burst->gameObject().SetActive(false);
    }
}
