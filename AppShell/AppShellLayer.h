#pragma once
// The shell's one wiring call, run by the engine's start with the layers' installers: the engine's
// frame services (the real clock, the screen's refresh rate, the target frame-rate callback) and the
// engine entry's answers (quit, display-link destruction, screen requests) reach the shell and the
// application controller of the moment; without a controller those answers do nothing.
void InstallAppShellLayer();

// The statistics record of the frame the device is presenting, as the device's present hands it to
// the shell: the player's timing of the frame and the counters of the device that draws it (run on
// the thread that owns that device). Called once per present: each call takes the next frame's
// timing record.
struct VeltoFrameStats;
void FillPresentedFrameStats(VeltoFrameStats& stats);

#include <string>
// The bundle folder the player was started on (main's --bundle, or the executable's folder): the
// file layer's bundle path, so the application's data and streaming-assets folders lie in it.
void SetAppShellBundleFolder(const std::string& folder);
