#pragma once

// Registers the haptic manager and the feedback kinds for level data.
void RegisterHapticTypes();
