#pragma once
// The realtime GI layer's registration: the GI kit's own messages go to the engine's log as errors,
// the GI runtime manager is made, published through SetIEnlighten and hooked into scene loading, and
// the frame step takes its player-loop entry.
void InstallGILayer();
