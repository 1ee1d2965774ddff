#pragma once

// Registers the game's sound setting component for level data.
void RegisterSoundTypes();
