#pragma once
// The standard assets' scene scripts, declared into the game's image "Assembly-CSharp.dll" in the
// global namespace: the virtual input layer (VirtualInput.h) and the on-screen touch controls
// (TouchControls.h), the camera and view tools (CameraUtilities.h). The game's own code calls none of them; scenes use them as components.

// Registers the image contents (once; the engine's module images the scripts build on first).
void RegisterStandardAssetsScripts();
