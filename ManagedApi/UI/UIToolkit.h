#pragma once
// "VeltoEngine.UI.dll": the managed UI toolkit's shared machinery (namespace VeltoEngine.UI): the
// indexed set, object and list pools (UICollections.h), the colour and float tweens with their
// runner (UITweens.h), the colour block and animation triggers (ColorBlock.h), the property setters
// (SetPropertyUtility.h), the physics raycast method cache (RaycastMethodCache.h), and the event
// machinery: the behaviour base and event records (UIBehaviour.h), event execution and the event
// trigger (ExecuteEvents.h), the event system and raycasters (EventSystem.h) and the input modules
// (InputModules.h); the layout contracts, rebuilder and utility (LayoutRebuilder.h); the mesh
// effects (MeshEffects.h).

// The toolkit's image name.
inline constexpr const char* kUIToolkitImageName = "VeltoEngine.UI.dll";

// Registers the contents of "VeltoEngine.UI.dll" (once; the core module's image is registered first).
void RegisterUIToolkitImage();
