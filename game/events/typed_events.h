#pragma once

// The five level events. Each kind has an empty data record made new for every raise, the event
// asset, its response list and its listener component.

#include "engine/data/callback_list.h"
#include "game/events/base_game_event.h"

#define TOLVANE_DECLARE_EVENT_KIND(Kind)                                                \
    class Kind##Data {};                                                                \
    class Kind##GameEvent : public BaseGameEvent<Kind##Data> {};                        \
    class Kind##Response : public engine::CallbackList {};                              \
    class Kind##GameEventListener                                                       \
        : public BaseGameEventListener<Kind##Data, Kind##GameEvent, Kind##Response> {}; \
    namespace engine {                                                                  \
    template <>                                                                         \
    struct Codec<Kind##Response> : Codec<CallbackList> {};                              \
    }

TOLVANE_DECLARE_EVENT_KIND(LevelCreated)
TOLVANE_DECLARE_EVENT_KIND(LevelCompleted)
TOLVANE_DECLARE_EVENT_KIND(LevelFailed)
TOLVANE_DECLARE_EVENT_KIND(GhostBusted)
TOLVANE_DECLARE_EVENT_KIND(CorrectPersonPossesed)

#undef TOLVANE_DECLARE_EVENT_KIND
