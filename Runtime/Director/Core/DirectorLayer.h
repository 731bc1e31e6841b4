#pragma once
// The playable graphs' layer: fills the script manager's playable-handle test and the player's
// pause hook with the director's, and registers the playable-handle internal calls.
void InstallDirectorLayer();
// The two PlayableHandle internal calls (the player's installer runs it; tests call it directly).
void RegisterDirectorInternalCalls();
