#pragma once

// Registers the helper library's enumerations for level data.
void RegisterUtilsTypes();
