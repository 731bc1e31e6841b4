/*
 * Keeps the process's one debug overlay record, from its creation at runtime initialization to its
 * cleanup, and draws it from the camera render path. A camera call first steps to the next
 * renderer when the time has come, then replaces the held texture if its snapshot key has changed,
 * and finally draws the bounds and the texture. The list of renderers is rebuilt from the scene's
 * mapping at each step, so only an index is kept between steps. Renderer and texture are held as
 * instance ids and looked up again at each use, because either object may be gone by then.
 */
#include "Runtime/GI/Enlighten/GIDebugOverlay.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/Lighting/LightmapSettings.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/GI/Enlighten/GIDebugViews.h"
#include "Runtime/GI/Enlighten/GIManager.h"
#include "Runtime/GI/Enlighten/GISnapshots.h"
#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

namespace
{
    GIDebugOverlay* s_GIDebugOverlay = nullptr;

    // Types 5, 6 and 9 to 13 are laid out in the baked UV set.
    int GIOverlayUVSet(int32_t type) { return type == 5 || type == 6 || (type >= 9 && type <= 13) ? 0 : 1; }

    // The held texture while it still exists (never loads anything).
    Texture* GIOverlayHeldTexture(const GIDebugOverlay& overlay)
    {
        // The id can outlive its object, so callers must expect null; the type is tested before
        // the cast.
        Object* object = FindRegisteredObject(overlay.texture);
        return object != nullptr && object->Is<Texture>() ? static_cast<Texture*>(object) : nullptr;
    }

    void GIOverlayInitialize(void*) { CreateGIDebugOverlay(); }
    void GIOverlayCleanup(void*) { DestroyGIDebugOverlay(); }

    RegisterRuntimeInitializeAndCleanup s_GIDebugOverlayRegistration(&GIOverlayInitialize, &GIOverlayCleanup, kRuntimeInitOrderDefault);
}

std::vector<GIDebugOverlayEntry> BuildGIDebugOverlayList()
{
    std::vector<GIDebugOverlayEntry> list;
    LightmapSettings* settings = GetLightmapSettings();
    if (settings == nullptr)
        return list;
    const EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
    for (size_t i = 0; i < mapping.m_Renderers.size(); ++i)
    {
        const EnlightenRendererInformation& entry = mapping.m_Renderers[i];
        // An entry whose system id lies outside the table is still listed, but with a default
        // hash.
        const bool systemKnown = entry.systemId >= 0 && size_t(entry.systemId) < mapping.m_Systems.size();
        // A terrain of 2 × 2 chunks has one entry per chunk system, yet adds a single item to the
        // list.
        int firstSystem = 0, chunksX = 0, chunksY = 0;
        // A terrain's entry at the first renderer of its first chunk stands for all its chunks.
        if (mapping.GetTerrainSystems(entry.renderer, firstSystem, chunksX, chunksY) &&
            !(firstSystem >= 0 && size_t(firstSystem) < mapping.m_Systems.size() && mapping.m_Systems[size_t(firstSystem)].rendererIndex == i))
            continue;
        GIDebugOverlayEntry item;
        item.renderer = entry.renderer != 0 ? ResolveInstanceID(entry.renderer) : nullptr;
        if (systemKnown)
            item.systemHash = mapping.m_Systems[size_t(entry.systemId)].inputSystemHash;
        list.push_back(item);
    }
    return list;
}

bool HasGIDebugOverlay() { return s_GIDebugOverlay != nullptr; }

GIDebugOverlay* GetGIDebugOverlay() { return s_GIDebugOverlay; }

// The whole string must be a number: "3" is applied, while "3x", an empty string, "8" and "14" are
// refused and leave the record unchanged. A number too large for long is clamped by strtol and so
// fails the range test too.
bool ApplyGIDebugOverlayChoice(GIDebugOverlay& overlay, const char* value)
{
    if (value == nullptr || *value == '\0')
        return false;
    char* end = nullptr;
    const long type = std::strtol(value, &end, 10);
    if (end == value || *end != '\0' || type < 0 || type > 13 || type == 8)
        return false;
    overlay.viewMode = int32_t(type);
    overlay.autoCycle = 1;
    return true;
}

void CreateGIDebugOverlay()
{
    if (s_GIDebugOverlay != nullptr)
        return;
    s_GIDebugOverlay = VELTO_NEW(GIDebugOverlay, kMemGI);
    (void)ApplyGIDebugOverlayChoice(*s_GIDebugOverlay, std::getenv("VELTO_GI_DEBUG"));
}

