#pragma once

// Registers every game type with the engine's registry so level data can name them.
void RegisterGameTypes();
