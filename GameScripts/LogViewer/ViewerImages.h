#pragma once
// ViewerImages, the pictures a scene gives the log viewer: twenty button icons, five backgrounds
// and the skin its scroll views copy. A serializable class of "Assembly-CSharp.dll" in the global
// namespace, held by the viewer's `images` field; the field order is the serialized order.
#include "Platform/ManagedRuntime/ManagedObjects.h"

namespace VeltoEngine
{
    class GUISkin;
    class Texture2D;
}

class ViewerImages : public managed::Object
{
public:
    // Icons.
    VeltoEngine::Texture2D* clearIcon;
    VeltoEngine::Texture2D* collapseIcon;
    VeltoEngine::Texture2D* clearOnSceneLoadIcon;
    VeltoEngine::Texture2D* timeIcon;
    VeltoEngine::Texture2D* sceneIcon;
    VeltoEngine::Texture2D* userIcon;
    VeltoEngine::Texture2D* memoryIcon;
    VeltoEngine::Texture2D* softwareIcon;
    VeltoEngine::Texture2D* dateIcon;
    VeltoEngine::Texture2D* fpsIcon;
    VeltoEngine::Texture2D* infoIcon;
    VeltoEngine::Texture2D* searchIcon;
    VeltoEngine::Texture2D* closeIcon;
    VeltoEngine::Texture2D* buildIcon;
    VeltoEngine::Texture2D* systemInfoIcon;
    VeltoEngine::Texture2D* graphicsInfoIcon;
    VeltoEngine::Texture2D* backIcon;
    VeltoEngine::Texture2D* logIcon;
    VeltoEngine::Texture2D* warningIcon;
    VeltoEngine::Texture2D* errorIcon;
    // Backgrounds.
    VeltoEngine::Texture2D* barImage;
    VeltoEngine::Texture2D* buttonActiveImage;
    VeltoEngine::Texture2D* evenRowImage;
    VeltoEngine::Texture2D* oddRowImage;
    VeltoEngine::Texture2D* selectedImage;
    VeltoEngine::GUISkin* scrollerSkin;
};

// The icon fields in declaration order (20) and the background fields (5): the writers of scenes
// and the tests walk them by name.
inline constexpr const char* kViewerImagesIconFields[] = {
    "clearIcon", "collapseIcon", "clearOnSceneLoadIcon", "timeIcon", "sceneIcon", "userIcon", "memoryIcon",
    "softwareIcon", "dateIcon", "fpsIcon", "infoIcon", "searchIcon", "closeIcon", "buildIcon", "systemInfoIcon",
    "graphicsInfoIcon", "backIcon", "logIcon", "warningIcon", "errorIcon"};
inline constexpr const char* kViewerImagesBackgroundFields[] = {"barImage", "buttonActiveImage", "evenRowImage", "oddRowImage", "selectedImage"};

managed::Class* ViewerImagesClass();
