/*
 * Keeps one recorded loader and uses it to move from the first scene to the game scene.
 */
#include "game/framework/game_loader.h"

#include "engine/core/game_object.h"
#include "engine/core/world.h"

GameLoader* GameLoader::Instance() {
    if (!_instance) {
        if (engine::World* w = engine::World::CurrentOrNull())
            _instance = w->FindFirstComponent<GameLoader>();
    }
    return _instance.get();
}

// Marks the object as persistent before Start asks for the scene load. The newest loader replaces
// any recorded earlier.
void GameLoader::Awake() {
    _instance = this;
    world().DontDestroyOnLoad(gameObject());
}

void GameLoader::Start() {
    LoadGame();
}

void GameLoader::LoadGame() {
    world().LoadScene(kGameSceneName);
}

void GameLoader::Reflect(engine::TypeBuilder<GameLoader>& t) {
    t.Operation("LoadGame", &GameLoader::LoadGame);
}
