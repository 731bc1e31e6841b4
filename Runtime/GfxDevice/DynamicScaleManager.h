#pragma once
// Dynamic resolution: render surfaces created with the dynamic-scale flag follow one width and one
// height factor; their effective size is the created size times the factor, rounded up. The manager
// keeps the factors and the set of such surfaces, and tells the device about each surface that joins
// while a factor differs from 1. Nothing changes the factors after construction yet, so they read 1
// and 1 in the player.
#include <set>

struct RenderSurfaceBase;

struct DynamicScaleRecord
{
    float widthScale = 1.0f;
    float heightScale = 1.0f;
    int vSyncCount = 0;
};

class DynamicScaleManager
{
public:
    enum { kScaleRecordCount = 5 };

    // Factors 1 and 1 (the global instance), or the given ones; then hands the device the next scale
    // record (when a device exists).
    DynamicScaleManager() : DynamicScaleManager(1.0f, 1.0f) {}
    DynamicScaleManager(float widthScale, float heightScale);
    DynamicScaleManager(const DynamicScaleManager&) = delete;
    DynamicScaleManager& operator=(const DynamicScaleManager&) = delete;

    // Joins the set (once per surface); with a factor other than 1 the device scales the surface.
    void RegisterRenderSurface(RenderSurfaceBase* surface);
    // Leaves the set; answers whether the surface was in it. resetScale: with a factor other than 1
    // the device first scales the surface back to 1, 1 (a destroyed surface is not).
    bool UnregisterRenderSurface(RenderSurfaceBase* surface, bool resetScale);
    bool IsRegistered(RenderSurfaceBase* surface) const { return m_Surfaces.count(surface) != 0; }

    // New factors, each clamped to [kMinimumScale, 1] (a factor that is not a number above 0 keeps
    // the present one); when they change, the device scales every surface of the set to them. Called
    // on the thread that drives the device, between frames. Answers whether the factors changed.
    bool SetScale(float widthScale, float heightScale);
    static constexpr float kMinimumScale = 0.125f;

    float GetWidthScale() const { return m_WidthScale; }
    float GetHeightScale() const { return m_HeightScale; }
    // A size times the factor, rounded up.
    int ScaleWidth(int width) const;
    int ScaleHeight(int height) const;
    // The surface's size, scaled when it has the dynamic-scale flag.
    int GetSurfaceWidth(const RenderSurfaceBase& surface) const;
    int GetSurfaceHeight(const RenderSurfaceBase& surface) const;

    // Fills the record at the ring index with the factors and the current vSync count, advances the
    // ring (of five) and answers the record.
    DynamicScaleRecord* NextScaleRecord();
    int GetRingIndex() const { return m_RingIndex; }

private:
    bool IsScaled() const { return m_WidthScale != 1.0f || m_HeightScale != 1.0f; }

    float m_WidthScale;
    float m_HeightScale;
    std::set<RenderSurfaceBase*> m_Surfaces;
    DynamicScaleRecord m_Records[kScaleRecordCount];
    int m_RingIndex = 0;
};

// The process's manager, created on the first call (graphics start-up calls it) and destroyed at
// engine clean-up.
DynamicScaleManager& GetDynamicScaleManager();
// Null before the first GetDynamicScaleManager.
DynamicScaleManager* GetDynamicScaleManagerIfCreated();

// Whether a new surface with these flags follows the scale: colour surfaces when 0x100 is set and
// 0x40 (creation failed) clear; depth surfaces also need 0x1000 (not scaled) clear.
bool SurfaceFollowsDynamicScale(bool color, int flags);
