/*
 * Enters the UI component types, each with its base type and data name, into the global type
 * registry, after the engine and input types.
 */
#include "engine/ui/ui_types.h"

#include "engine/data/engine_types.h"
#include "engine/data/reflection.h"
#include "engine/input/input_types.h"
#include "engine/ui/event_system.h"
#include "engine/ui/ui_elements.h"

namespace engine {

void RegisterUiTypes() {
    static bool done = false;
    if (done) return;
    done = true;
    RegisterEngineTypes();
    RegisterInputTypes();
    TypeRegistry& r = TypeRegistry::Global();
    // Each base registered here comes before the types derived from it, such as Graphic before
    // Image; keep that order when adding types.
    r.Register<RectTransform, Component>("RectTransform");
    r.Register<Canvas, Behaviour>("Canvas");
    r.Register<Graphic, Behaviour>("Graphic");
    r.Register<Image, Graphic>("Image");
    r.Register<Text, Graphic>("Text");
    r.Register<PointerHandler, Behaviour>("PointerHandler");
    r.Register<Button, PointerHandler>("Button");
    r.Register<TouchSurface, PointerHandler>("TouchSurface");
    r.Register<EventSystem, Behaviour>("EventSystem");
}

}  // namespace engine
