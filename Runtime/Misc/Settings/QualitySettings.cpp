/*
 * Keeps the list of graphics quality levels and the index of the current one, and hands the
 * current level's values to other parts of the engine through a table of service functions. Stored
 * data of several older layouts is read into the same list, then checked and corrected field by
 * field. After loading, a saved player preference can replace the stored index. Both that path and
 * a later level change end in ApplySettings, which skips each service that is null. Much of the
 * code indexes the list with the current index unchecked, so the list must not be empty and the
 * index must be kept in range.
 */
#include "Runtime/Misc/Settings/QualitySettings.h"

#include <algorithm>

#include "Runtime/Math/MathUtility.h"
#include "Runtime/Misc/Settings/SettingsServices.h"
#include "Runtime/Serialize/MathTypeTransfers.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Utilities/StringFormat.h"

// Key of the player preference that AwakeAfterLoad reads and SetQualityLevel writes. Both must use
// the same text, or a saved choice is no longer found.
const char kGraphicsQualityPreference[] = "VeltoGraphicsQuality";

namespace
{
    // The names of the six levels of data stored before the levels had names of their own, and the
    // fields that held them before they were a list.
    const char* const kBuiltinLevelNames[QualitySettings::kBuiltinLevelCount] = {
        "Very Low", "Low", "Medium", "High", "Very High", "Ultra",
    };
    // Entry i is read over built-in level i, so the order must match the names above: "Fastest"
    // fills the level called "Very Low".
    const char* const kVersion2LevelFields[QualitySettings::kBuiltinLevelCount] = {
        "Fastest", "Fast", "Simple", "Good", "Beautiful", "Fantastic",
    };
}

// The order of the calls is the layout of the stored data, so a field can't be moved, added or
// removed without raising the version and handling the older layout.
template<class TransferFunction>
void QualitySetting::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(name, "name");
    transfer.Transfer(pixelLightCount, "pixelLightCount");
    transfer.Transfer(shadows, "shadows");
    transfer.Transfer(shadowResolution, "shadowResolution");
    transfer.Transfer(shadowProjection, "shadowProjection");
    transfer.Transfer(shadowCascades, "shadowCascades");
    transfer.Transfer(shadowDistance, "shadowDistance");
    transfer.Transfer(shadowNearPlaneOffset, "shadowNearPlaneOffset");
    transfer.Transfer(shadowCascade2Split, "shadowCascade2Split");
    transfer.Transfer(shadowCascade4Split, "shadowCascade4Split", kMetaFlagVectorValue);
    transfer.Transfer(shadowmaskMode, "shadowmaskMode");
    transfer.Transfer(blendWeights, "blendWeights");
    transfer.Transfer(textureQuality, "textureQuality");
    transfer.Transfer(anisotropicTextures, "anisotropicTextures");
    transfer.Transfer(antiAliasing, "antiAliasing");
    transfer.Transfer(softParticles, "softParticles");
    transfer.Transfer(softVegetation, "softVegetation", kMetaFlagHidden);
    transfer.Transfer(realtimeReflectionProbes, "realtimeReflectionProbes");
    transfer.Transfer(billboardsFaceCameraPosition, "billboardsFaceCameraPosition");
    // Closes the run of switches, so that the next number starts on an aligned position.
    transfer.Align();
    // The oldest data holds a switch where later data holds a count: true becomes 1 and false
    // becomes 0.
    if (transfer.IsOldVersion(0))
    {
        bool syncToVBL = false;
        transfer.Transfer(syncToVBL, "syncToVBL");
        vSyncCount = syncToVBL ? 1 : 0;
    }
    else
        transfer.Transfer(vSyncCount, "vSyncCount");
    transfer.Transfer(lodBias, "lodBias");
    transfer.Transfer(maximumLODLevel, "maximumLODLevel");
    transfer.Transfer(particleRaycastBudget, "particleRaycastBudget");
    transfer.Transfer(asyncUploadTimeSlice, "asyncUploadTimeSlice");
    transfer.Transfer(asyncUploadBufferSize, "asyncUploadBufferSize");
    transfer.Transfer(resolutionScalingFixedDPIFactor, "resolutionScalingFixedDPIFactor");
    transfer.Align();
}

