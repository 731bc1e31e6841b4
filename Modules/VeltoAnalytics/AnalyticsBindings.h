#pragma once
// The internal calls behind the managed analytics classes (CustomEventData, VeltoAnalyticsHandler)
// and the remote-settings store's destroy, each under its full managed name.
void RegisterAnalyticsInternalCalls();
