/*
 * Keeps one pair of scale factors and applies it to the registered render surfaces through the
 * graphics device. Surfaces that register while scaled are brought to the present factors at once,
 * and SetScale brings the whole set to new ones. Each construction or change also writes a record
 * into a small ring. Without a device the factors, set and ring are still kept up, but no surface
 * is touched.
 */
#include "Runtime/GfxDevice/DynamicScaleManager.h"

#include <algorithm>
#include <cmath>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/PlayerLoop/PlayerLoopServices.h"
#include "Runtime/Utilities/StaticInstanceHolder.h"

namespace
{
    StaticInstanceHolder<DynamicScaleManager> s_DynamicScaleManager(kMemManager, 16, "Graphics", "DynamicScaleManager",
                                                                    kStaticInstanceCreatedOnFirstAccess, 0);

    int CurrentVSyncCount()
    {
        int (*vSync)() = GetPlayerLoopServices().getVSyncCount;
        return vSync != nullptr ? vSync() : 0;
    }
}

DynamicScaleManager::DynamicScaleManager(float widthScale, float heightScale) : m_WidthScale(widthScale), m_HeightScale(heightScale)
{
    // The device receives a pointer into this object's own ring, so the slot is overwritten when
    // the ring comes round, on the fifth record after this one.
    DynamicScaleRecord* record = NextScaleRecord();
    if (IsGfxDeviceCreated())
        GetGfxDevice().RegisterDynamicScaleManager(record);
}

void DynamicScaleManager::RegisterRenderSurface(RenderSurfaceBase* surface)
{
    m_Surfaces.insert(surface);
    if (IsScaled() && IsGfxDeviceCreated())
        GetGfxDevice().ScaleRenderSurface(surface, m_WidthScale, m_HeightScale);
}

bool DynamicScaleManager::UnregisterRenderSurface(RenderSurfaceBase* surface, bool resetScale)
{
    // Membership is tested before the erase, so a surface that never joined is not rescaled.
    if (resetScale && IsScaled() && IsGfxDeviceCreated() && m_Surfaces.count(surface) != 0)
        GetGfxDevice().ScaleRenderSurface(surface, 1.0f, 1.0f);
    return m_Surfaces.erase(surface) != 0;
}

bool DynamicScaleManager::SetScale(float widthScale, float heightScale)
{
    auto clamped = [](float requested, float present) {
        if (!(requested > 0.0f))  // also NaN
            return present;
        return std::clamp(requested, kMinimumScale, 1.0f);
    };
    const float width = clamped(widthScale, m_WidthScale);
    const float height = clamped(heightScale, m_HeightScale);
    // Compared after clamping, so repeating a request such as 0.1, held at 0.125, counts as no
    // change. UpdateDynamicResolution calls this every frame and relies on the early return to
    // leave the surfaces alone.
    if (width == m_WidthScale && height == m_HeightScale)
        return false;
    // Stored before the record is taken, because NextScaleRecord copies the members.
    m_WidthScale = width;
    m_HeightScale = height;
    (void)NextScaleRecord();
    if (IsGfxDeviceCreated())
    {
        GfxDevice& device = GetGfxDevice();
        for (RenderSurfaceBase* surface : m_Surfaces)
            device.ScaleRenderSurface(surface, m_WidthScale, m_HeightScale);
    }
    return true;
}

// Rounding up keeps a positive size at 1 or more: 1081 at 0.5 is 540.5 and gives 541.
int DynamicScaleManager::ScaleWidth(int width) const { return int(std::ceil(float(width) * m_WidthScale)); }
int DynamicScaleManager::ScaleHeight(int height) const { return int(std::ceil(float(height) * m_HeightScale)); }

int DynamicScaleManager::GetSurfaceWidth(const RenderSurfaceBase& surface) const
{
    return (surface.flags & kSurfaceDynamicScale) != 0 ? ScaleWidth(surface.width) : surface.width;
}

int DynamicScaleManager::GetSurfaceHeight(const RenderSurfaceBase& surface) const
{
    return (surface.flags & kSurfaceDynamicScale) != 0 ? ScaleHeight(surface.height) : surface.height;
}

DynamicScaleRecord* DynamicScaleManager::NextScaleRecord()
{
    DynamicScaleRecord& record = m_Records[m_RingIndex];
    record.widthScale = m_WidthScale;
    record.heightScale = m_HeightScale;
    record.vSyncCount = CurrentVSyncCount();
    m_RingIndex = (m_RingIndex + 1) % kScaleRecordCount;
    return &record;
}

DynamicScaleManager& GetDynamicScaleManager() { return *s_DynamicScaleManager.GetOrCreate(); }

DynamicScaleManager* GetDynamicScaleManagerIfCreated() { return static_cast<DynamicScaleManager*>(s_DynamicScaleManager.GetObjectPointer()); }

bool SurfaceFollowsDynamicScale(bool color, int flags)
{
    // The mask picks the bits that matter and the comparison demands that only the scale bit is
    // set among them. Flags 0x1100 therefore pass for colour, which ignores 0x1000, and fail for
    // depth.
    const int mask = color ? (kSurfaceDynamicScale | kSurfaceCreateFailed) : (kSurfaceDynamicScale | kSurfaceCreateFailed | kSurfaceDepthNotScaled);
    return (flags & mask) == kSurfaceDynamicScale;
}
