#pragma once

// Registers the analytics start-up and event reporting components for level data.
void RegisterGameAnalyticsTypes();
