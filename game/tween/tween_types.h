#pragma once

// Registers the tween assets, their enumerations and the DOTweener component for level data.
void RegisterTweenTypes();