// Corrects in place whether or not a note function is given; the note only reports what changed.
void QualitySetting::CheckConsistency(CorrectionNote note, void* context)
{
    auto correct = [note, context](auto& value, auto corrected, const char* field) {
        // A value that is not a number and stays one is not a correction.
        if (value == corrected || (value != value && corrected != corrected))
            return;
        // Called before the assignment, so the note still receives the stored value beside the
        // corrected one.
        if (note != nullptr)
            note(context, field, double(value), double(corrected));
        value = corrected;
    };
    correct(pixelLightCount, std::max(pixelLightCount, 0), "pixelLightCount");
    correct(shadows, Clamp<int>(shadows, 0, 2), "shadows");
    correct(shadowResolution, Clamp<int>(shadowResolution, 0, 3), "shadowResolution");
    correct(shadowProjection, Clamp<int>(shadowProjection, 0, 1), "shadowProjection");
    // Only 1, 2 and 4 cascades remain: 0 becomes 1, 3 drops to 2 and 7 becomes 4.
    const int cascades = Clamp<int>(shadowCascades, 1, 4);
    correct(shadowCascades, cascades == 3 ? 2 : cascades, "shadowCascades");
    // Rounds down to 0, 2, 4 or 8 samples: 1 gives 0, 3 gives 2, 6 gives 4 and 16 gives 8.
    const int antiAliased = antiAliasing <= 1 ? 0 : antiAliasing < 4 ? 2 : antiAliasing < 8 ? 4 : 8;
    correct(antiAliasing, antiAliased, "antiAliasing");
    // std::max returns its first argument when the comparison fails, so a distance that is not a
    // number comes back unchanged; this is the case the second test in the lambda lets through.
    correct(shadowDistance, std::max(shadowDistance, 0.0f), "shadowDistance");
    correct(shadowNearPlaneOffset, std::max(shadowNearPlaneOffset, 0.0f), "shadowNearPlaneOffset");
    // Same rule as for the cascades: 3 is not kept and becomes 2.
    const int weights = Clamp<int>(blendWeights, 1, 4);
    correct(blendWeights, weights == 3 ? 2 : weights, "blendWeights");
    correct(textureQuality, Clamp<int>(textureQuality, 0, 10), "textureQuality");
    correct(anisotropicTextures, Clamp<int>(anisotropicTextures, 0, 2), "anisotropicTextures");
    correct(vSyncCount, Clamp<int>(vSyncCount, 0, 4), "vSyncCount");
    // Also catches a bias that is not a number.
    correct(lodBias, lodBias > 0.01f ? lodBias : 0.01f, "lodBias");
    correct(maximumLODLevel, Clamp<int>(maximumLODLevel, 0, 7), "maximumLODLevel");
}

// An index out of range gives the nearest end: -1 yields "Very Low" and 9 yields "Ultra".
QualitySetting QualitySettings::GetBuiltinLevel(int index)
{
    // The rows below are filled by position, so a member added or moved here shifts the values of
    // each row.
    struct Row
    {
        int pixelLights, shadows, shadowResolution, cascades;
        float distance;
        int shadowmask, blendWeights, textureQuality, aniso, antiAliasing, vSync;
        bool softParticles, softVegetation, reflectionProbes, billboards;
        float lodBias;
        int raycastBudget;
    };
    // Row i belongs to name i. Row 3, "High", has 2 pixel lights, 2 cascades, a shadow distance of
    // 40 and a LOD bias of 1.
    static const Row kRows[kBuiltinLevelCount] = {
        { 0, 0, 0, 1, 15, 0, 1, 1, 0, 0, 0, false, false, false, false, 0.3f, 4 },
        { 0, 0, 0, 1, 20, 0, 2, 0, 0, 0, 0, false, false, false, false, 0.4f, 16 },
        { 1, 1, 0, 1, 20, 0, 2, 0, 1, 0, 1, false, false, false, false, 0.7f, 64 },
        { 2, 2, 1, 2, 40, 1, 2, 0, 1, 0, 1, false, true, true, true, 1.0f, 256 },
        { 3, 2, 2, 2, 70, 1, 4, 0, 2, 2, 1, true, true, true, true, 1.5f, 1024 },
        { 4, 2, 2, 4, 150, 1, 4, 0, 2, 2, 1, true, true, true, true, 2.0f, 4096 },
    };
    const Row& row = kRows[Clamp<int>(index, 0, kBuiltinLevelCount - 1)];
    // Fields without a column, such as the shadow projection and the cascade splits, keep the
    // defaults of a new level.
    QualitySetting level;
    level.name = core::string(kBuiltinLevelNames[Clamp<int>(index, 0, kBuiltinLevelCount - 1)]);
    level.pixelLightCount = row.pixelLights;
    level.shadows = row.shadows;
    level.shadowResolution = row.shadowResolution;
    level.shadowCascades = row.cascades;
    level.shadowDistance = row.distance;
    level.shadowmaskMode = row.shadowmask;
    level.blendWeights = row.blendWeights;
    level.textureQuality = row.textureQuality;
    level.anisotropicTextures = row.aniso;
    level.antiAliasing = row.antiAliasing;
    level.vSyncCount = row.vSync;
    level.softParticles = row.softParticles;
    level.softVegetation = row.softVegetation;
    level.realtimeReflectionProbes = row.reflectionProbes;
    level.billboardsFaceCameraPosition = row.billboards;
    level.lodBias = row.lodBias;
    level.particleRaycastBudget = row.raycastBudget;
    return level;
}

