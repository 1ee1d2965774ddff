#pragma once

// Sits in the first scene, survives scene loads and loads the game scene on its first frame.

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/data/reflection.h"

class GameLoader : public engine::Behaviour {
public:
    static constexpr const char* kGameSceneName = "Game Scene";

    // The recorded loader, or else the first live one in the loaded scenes (then recorded).
    static GameLoader* Instance();

    void LoadGame();

    void Awake() override;
    void Start() override;

    static void Reflect(engine::TypeBuilder<GameLoader>& t);

private:
    inline static engine::Handle<GameLoader> _instance;
};
