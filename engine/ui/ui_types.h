#pragma once

namespace engine {

// Registers the UI types for level data: RectTransform, Canvas, Graphic, Image, Text,
// PointerHandler, Button, TouchSurface, EventSystem. Idempotent.
void RegisterUiTypes();

}  // namespace engine
