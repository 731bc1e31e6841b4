#pragma once
// The misc library's one wiring call, run by the engine's start with the layers' installers: the log
// hands every entry to the global callbacks' log-entry list (GetGlobalCallbacks().onLogEntry). A test
// that watches log entries through that list without the engine's start runs it first.
void InstallMiscLayer();
