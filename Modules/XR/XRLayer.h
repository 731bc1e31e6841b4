#pragma once
// The XR layer's installer: makes sure the engine callbacks exist, so that the three XR steps, the
// XR frame hooks and the pause-state callback are installed in the player loop.

void InstallXRLayer();
