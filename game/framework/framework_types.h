#pragma once

// Registers the start-up and controller framework types for level data.
void RegisterFrameworkTypes();
