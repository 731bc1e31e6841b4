/*
 * Keeps one handler per service type in a map and the running ones in a separate list, both as
 * plain pointers to the same objects. A handler is created on first request and stays in the map
 * when it leaves the list. The frame step finds the manager through its slot and updates only the
 * listed handlers.
 */
#include "Modules/CloudWebServices/CloudWebServicesManager.h"

#include <algorithm>
#include <vector>

#include "Modules/CloudWebServices/CloudServiceHandler.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"

namespace
{
    // "EarlyUpdate/CloudWebServicesUpdate" in the default loop.
    const int kCloudWebServicesUpdateStep = 9;
}

CloudWebServicesManager::CloudWebServicesManager(MemLabelId label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
    // The table holds a free function, not this object, so the manager is looked up anew on each
    // call.
    GetPlayerLoopCallbacks().steps[kCloudWebServicesUpdateStep] = &CloudWebServicesUpdateStep;
}

CloudWebServicesManager::~CloudWebServicesManager()
{
    ReleaseAllHandlers();
}

void CloudWebServicesManager::ReleaseAllHandlers()
{
    // Taken out first: a handler's last release looks for itself in the map and the list.
    std::map<int32_t, CloudServiceHandler*> handlers;
    handlers.swap(m_Handlers);
    m_Started.clear();
    for (auto& entry : handlers)
        entry.second->Release();
}

CloudServiceHandler* CloudWebServicesManager::GetCloudServiceHandler(int32_t type)
{
    auto found = m_Handlers.find(type);
    if (found != m_Handlers.end())
        return found->second;
    if (type == kCloudServiceUnknown || type == kCloudServiceTypeCount)
        return nullptr;
    const char* name = GetCloudServiceName(type);
    if (name == nullptr)
        return nullptr;
    CloudServiceHandler* handler = VELTO_NEW(CloudServiceHandler, kMemCloudService, type, name);
    m_Handlers[type] = handler;
    return handler;
}

void CloudWebServicesManager::AddStartedHandler(CloudServiceHandler* handler)
{
    // A second add changes nothing, and the newest goes first: starting A, then B gives the order
    // B, A.
    if (std::find(m_Started.begin(), m_Started.end(), handler) == m_Started.end())
        m_Started.push_front(handler);
}

void CloudWebServicesManager::RemoveStartedHandler(CloudServiceHandler* handler) { m_Started.remove(handler); }

void CloudWebServicesManager::RemoveHandler(CloudServiceHandler* handler)
{
    // The map is keyed by type, so the pointer has to be searched for; erasing invalidates the
    // iterator, hence the break before the loop could advance it.
    for (auto it = m_Handlers.begin(); it != m_Handlers.end(); ++it)
    {
        if (it->second == handler)
        {
            m_Handlers.erase(it);
            break;
        }
    }
    m_Started.remove(handler);
}

void CloudWebServicesManager::StopStartedHandlers()
{
    // Stop may unlink its handler from the list, which would break a loop over the list itself.
    const std::vector<CloudServiceHandler*> started(m_Started.begin(), m_Started.end());
    for (CloudServiceHandler* handler : started)
        handler->Stop();
    m_Started.clear();
}

void CloudWebServicesManager::Update()
{
    // Over a copy: an update may stop (unlink) this or another handler, or start one.
    const std::vector<CloudServiceHandler*> started(m_Started.begin(), m_Started.end());
    // The search skips a handler that an earlier one unlinked during this pass: with B, A copied,
    // if B stops A, A is not touched. One started meanwhile waits for the next call.
    for (CloudServiceHandler* handler : started)
        if (std::find(m_Started.begin(), m_Started.end(), handler) != m_Started.end() && handler->Update())
            m_Started.remove(handler);
}

CloudWebServicesManager* GetCloudWebServicesManagerPtr()
{
    return static_cast<CloudWebServicesManager*>(GetManagerInSlot(kCloudWebServicesManagerSlot));
}

void CloudWebServicesUpdateStep()
{
    if (CloudWebServicesManager* manager = GetCloudWebServicesManagerPtr())
        manager->Update();
}

void ProvideCloudWebServicesClassImplementation()
{
    ProvideEngineClassImplementation(ClassID::CloudWebServicesManager, ConcreteClassImplementation<CloudWebServicesManager>());
}
