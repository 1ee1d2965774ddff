/*
 * Moves a hand image along a looping path and pulses a text until the first pointer press, then
 * switches off the hint. Awake must run before Update, since it stores the rect that Update moves
 * and starts the endless fade.
 */
#include "game/gameplay/scene/hand_gesture.h"

#include <cmath>

#include "engine/core/error.h"
#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/tweening/tween_handle.h"
#include "engine/tweening/ui_tweens.h"

void HandGesture::Reflect(engine::TypeBuilder<HandGesture>& t) {
    t.Field("_dragText", &HandGesture::_dragText)
        .Field("_handImage", &HandGesture::_handImage)
        .Field("_radiusCos", &HandGesture::_radiusCos)
        .Field("_radiusSin", &HandGesture::_radiusSin)
        .Field("_rateCos", &HandGesture::_rateCos)
        .Field("_rateSin", &HandGesture::_rateSin)
        .Field("_offset", &HandGesture::_offset)
        .Field("_infinityImage", &HandGesture::_infinityImage);
}

void HandGesture::Awake() {
    engine::RectTransform* rect = _handImage->rectTransform();
    if (!rect)
        throw engine::EmptyReferenceError(Describe() + ": _handImage " +
                                          _handImage->gameObject().Describe() +
                                          " has no RectTransform");
    // Resolved once here, so a hand without a rect fails at creation with a named object rather
    // than during an update.
    _handRect = rect;
    engine::Text& text = _dragText.Require();
    engine::tween::FadeAlpha(text, 0.5f, 1.0f)
        .From(1.0f)
        .SetLoops(-1, engine::tween::LoopMode::Yoyo)
        .LinkTo(text);
}

void HandGesture::Update() {
    const float t = static_cast<float>(world().time().time);
    // With _rateSin twice _rateCos the path crosses itself at _offset, making the eight; equal
    // rates would give an ellipse.
    _handRect->SetAnchoredPosition(
        engine::Vector2{_radiusCos * std::cos(_rateCos * t), _radiusSin * std::sin(_rateSin * t)} +
        _offset);
    // Without an input service no press is seen and the hint stays.
    const engine::Input* input = world().FindService<engine::Input>();
    if (input && input->pointerPressedThisFrame()) {
        _infinityImage->gameObject().SetActive(false);
        gameObject().SetActive(false);
        _dragText->gameObject().SetActive(false);
    }
}
