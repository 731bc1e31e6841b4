/*
 * Keeps the lights that take part in rendering in a doubly linked list threaded through the
 * lights' own link fields, with head, tail and count in the manager. Adding or removing a light
 * also switches the manager's interest bit on the light's transform; ApplyTransformChanges later
 * collects the transforms that changed under that bit and passes the change to their lights.
 * Listeners are called last, when list and interest are already updated. FindMainLight filters the
 * list in order and leaves the choice to SelectMainLightIndex.
 */
#include "Runtime/Camera/Lighting/LightManager.h"

#include <algorithm>

#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/Lighting/LightCulling.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Transform/Transform.h"

namespace
{
    LightManager* s_LightManager = nullptr;

    Transform* ListedTransformOf(Light& light)
    {
        GameObject* gameObject = light.GetGameObjectPtr();
        return gameObject != nullptr ? gameObject->QueryComponent<Transform>() : nullptr;
    }
}

LightManager* GetLightManager() { return s_LightManager; }

void CreateLightManager()
{
    // A repeated call keeps the existing manager, so its list and the pointers already handed out
    // stay valid.
    if (s_LightManager == nullptr)
        s_LightManager = new LightManager();
}

void DestroyLightManager()
{
    delete s_LightManager;
    s_LightManager = nullptr;
}

LightManager::LightManager()
{
    // Without a dispatch m_System stays -1, which is why each use of the system's bit tests for it
    // first.
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
        m_System = dispatch->RegisterSystem(kTransformInterestPosition | kTransformInterestRotation | kTransformInterestScale);
}

LightManager::~LightManager()
{
    // Unlink moves m_First on, so the loop ends with no light still linked to its neighbours or
    // marked as listed. Listeners are not called here.
    while (m_First != nullptr)
        Unlink(*m_First);
    if (m_System >= 0)
        if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
            dispatch->UnregisterSystem(m_System);
}

void LightManager::Unlink(Light& light)
{
    // An unlisted light has null links; going on would set both m_First and m_Last to null and
    // lose the whole list.
    if (!light.m_InLightList)
        return;
    (light.m_PrevLight != nullptr ? light.m_PrevLight->m_NextLight : m_First) = light.m_NextLight;
    (light.m_NextLight != nullptr ? light.m_NextLight->m_PrevLight : m_Last) = light.m_PrevLight;
    light.m_PrevLight = nullptr;
    light.m_NextLight = nullptr;
    light.m_InLightList = false;
    --m_Count;
}

void LightManager::AddLight(Light& light)
{
    // A light that is already listed moves to the end and the count stays right: 3 drops to 2 here
    // and returns to 3 below.
    Unlink(light);
    light.m_PrevLight = m_Last;
    light.m_NextLight = nullptr;
    (m_Last != nullptr ? m_Last->m_NextLight : m_First) = &light;
    m_Last = &light;
    light.m_InLightList = true;
    ++m_Count;
    if (m_System >= 0)
        if (Transform* transform = ListedTransformOf(light))
            GetTransformChangeDispatch().SetSystemInterested(transform->GetTransformAccess(), m_System, true);
    for (LightManagerListener* listener : m_Listeners)
        listener->OnLightAdded(light);
}

void LightManager::RemoveLight(Light& light)
{
    Unlink(light);
    if (m_System >= 0)
        if (Transform* transform = ListedTransformOf(light))
            GetTransformChangeDispatch().SetSystemInterested(transform->GetTransformAccess(), m_System, false);
    for (LightManagerListener* listener : m_Listeners)
        listener->OnLightRemoved(light);
}

void LightManager::NotifyLightChanged(Light& light)
{
    for (LightManagerListener* listener : m_Listeners)
        listener->OnLightChanged(light);
}

void LightManager::RemoveListener(LightManagerListener* listener)
{
    m_Listeners.erase(std::remove(m_Listeners.begin(), m_Listeners.end(), listener), m_Listeners.end());
}

bool LightManager::IsTransformCurrent(Light& light) const
{
    if (!light.IsInList())
        return false;
    Transform* transform = ListedTransformOf(light);
    // With no transform or no registered system no change can be pending, so the light counts as
    // current.
    if (transform == nullptr || m_System < 0)
        return true;
    const TransformAccess access = transform->GetTransformAccess();
    // Each system owns one bit of the transform's 64-bit change mask: system 3 tests 0x8, and a
    // set bit means a pending change.
    return (access.hierarchy->systemChanged[access.index] & (uint64_t(1) << m_System)) == 0;
}

void LightManager::ApplyTransformChanges()
{
    if (m_System < 0)
        return;
    dynamic_array<TransformAccess> changed(kMemTempAlloc);
    GetTransformChangeDispatch().GetChangedTransforms(m_System, changed);
    for (const TransformAccess& access : changed)
    {
        Transform* transform = access.hierarchy->transforms[access.index];
        if (transform == nullptr || transform->GetGameObjectPtr() == nullptr)
            continue;
        if (Light* light = transform->GetGameObjectPtr()->QueryComponent<Light>())
            light->ApplyTransformChange();
    }
}

Light* LightManager::First() const { return m_First; }
Light* LightManager::Next(const Light& light) const { return light.m_NextLight; }
int LightManager::Count() const { return m_Count; }

int SelectMainLightIndex(Light* const* lights, int count)
{
    // Starting below zero lets a light of score 0 still win. For scores 3, 3 and a shadowed 0.5,
    // which becomes 8, the result is index 2.
    float best = -1.0f;
    int index = -1;
    for (int i = 0; i < count; ++i)
    {
        const SharedLightData& data = lights[i]->GetLightData();
        float score = data.GetImportance();
        if (data.m_Shadows.m_Type != 0)
            score *= 16.0f;
        if (score > best && data.m_RenderMode != kLightRenderModeNotImportant)
        {
            best = score;
            index = i;
        }
    }
    return index;
}

Light* LightManager::FindMainLight(bool onlyRenderable)
{
    std::vector<Light*> candidates;
    candidates.reserve(8);
    for (Light* light = m_First; light != nullptr; light = light->m_NextLight)
    {
        if (onlyRenderable)
        {
            light->SyncTransform();
            // The full mask keeps any one camera's layers from narrowing the choice.
            if (light->GetLightData().m_Type == kLightDirectional && IsLightValidToRender(light->GetLightData(), 0xFFFFFFFFu))
                candidates.push_back(light);
        }
        else if (light->GetLightData().m_Type == kLightDirectional)
            candidates.push_back(light);
    }
    const int index = SelectMainLightIndex(candidates.data(), int(candidates.size()));
    return index >= 0 ? candidates[size_t(index)] : nullptr;
}
