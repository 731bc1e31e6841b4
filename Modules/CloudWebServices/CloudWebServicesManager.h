#pragma once
// The cloud services manager (game-manager slot 19): one handler per service type, created on
// demand, and the list of started handlers that the frame step "EarlyUpdate/CloudWebServicesUpdate"
// updates. It stores nothing of its own.
#include <list>
#include <map>

#include "Runtime/Objects/Core/GameManager.h"

class CloudServiceHandler;

class CloudWebServicesManager : public GlobalGameManager
{
public:
    CloudWebServicesManager(MemLabelId label, ObjectCreationMode mode);
    ~CloudWebServicesManager() override;

    const TypeRecord* GetType() const override { return TYPEOF(CloudWebServicesManager); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(CloudWebServicesManager); }

    // The type's handler, made on first use; null for types 0 and 3 (and any other without a name).
    CloudServiceHandler* GetCloudServiceHandler(int32_t type);

    // The started handlers (a handler's Start and Stop keep this list).
    void AddStartedHandler(CloudServiceHandler* handler);
    void RemoveStartedHandler(CloudServiceHandler* handler);
    // A released handler leaves the map.
    void RemoveHandler(CloudServiceHandler* handler);

    // Stops every started handler (the module's clean-up: their blocks reach the archive).
    void StopStartedHandlers();

    // Updates the started handlers in list order; one that asks to leave is unlinked (it stays in
    // the map).
    void Update();

    const std::list<CloudServiceHandler*>& GetStartedHandlers() const { return m_Started; }
    size_t GetHandlerCount() const { return m_Handlers.size(); }

private:
    void ReleaseAllHandlers();

    std::map<int32_t, CloudServiceHandler*> m_Handlers;
    std::list<CloudServiceHandler*> m_Started;
};

// The manager in its slot, or null.
CloudWebServicesManager* GetCloudWebServicesManagerPtr();

// The frame step "EarlyUpdate/CloudWebServicesUpdate": the manager's Update when there is one.
void CloudWebServicesUpdateStep();

// Gives the class registry the manager's factory.
void ProvideCloudWebServicesClassImplementation();