void DestroyGIDebugOverlay()
{
    if (s_GIDebugOverlay == nullptr)
        return;
    // The texture goes first, while the record still holds its id.
    if (Texture* held = GIOverlayHeldTexture(*s_GIDebugOverlay))
        DeleteEngineObject(held);
    VELTO_DELETE(s_GIDebugOverlay, kMemGI);
    s_GIDebugOverlay = nullptr;
}

void StepGIDebugOverlay(GIDebugOverlay& overlay, int step)
{
    const std::vector<GIDebugOverlayEntry> list = BuildGIDebugOverlayList();
    if (list.empty())
        return;
    const int n = int(list.size());
    // The remainder keeps the move shorter than the list, so one correction is enough to wrap.
    // With 5 entries, step 1 from index 4 gives 5, then 0; step -7 from index 1 gives -1, then 4.
    int index = overlay.currentIndex + step % n;
    if (index >= n)
        index -= n;
    else if (index < 0)
        index += n;
    // The clamp matters when the list has shrunk since the last step: index 9 plus 1 in a list of
    // 3 wraps to 7 and is clamped to 2.
    overlay.currentIndex = std::clamp(index, 0, n - 1);
    const GIDebugOverlayEntry& entry = list[size_t(overlay.currentIndex)];
    // For an entry that does not resolve, the index still moves on but the previous renderer stays
    // shown, so the next step passes beyond it.
    if (entry.renderer != nullptr)
    {
        overlay.rendererInstanceID = entry.renderer->GetInstanceID();
        overlay.systemHash = entry.systemHash;
    }
}

void UpdateGIDebugOverlay(GIDebugOverlay& overlay)
{
    EnlightenRuntimeManager* manager = GetEnlightenRuntimeManager();
    if (!IsWorldPlaying() || !IsGIRunning() || manager == nullptr)
        return;
    if (overlay.autoCycle != 0 && overlay.cyclePaused == 0)
    {
        const double now = GetPlayerLoopFrameClock();
        // A step at 10.0 with the default period sets the next time to 12.0, so another camera
        // that reads the same clock value does not step again.
        if (now > overlay.nextCycleTime)
        {
            overlay.nextCycleTime = now + double(overlay.cyclePeriod);
            StepGIDebugOverlay(overlay, 1);
        }
    }
    Object* renderer = overlay.rendererInstanceID != 0 ? ResolveInstanceID(overlay.rendererInstanceID) : nullptr;
    if (renderer == nullptr)
        return;

    // Asked for at every call, so a change of system, of view mode or of the snapshot behind them
    // is noticed here if it alters the key.
    const Hash128 key = GetSnapshotKey(*manager, overlay.systemHash, overlay.viewMode);
    if (key != overlay.textureKey)
    {
        // The old key is cleared before its texture is deleted, so the record never pairs that key
        // with a deleted texture.
        overlay.textureKey = Hash128();
        if (Texture* held = GIOverlayHeldTexture(overlay))
            DeleteEngineObject(held);
        overlay.texture = BuildSnapshotTexture(*manager, overlay.systemHash, overlay.viewMode);
        // Stored whatever the build returned: a build that yields no texture is not repeated until
        // the key changes.
        overlay.textureKey = key;
    }
    Texture* held = GIOverlayHeldTexture(overlay);
    if (held == nullptr)
        return;

    Texture& texture = *held;
    // The overlay's filter mode applies only to this draw; the texture's own mode is put back at
    // the end.
    const int savedFilterMode = texture.GetSettings().m_FilterMode;
    texture.SetFilterMode(overlay.filterMode);
    if (renderer->Is<Renderer>())
    {
        Renderer& shown = *static_cast<Renderer*>(renderer);
        // The bounds are refreshed through this hook, when one is set, before they are read for
        // drawing.
        if (GetCameraServices().updateRendererBounds != nullptr)
            GetCameraServices().updateRendererBounds(shown);
        DrawGIDebugBounds(shown.GetRendererData().worldBounds);
    }
    DrawGITextureView(&texture, GIOverlayUVSet(overlay.viewMode), renderer, overlay.viewMode, 1.0f);
    texture.SetFilterMode(savedFilterMode);
}

void RenderGIDebugOverlayForCamera(Camera&)
{
    if (GIDebugOverlay* overlay = GetGIDebugOverlay())
        UpdateGIDebugOverlay(*overlay);
}
