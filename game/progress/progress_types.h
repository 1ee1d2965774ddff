#pragma once

// Registers the save store, level controller and demo level switcher types for level data.
void RegisterProgressTypes();
