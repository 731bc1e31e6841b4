#pragma once
// The list of lights taking part in rendering: every enabled light of an active game object. The
// manager owns the light system's bit in the transform change dispatch, applies pending light
// transform changes once per frame (and on demand) and finds the main directional light.
#include <cstdint>
#include <vector>

#include "Runtime/Transform/TransformChangeDispatch.h"

class Light;

class LightManagerListener
{
public:
    virtual ~LightManagerListener() = default;
    virtual void OnLightAdded(Light& light) = 0;
    virtual void OnLightRemoved(Light& light) = 0;
    virtual void OnLightChanged(Light& light) = 0;
};

class LightManager
{
public:
    LightManager();
    ~LightManager();
    LightManager(const LightManager&) = delete;
    LightManager& operator=(const LightManager&) = delete;

    // Links the light at the end (unlinking it first when listed).
    void AddLight(Light& light);
    void RemoveLight(Light& light);
    void NotifyLightChanged(Light& light);
    // False for an unlisted light; else whether its transform has no change pending for the lights.
    bool IsTransformCurrent(Light& light) const;
    void ApplyTransformChanges();
    Light* FindMainLight(bool onlyRenderable);

    void AddListener(LightManagerListener* listener) { m_Listeners.push_back(listener); }
    void RemoveListener(LightManagerListener* listener);

    // The list in order.
    Light* First() const;
    Light* Next(const Light& light) const;
    int Count() const;
    TransformChangeSystemHandle GetSystem() const { return m_System; }

private:
    void Unlink(Light& light);
    Light* m_First = nullptr;
    Light* m_Last = nullptr;
    int m_Count = 0;
    std::vector<LightManagerListener*> m_Listeners;
    TransformChangeSystemHandle m_System = -1;
};

// The global manager, null outside the render settings' class life.
LightManager* GetLightManager();
void CreateLightManager();
void DestroyLightManager();

// The index of the main light among the lights (score = intensity x luminance, x16 with shadows;
// render mode 2 never wins; ties keep the earlier), or -1.
int SelectMainLightIndex(Light* const* lights, int count);
