/*
 * Keeps a typed copy of the members under one configuration key and tells the main thread when it
 * changes. Registry listeners lead to OnConfig and OnUpdateCompleted, which update the state under
 * a mutex and queue a heap-allocated call. That call finds the store through a shared cell, which
 * the destructor clears, so a late call does nothing. Only the default instance listens for
 * fetches and completed updates and passes them on to scripting.
 */
#include "Modules/VeltoAnalytics/RemoteSettingsStore.h"

#include "Modules/JSONSerialize/JSONRead.h"
#include "Runtime/Jobs/BackgroundWorker.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Scripting/ClassTables/ModuleScriptingClasses.h"

using VeltoEngine::Analytics::ConnectConfigSource;
using VeltoEngine::Analytics::RemoteSettingValue;

namespace
{
    // A main-thread call queued by the job thread, with the store's liveness cell.
    struct RemoteSettingsMainThreadCall
    {
        // Shared, so the cell outlives the store while calls are pending. It has no lock of its
        // own, so the store must be destroyed on the main thread, where these calls run.
        std::shared_ptr<RemoteSettingsStore*> alive;
        bool updated;  // the update callback; else the completed notification
        bool serverResponded;
        bool changed;
        int32_t responseCode;
    };

    // Owns the call and deletes it whether or not the store is still there.
    void RunRemoteSettingsMainThreadCall(void* userData)
    {
        auto* call = static_cast<RemoteSettingsMainThreadCall*>(userData);
        RemoteSettingsStore* store = *call->alive;
        if (store != nullptr)
        {
            if (call->updated)
                store->RunUpdateCallback();
            else if (store->IsDefaultInstance())
                (void)InvokeRemoteSettingsUpdateCompleted(call->serverResponded, call->changed, call->responseCode);
        }
        delete call;
    }

    // Takes ownership of the call. Without a background worker the notification is dropped, though
    // the store's values are already updated.
    void QueueRemoteSettingsMainThreadCall(RemoteSettingsMainThreadCall* call)
    {
        if (BackgroundWorker* worker = GetBackgroundWorker())
            worker->QueueMainThreadCallback(&RunRemoteSettingsMainThreadCall, call);
        else
            delete call;
    }

    // Unsigned 32-bit numbers are stored as kInt64, which holds their whole range up to
    // 4294967295. Kinds not listed here are refused, and OnConfig leaves such members out.
    bool ClassifyRemoteSetting(JSONRead& reader, RemoteSettingValue& value)
    {
        switch (reader.GetCurrentValueKind())
        {
            case JSONRead::ValueKind::kInt32: value.type = RemoteSettingValue::kInt32; break;
            case JSONRead::ValueKind::kUInt32:
            case JSONRead::ValueKind::kInt64: value.type = RemoteSettingValue::kInt64; break;
            case JSONRead::ValueKind::kUInt64: value.type = RemoteSettingValue::kUInt64; break;
            case JSONRead::ValueKind::kDouble: value.type = RemoteSettingValue::kDouble; break;
            case JSONRead::ValueKind::kBool: value.type = RemoteSettingValue::kBool; break;
            case JSONRead::ValueKind::kString: value.type = RemoteSettingValue::kString; break;
            default: return false;
        }
        return true;
    }
}

// The cell holds this object's address, so the store must stay where it was built.
RemoteSettingsStore::RemoteSettingsStore(const core::string& key, UpdateCallback updateCallback, int32_t defaultInstance)
    : m_Key(key), m_UpdateCallback(updateCallback), m_DefaultInstance(defaultInstance), m_Alive(std::make_shared<RemoteSettingsStore*>(this))
{
}

RemoteSettingsStore::~RemoteSettingsStore()
{
    // Listeners go first, so that no new call is queued by them; clearing the cell then disarms
    // the calls already waiting.
    Detach();
    *m_Alive = nullptr;
}

void RemoteSettingsStore::Attach(ConnectConfigSource* registry)
{
    // One registry at a time: a second one is ignored until Detach.
    if (registry == nullptr || m_Registry != nullptr)
        return;
    m_Registry = registry;
    // The reference keeps the registry alive until Detach has removed the listeners.
    m_Registry->Retain();
    m_Registry->AddKeyListener(m_Key.c_str(), &RemoteSettingsStore::OnKey, this);
    if (IsDefaultInstance())
    {
        m_Registry->AddBeforeFetchListener(&RemoteSettingsStore::OnBeforeFetch, this);
        m_Registry->AddUpdateCompletedListener(&RemoteSettingsStore::OnCompleted, this);
    }
}

