#pragma once

// Registers the game's panels, their state enumeration and SafeAreaHelper for level data.
void RegisterGameUiTypes();
