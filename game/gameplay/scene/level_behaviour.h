#pragma once

// The root of every level template. When the level is built it wires the level's ghost to the
// shared cameras, the camera follow target and the touch control, stages the level's opening
// shot when it has one, and paints the sky with the level's two colours. Other parts put objects
// that leave a person's hierarchy under it, and the level controller destroys it to switch
// levels.
//
// Camera priorities: ghost camera in the middle (scene data, 10); success and fail cameras at 9
// until an outcome raises one of them; the opening camera at 12 for the opening shot.

#include <string>

#include "engine/camera/cameras.h"
#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"
#include "engine/core/routine.h"
#include "engine/core/transform.h"
#include "engine/data/reflection.h"
#include "engine/render/material.h"

class GhostBehaviour;

class LevelBehaviour : public engine::Behaviour {
public:
    struct SkyboxColors {
        engine::Color skyboxColor1;
        engine::Color skyboxColor2;
        static void Reflect(engine::TypeBuilder<SkyboxColors>& t);
    };
    struct OutlineColors {
        engine::Color backColor;
        engine::Color frontColor;
        static void Reflect(engine::TypeBuilder<OutlineColors>& t);
    };
    // The short texts the touch control shows below the ghost on this level; empty: none.
    struct Hints {
        std::string firstPress;        // after the level's first press...
        float firstPressDelay = 1.0f;  // ...this many seconds later
        std::string correctPerson;     // once the correct person is possessed
        static void Reflect(engine::TypeBuilder<Hints>& t);
    };

    static void Reflect(engine::TypeBuilder<LevelBehaviour>& t);

    engine::Ref<GhostBehaviour> ghostBehaviour;
    engine::Ref<engine::Material> skyboxMaterial;  // optional
    SkyboxColors skyboxColors;
    OutlineColors outlineColors;
    engine::Ref<engine::Transform> openingCamTarget;  // optional: no opening shot of its own
    Hints hints;

    static constexpr int kOutcomeCamPriority = 9;
    static constexpr int kOpeningCamPriority = 12;
    static constexpr float kSettleTime = 0.1f;  // cuts only, while the cameras settle
    static constexpr float kBlendTime = 1.0f;
    static constexpr float kSuccessDamping = 0.5f;

    // Identifiers of the sky material's "_Color2" and "_Color1".
    static int Color2();
    static int Color1();

    void Awake() override;
    void Start() override;

    void ConfigureGhost(engine::VirtualCamera* ghostVCam, engine::VirtualCamera* successVCam,
                        engine::VirtualCamera* failVCam, engine::VirtualCamera* openingVCam);
    // Sets the level's outline colours on every outline of this object and its active
    // descendants.
    void SetOutlineColors();
    // Whether the level ends at a door (an object tagged "Door" below the root) rather than at
    // the speaker.
    bool EndsAtDoor() const;

    engine::Routine SetCamChangeTime();

private:
    engine::CameraDirector& Director() const;
};
