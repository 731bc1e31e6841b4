#include "Runtime/Camera/CameraStack.h"

bool CameraStackKey::operator==(const CameraStackKey& other) const
{
    if (reserved != other.reserved || stereoEnabled != other.stereoEnabled || singlePassStereo != other.singlePassStereo)
        return false;
    if (viewport.x != other.viewport.x || viewport.y != other.viewport.y || viewport.width != other.viewport.width ||
        viewport.height != other.viewport.height)
        return false;
    if (targetTexture != other.targetTexture || depthSurface != other.depthSurface)
        return false;
    for (int i = 0; i < 8; ++i)
        if (colorSurfaces[i] != other.colorSurfaces[i])
            return false;
    return true;
}
