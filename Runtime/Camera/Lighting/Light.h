#pragma once
// The light component: a directional, spot, point or area light on a game object. Its settings and
// the values rendering derives from them live in a shared, counted record (SharedLightData) that
// culling and render jobs hold on to while the main thread edits the light; every change copies a
// shared record first. An enabled light of an active game object is listed by the light manager.
#include <cstdint>

#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Objects/Behaviour.h"

class Light : public Behaviour
{
public:
    Light(MemLabelId label, ObjectCreationMode mode);
    ~Light() override;

    const TypeRecord* GetType() const override { return TYPEOF(Light); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(Light); }

    void CleanupBeforeDelete() override;
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    VELTO_DECLARE_OBJECT_TRANSFERS()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void AddToManager() override;
    void RemoveFromManager() override;

    static void InitializeClass();
    static void CleanupClass();

    // The record (read only for everybody but the light; holders add their own counts).
    const SharedLightData& GetLightData() const { return *m_LightData; }
    SharedLightData* GetSharedLightData() const { return m_LightData; }

    // Copy on write: afterwards the light holds the record's only count.
    void UnshareLightData();
    void NotifyChanged();
    void UpdateDerivedState();

    void SetColor(const ColorRGBAf& color);
    void SetIntensity(float intensity);
    void SetRange(float range);
    void SetSpotAngle(float angle);
    void SetCookieSize(float size);
    void SetShadowStrength(float value);
    void SetShadowBias(float value);
    void SetShadowNormalBias(float value);
    void SetShadowNearPlane(float value);
    void SetDrawHalo(bool draw);
    void SetColorTemperature(float kelvin);

    // Brings the record's matrices up to date when the transform changed since the last update.
    void SyncTransform();
    // Stores the transform's matrices and recomputes the derived values.
    void ApplyTransformChange();
    void UpdateHalo();
    void UpdateFlare();

    int32_t GetFlare() const { return m_Flare; }
    void SetFlare(int32_t flareInstanceID) { m_Flare = flareInstanceID; }
    int32_t GetHaloHandle() const { return m_HaloHandle; }
    int32_t GetFlareHandle() const { return m_FlareHandle; }

    // The light manager's intrusive list links (null while in no list).
    Light* m_PrevLight = nullptr;
    Light* m_NextLight = nullptr;
    bool m_InLightList = false;
    bool IsInList() const { return m_InLightList; }

private:
    SharedLightData* m_LightData;
    int32_t m_Flare = 0;
    int32_t m_HaloHandle = 0;
    int32_t m_FlareHandle = -1;
};

class GenericPropertyBinding;
// The fourteen animatable properties ("m_Color.r" ... "m_ColorTemperature") with their getters and
// setters; a bool property reads 1 or 0 and is set by any value of size above 0.001.
void RegisterLightAnimationProperties(GenericPropertyBinding& binding);
// The binding made at class start when the animation module is present (and registered with it under
// the binding kind), or null.
GenericPropertyBinding* GetLightAnimationBinding();
enum { kLightBindingKind = 25 };

// Every loaded light unshares its record and recomputes its final colour.
void RecomputeAllLightColors(bool useLinearIntensity);
void ProvideLightClassImplementation();
