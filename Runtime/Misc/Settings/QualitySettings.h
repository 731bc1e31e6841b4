#pragma once
// The quality settings (class 47, manager slot 11): the project's quality levels and the level in
// use, which is kept in the player preference "VeltoGraphicsQuality". Applying a level pushes its
// texture, anisotropy and LOD settings into those systems and re-applies the screen resolution when
// anti-aliasing or vSync change.
#include "Runtime/Math/Vector3.h"
#include "Runtime/Objects/Core/GameManager.h"
#include "Runtime/Utilities/dynamic_array.h"

// One quality level.
struct QualitySetting
{
    core::string name = core::string("Very Low");
    int32_t pixelLightCount = 0;
    int32_t shadows = 0;
    int32_t shadowResolution = 0;
    int32_t shadowProjection = 1;
    int32_t shadowCascades = 1;
    float shadowDistance = 15.0f;
    float shadowNearPlaneOffset = 3.0f;
    float shadowCascade2Split = 1.0f / 3.0f;
    Vector3f shadowCascade4Split = Vector3f(1.0f / 15.0f, 0.2f, 7.0f / 15.0f);
    int32_t shadowmaskMode = 0;
    int32_t blendWeights = 1;
    int32_t textureQuality = 1;
    int32_t anisotropicTextures = 0;
    int32_t antiAliasing = 0;
    int32_t vSyncCount = 0;
    bool softParticles = false;
    bool softVegetation = false;
    bool realtimeReflectionProbes = false;
    bool billboardsFaceCameraPosition = false;
    float lodBias = 0.3f;
    int32_t maximumLODLevel = 0;
    int32_t particleRaycastBudget = 4;
    int32_t asyncUploadTimeSlice = 2;
    int32_t asyncUploadBufferSize = 4;
    float resolutionScalingFixedDPIFactor = 1.0f;

    static const char* GetTypeString() { return "QualitySetting"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    // Brings every value into its range; each corrected value is handed to note (when given) with
    // the field's name, the stored and the corrected value.
    typedef void (*CorrectionNote)(void* context, const char* field, double stored, double corrected);
    void CheckConsistency(CorrectionNote note = nullptr, void* context = nullptr);
};

class QualitySettings : public GlobalGameManager
{
public:
    enum { kBuiltinLevelCount = 6, kDefaultLevel = 3 };

    QualitySettings(MemLabelId label, ObjectCreationMode mode);
    ~QualitySettings() override;

    const TypeRecord* GetType() const override { return TYPEOF(QualitySettings); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(QualitySettings); }

    // The six built-in levels, "Ultra" current.
    void Reset() override;
    // At least one level ("High" when there is none), every value in range, a valid current index.
    void CheckConsistency() override;
    // Takes the level stored in the player preferences and applies it.
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    VELTO_DECLARE_OBJECT_TRANSFERS()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Selects a level (clamped to the list), stores it as "VeltoGraphicsQuality" and applies it.
    void SetQualityLevel(int index, bool applyExpensiveChanges);
    // Pushes the current level into the texture and LOD systems; with expensive changes, and when
    // anti-aliasing or vSync differ from the previous level's, requests the resolution again.
    void ApplySettings(int previousIndex, bool applyExpensiveChanges);

    int GetCurrentIndex() const { return m_CurrentQuality; }
    void SetCurrentIndexUnchecked(int index) { m_CurrentQuality = index; }
    int GetLevelCount() const { return int(m_QualitySettings.size()); }
    const QualitySetting& GetCurrent() const { return m_QualitySettings[size_t(m_CurrentQuality)]; }
    const QualitySetting& GetLevel(int index) const { return m_QualitySettings[size_t(index)]; }
    dynamic_array<QualitySetting>& GetLevels() { return m_QualitySettings; }
    int GetStrippedMaximumLODLevel() const { return m_StrippedMaximumLODLevel; }
    void SetStrippedMaximumLODLevel(int level) { m_StrippedMaximumLODLevel = level; }

    void SetPixelLightCount(int count);
    // Negative distances are stored as 0.
    void SetShadowDistance(float distance);
    float GetShadowDistance() const { return GetCurrent().shadowDistance; }

    // Built-in level 0 ("Very Low") to 5 ("Ultra").
    static QualitySetting GetBuiltinLevel(int index);

private:
    dynamic_array<QualitySetting> m_QualitySettings;
    int32_t m_StrippedMaximumLODLevel = 0;
    int32_t m_CurrentQuality = 0;
};

// The manager in slot 11, or null.
QualitySettings* GetQualitySettingsPtr();
// The shadow distance of the current level of the manager in slot 11 (0 without one).
float GetQualityShadowDistance();

// The player preference that keeps the chosen level.
extern const char kGraphicsQualityPreference[];
