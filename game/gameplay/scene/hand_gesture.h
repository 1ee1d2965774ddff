#pragma once

// The hand hint that invites the first drag: the hand traces a figure eight over its track
// while the drag text pulses, until the first press anywhere on the screen hides all three.

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/ref.h"
#include "engine/data/reflection.h"
#include "engine/ui/ui_elements.h"

class HandGesture : public engine::Behaviour {
public:
    static void Reflect(engine::TypeBuilder<HandGesture>& t);

    engine::Ref<engine::Text> _dragText;
    engine::Ref<engine::Image> _handImage;
    engine::Handle<engine::RectTransform> _handRect;  // taken from _handImage on creation
    float _radiusCos = 0;
    float _radiusSin = 0;
    float _rateCos = 0;  // radians per second
    float _rateSin = 0;
    engine::Vector2 _offset;
    engine::Ref<engine::Image> _infinityImage;

    void Awake() override;
    void Update() override;
};
