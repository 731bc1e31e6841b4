#pragma once
// The notification layer's start: the schedule opened beside the player preferences.

// Opens the schedule in the preferences' folder under the preferences' application name
// ("<folder>/<application>.notifications"). Without open preferences nothing is kept across runs.
void OpenLocalNotificationsBesidePreferences();