// Mirrors Attach with the same key, functions and user data. Releasing comes last, as it may drop
// the final reference.
void RemoteSettingsStore::Detach()
{
    if (m_Registry == nullptr)
        return;
    m_Registry->RemoveKeyListener(m_Key.c_str(), &RemoteSettingsStore::OnKey, this);
    if (IsDefaultInstance())
    {
        m_Registry->RemoveBeforeFetchListener(&RemoteSettingsStore::OnBeforeFetch, this);
        m_Registry->RemoveUpdateCompletedListener(&RemoteSettingsStore::OnCompleted, this);
    }
    m_Registry->Release();
    m_Registry = nullptr;
}

void RemoteSettingsStore::OnConfig(JSONRead& root, bool serverResponded)
{
    // A document without the key leaves the old values in place and sends no notification.
    if (!root.BeginMember(m_Key.c_str(), 0, "RemoteSettings"))
        return;
    if (!root.IsCurrentObject())
    {
        root.EndMember();
        return;
    }
    // Held to the end of the method, so readers see either the old table or the complete new one.
    // The queued call must not run inside this method: a callback that reads values would lock the
    // same non-recursive mutex.
    std::lock_guard<std::mutex> lock(m_Lock);
    // Each document replaces the table, so settings it no longer contains disappear.
    m_Values.clear();
    m_LastFromServer = serverResponded;
    const size_t count = root.GetCurrentMemberCount();
    for (size_t i = 0; i < count; ++i)
    {
        core::string name = root.GetCurrentMemberName(i);
        root.BeginObjectMember(i, "RemoteSetting");
        RemoteSettingValue value;
        // A name already kept is skipped: with "a" given as 1 and then as 2, the stored value is
        // 1.
        const bool kept = m_Values.find(name) == m_Values.end() && ClassifyRemoteSetting(root, value);
        root.EndObjectMember();
        if (!kept)
            continue;
        // Read by name from the object: the first member of that name, the one classified.
        switch (value.type)
        {
            case RemoteSettingValue::kInt32:
            {
                // Read at its own width and then widened into the field that kInt64 also fills; -5
                // stays -5.
                int32_t number = 0;
                root.Transfer(number, name.c_str());
                value.value.i = number;
                break;
            }
            case RemoteSettingValue::kInt64: root.Transfer(value.value.i, name.c_str()); break;
            case RemoteSettingValue::kUInt64: root.Transfer(value.value.u, name.c_str()); break;
            case RemoteSettingValue::kDouble: root.Transfer(value.value.d, name.c_str()); break;
            case RemoteSettingValue::kBool: root.Transfer(value.value.b, name.c_str()); break;
            default: root.Transfer(value.text, name.c_str()); break;
        }
        m_Values.emplace(std::move(name), std::move(value));
    }
    root.EndMember();
    QueueRemoteSettingsMainThreadCall(new RemoteSettingsMainThreadCall{m_Alive, true, serverResponded, false, 0});
}

void RemoteSettingsStore::OnUpdateCompleted(bool serverResponded, bool changed, int32_t responseCode)
{
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_CompletedFromServer = serverResponded;
        m_Changed = changed;
        m_ResponseCode = responseCode;
    }
    QueueRemoteSettingsMainThreadCall(new RemoteSettingsMainThreadCall{m_Alive, false, serverResponded, changed, responseCode});
}

// Copies the value out under the lock, so the caller's copy survives a later update; if the name
// is unknown, the caller's value is left untouched.
bool RemoteSettingsStore::GetValue(const core::string& name, RemoteSettingValue& value) const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    auto found = m_Values.find(name);
    if (found == m_Values.end())
        return false;
    value = found->second;
    return true;
}

size_t RemoteSettingsStore::GetValueCount() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Values.size();
}

bool RemoteSettingsStore::WasLastUpdatedFromServer() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_LastFromServer;
}

void RemoteSettingsStore::OnKey(const void* userData, const core::string&, JSONRead& root, bool serverResponded)
{
    static_cast<RemoteSettingsStore*>(const_cast<void*>(userData))->OnConfig(root, serverResponded);
}

// Calls scripting directly on the thread that raises the event, unlike the two notifications that
// are queued for the main thread.
void RemoteSettingsStore::OnBeforeFetch(const void*)
{
    (void)InvokeRemoteSettingsBeforeFetchFromServer();
}

void RemoteSettingsStore::OnCompleted(const void* userData, bool serverResponded, bool changed, int32_t responseCode)
{
    static_cast<RemoteSettingsStore*>(const_cast<void*>(userData))->OnUpdateCompleted(serverResponded, changed, responseCode);
}

// Reads the flag when the callback runs, not when it was queued: if two documents arrive before
// that, both callbacks report the second one's origin.
void VeltoEngine::Analytics::RemoteSettingsDefaultUpdated(RemoteSettingsStore& store)
{
    (void)InvokeRemoteSettingsUpdated(store.WasLastUpdatedFromServer());
}
