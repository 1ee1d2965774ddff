#pragma once

// Registers the event assets, listeners and the event manager for level data.
void RegisterEventTypes();