QualitySettings::QualitySettings(MemLabelId label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode)
    , m_QualitySettings(kMemManager)
{
}

QualitySettings::~QualitySettings() {}

void QualitySettings::Reset()
{
    GlobalGameManager::Reset();
    m_QualitySettings.clear();
    for (int i = 0; i < kBuiltinLevelCount; ++i)
        m_QualitySettings.push_back(GetBuiltinLevel(i));
    // The last built-in level, "Ultra", becomes the current one.
    m_CurrentQuality = kBuiltinLevelCount - 1;
}

void QualitySettings::CheckConsistency()
{
    GlobalGameManager::CheckConsistency();
    // Each stored value out of its range is corrected, with a warning.
    if (m_QualitySettings.empty())
    {
        // One level is added before anything else is checked, because the index clamp at the end
        // needs an upper bound of at least 0.
        LogCorrectedValue("m_QualitySettings count", 0, 1);
        m_QualitySettings.push_back(GetBuiltinLevel(kDefaultLevel));
    }
    // Carries what the callback needs through its untyped context pointer, as the lambda below
    // captures nothing. It borrows the level's name, which the check doesn't change, and lives
    // only for one pass of the loop.
    struct LevelNote
    {
        const QualitySettings* owner;
        size_t index;
        const char* name;
    };
    for (size_t i = 0; i < m_QualitySettings.size(); ++i)
    {
        QualitySetting& level = m_QualitySettings[i];
        LevelNote levelNote = { this, i, level.name.c_str() };
        level.CheckConsistency(
            [](void* context, const char* field, double stored, double corrected) {
                const LevelNote& n = *static_cast<const LevelNote*>(context);
                n.owner->LogCorrectedValue(Format("%s of level %d \"%s\"", field, int(n.index), n.name).c_str(), stored, corrected);
            },
            &levelNote);
    }
    // Done after the list is repaired, so that the count is final: index 7 with six levels becomes
    // 5.
    const int current = Clamp<int>(m_CurrentQuality, 0, GetLevelCount() - 1);
    if (current != m_CurrentQuality)
    {
        LogCorrectedValue("m_CurrentQuality", m_CurrentQuality, current);
        m_CurrentQuality = current;
    }
}

void QualitySettings::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    GlobalGameManager::AwakeAfterLoad(mode);
    int stored = m_CurrentQuality;
    // The stored index serves as the fallback when no preference has been saved.
    if (GetSettingsServices().playerPrefsGetInt != nullptr)
        stored = GetSettingsServices().playerPrefsGetInt(kGraphicsQualityPreference, m_CurrentQuality);
    // The preference is a separate value from the loaded list and may lie beyond its end, so it is
    // clamped again here.
    m_CurrentQuality = Clamp<int>(stored, 0, GetLevelCount() - 1);
    // With -1 there is no previous level to compare, so no resolution change is requested while
    // loading.
    ApplySettings(-1, false);
}

void QualitySettings::SetQualityLevel(int index, bool applyExpensiveChanges)
{
    // Taken before the index is overwritten, since ApplySettings compares the old level with the
    // new one.
    const int previous = m_CurrentQuality;
    m_CurrentQuality = Clamp<int>(index, 0, GetLevelCount() - 1);
    // The clamped index is saved, not the requested one: asking for 9 with six levels saves 5.
    if (GetSettingsServices().playerPrefsSetInt != nullptr)
        GetSettingsServices().playerPrefsSetInt(kGraphicsQualityPreference, m_CurrentQuality);
    ApplySettings(previous, applyExpensiveChanges);
}

