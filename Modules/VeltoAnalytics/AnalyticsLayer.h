#pragma once
// The analytics module's layer: the analytics manager's class, the internal calls of the managed
// analytics and remote-settings classes, and the module's start-up and clean-up.
void InstallAnalyticsLayer();
