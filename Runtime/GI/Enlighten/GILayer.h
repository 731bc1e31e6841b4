#pragma once
// The realtime GI layer's registration: the GI kit's own messages go to the engine's log as errors,
// and the frame step takes its player-loop entry.
void InstallGILayer();
