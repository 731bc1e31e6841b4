#pragma once
// The web-request module's layer: its installer, start-up and clean-up.

// Makes the URL connection report to the requests' transports and declares the module's managed image.
void InstallWebRequestLayer();
// Starts the request manager and installs the frame step "EarlyUpdate/VeltoWebRequestUpdate".
void VeltoWebRequestModuleInitialize();
// Aborts every request in flight, waits (bounded) for their steps, removes the frame step.
void VeltoWebRequestModuleCleanup();