void QualitySettings::ApplySettings(int previousIndex, bool applyExpensiveChanges)
{
    if (m_QualitySettings.empty())
        return;
    const SettingsServices& services = GetSettingsServices();
    const QualitySetting& level = GetCurrent();
    if (services.setAnisoLimit != nullptr)
        services.setAnisoLimit(level.anisotropicTextures);
    if (services.setMasterTextureLimit != nullptr)
        services.setMasterTextureLimit(level.textureQuality);
    if (services.setLODBias != nullptr)
        services.setLODBias(level.lodBias);
    int maximumLOD = level.maximumLODLevel;
    // While the world plays, the value sent is at least the stripped one: a level with 0 and a
    // stripped value of 2 sends 2. The level itself is not changed.
    if (IsWorldPlaying())
        maximumLOD = std::max(maximumLOD, m_StrippedMaximumLODLevel);
    if (services.setMaximumLODLevel != nullptr)
        services.setMaximumLODLevel(maximumLOD);

    // The range test also guards the list access below.
    if (!applyExpensiveChanges || previousIndex < 0 || previousIndex >= GetLevelCount())
        return;
    const QualitySetting& previous = m_QualitySettings[size_t(previousIndex)];
    // Only a difference in anti-aliasing or vSync counts. Going from built-in level 3 to 4 raises
    // anti-aliasing from 0 to 2 and requests a resolution; going from 4 to 5 changes neither.
    if ((previous.antiAliasing != level.antiAliasing || previous.vSyncCount != level.vSyncCount) &&
        services.requestResolutionFromPending != nullptr)
        services.requestResolutionFromPending();
}

// Changes the current level's own entry, so the value stays with that level when another is
// selected. No service is called.
void QualitySettings::SetPixelLightCount(int count) { m_QualitySettings[size_t(m_CurrentQuality)].pixelLightCount = count; }

void QualitySettings::SetShadowDistance(float distance)
{
    m_QualitySettings[size_t(m_CurrentQuality)].shadowDistance = std::max(distance, 0.0f);
}

template<class TransferFunction>
void QualitySettings::Transfer(TransferFunction& transfer)
{
    GlobalGameManager::Transfer(transfer);
    transfer.SetVersion(5);
    transfer.Transfer(m_CurrentQuality, "m_CurrentQuality");
    if (transfer.IsOldVersion(2))
    {
        // Six fixed fields instead of a list.
        dynamic_array<QualitySetting> levels(kMemManager);
        for (int i = 0; i < kBuiltinLevelCount; ++i)
        {
            // The built-in level is the starting value that the stored field is read over.
            levels.push_back(GetBuiltinLevel(i));
            transfer.Transfer(levels[size_t(i)], kVersion2LevelFields[i]);
            if (transfer.IsOldVersion(1))
                levels[size_t(i)].shadowProjection = 0;
        }
        m_QualitySettings = levels;
    }
    else
    {
        transfer.Transfer(m_QualitySettings, "m_QualitySettings");
        transfer.Align();
    }
    if (transfer.IsOldVersion(3))
    {
        // All three indices are read in their stored order, but only the mobile one is used. It
        // replaces the index read at the top.
        int32_t standalone = 3, mobile = 2, editor = 0;
        transfer.Transfer(standalone, "m_DefaultStandaloneQuality");
        transfer.Transfer(mobile, "m_DefaultMobileQuality");
        transfer.Transfer(editor, "m_EditorQuality");
        m_CurrentQuality = mobile;
        // Names are assigned by position only to a list of exactly the built-in length; a list of
        // another length keeps its own.
        if (m_QualitySettings.size() == size_t(kBuiltinLevelCount))
            for (int i = 0; i < kBuiltinLevelCount; ++i)
                m_QualitySettings[size_t(i)].name = core::string(kBuiltinLevelNames[i]);
    }
    transfer.Transfer(m_StrippedMaximumLODLevel, "m_StrippedMaximumLODLevel");
}

// The template bodies are in this source, so their instantiations must be here too for other
// sources to link against them.
VELTO_IMPLEMENT_OBJECT_TRANSFERS(QualitySettings)
VELTO_INSTANTIATE_TRANSFER_FUNCTION(QualitySetting)

QualitySettings* GetQualitySettingsPtr() { return static_cast<QualitySettings*>(GetManagerInSlot(kQualitySettingsSlot)); }

// Gives 0 when there is no manager yet or it has no levels, so callers need not test for either.
float GetQualityShadowDistance()
{
    const QualitySettings* quality = GetQualitySettingsPtr();
    return quality != nullptr && quality->GetLevelCount() > 0 ? quality->GetShadowDistance() : 0.0f;
}
