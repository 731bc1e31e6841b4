/*
 * Turns engine callbacks into session state changes and keeps the session and the cloud user id in
 * player preferences. Once the service is created and subscribed, the pause, shutdown and scene
 * callbacks all go through SetSessionState, which loads or updates the session values, writes them
 * back and then notifies native listeners before managed code. A session start reads the
 * preferences, while a resume works from the values still in memory. The delete-all callback works
 * apart from the service object, carrying the stored values across a preference wipe. The user id
 * is resolved on first request and then cached.
 */
#include "Modules/VeltoConnect/VeltoConnectService.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Modules/CloudWebServices/CloudClock.h"
#include "Platform/Preferences/PlayerPreferences.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Misc/Settings/PlayerSettings.h"
#include "Runtime/Scripting/ClassTables/ModuleScriptingClasses.h"
#include "Runtime/Utilities/CallbackArray.h"
#include "Runtime/Utilities/CityHash.h"
#include "Runtime/Utilities/GUID.h"

// A const pointer at namespace scope has internal linkage by default; the extern declarations in
// the included header are what let other sources link to these four.
const char* const kPrefSessionId = "velto.player_sessionid";
const char* const kPrefSessionElapsedTime = "velto.player_session_elapsed_time";
const char* const kPrefSessionBackgroundTime = "velto.player_session_background_time";
const char* const kPrefCloudUserId = "velto.cloud_userid";

namespace
{
    VeltoConnectService* s_ConnectService = nullptr;

    // A background longer than this begins a new session.
    const int64_t kSessionResumeLimitMs = 1800000;
    // The legacy file is a small JSON document; anything larger is not it.
    const long kLegacyValuesMaxBytes = 1 << 20;

    // Zero stands for both "absent" and "malformed". The digit check comes first because strtoull
    // would accept a sign or leading blanks: "-5" gives 0 here instead of a huge wrapped number.
    uint64_t SessionPrefRead(const char* key)
    {
        core::string text = PlayerPrefsGetString(key, "");
        if (text.empty())
            return 0;
        const char* begin = text.c_str();
        for (const char* c = begin; *c; ++c)
            if (*c < '0' || *c > '9')
                return 0;
        return std::strtoull(begin, nullptr, 10);
    }

    void SessionPrefWrite(const char* key, uint64_t value)
    {
        // The largest 64-bit value has 20 digits, so 32 bytes always hold the text and its
        // terminator.
        char text[32];
        std::snprintf(text, sizeof(text), "%" PRIu64, value);
        (void)PlayerPrefsSetString(key, text);
    }

    // The userData is the service pointer given at registration, so the callback is valid only
    // while that object lives. The destructor unregisters for this reason.
    void SessionOnPauseChanged(const void* userData, bool paused)
    {
        static_cast<VeltoConnectService*>(const_cast<void*>(userData))->SetSessionState(paused ? kAnalyticsSessionPaused : kAnalyticsSessionResumed);
    }

    void SessionOnPlayerShutdown(const void* userData)
    {
        static_cast<VeltoConnectService*>(const_cast<void*>(userData))->SetSessionState(kAnalyticsSessionStopped);
    }

    void SessionOnSceneLoaded(const void* userData, int, AwakeFromLoadQueue&, int loadMode)
    {
        // 2: the player's first scene; 4: the start of play mode in an editor.
        if (loadMode == 2 || loadMode == 4)
            static_cast<VeltoConnectService*>(const_cast<void*>(userData))->SetSessionState(kAnalyticsSessionStarted);
    }

    // What PlayerPrefs.DeleteAll must not take away: copied before, written back after.
    struct SessionDeleteAllCopy
    {
        core::string cloudUserId;
        uint64_t sessionId = 0;
        uint64_t elapsed = 0;
        uint64_t background = 0;
    };
    // Kept at file scope because the copy must outlast the first of two separate callback calls.
    SessionDeleteAllCopy s_DeleteAllCopy;

    // Phase 0 runs before the deletion and fills the copy; any other phase writes it back. Empty
    // or zero values are skipped, so keys that held nothing are not created by the restore.
    void SessionOnDeleteAll(int phase)
    {
        if (phase == 0)
        {
            s_DeleteAllCopy.cloudUserId = PlayerPrefsGetString(kPrefCloudUserId, "");
            s_DeleteAllCopy.sessionId = SessionPrefRead(kPrefSessionId);
            s_DeleteAllCopy.elapsed = SessionPrefRead(kPrefSessionElapsedTime);
            s_DeleteAllCopy.background = SessionPrefRead(kPrefSessionBackgroundTime);
            return;
        }
        if (!s_DeleteAllCopy.cloudUserId.empty())
            (void)PlayerPrefsSetString(kPrefCloudUserId, s_DeleteAllCopy.cloudUserId.c_str());
        if (s_DeleteAllCopy.sessionId != 0)
            SessionPrefWrite(kPrefSessionId, s_DeleteAllCopy.sessionId);
        if (s_DeleteAllCopy.elapsed != 0)
            SessionPrefWrite(kPrefSessionElapsedTime, s_DeleteAllCopy.elapsed);
        if (s_DeleteAllCopy.background != 0)
            SessionPrefWrite(kPrefSessionBackgroundTime, s_DeleteAllCopy.background);
    }

    // The result says whether the file could be opened, not whether an id was found; id stays
    // untouched when the marker or its closing quote is missing.
    bool SessionReadLegacyFile(const core::string& path, core::string& id)
    {
        FILE* file = std::fopen(path.c_str(), "rb");
        if (file == nullptr)
            return false;
        core::string text;
        if (std::fseek(file, 0, SEEK_END) == 0)
        {
            long size = std::ftell(file);
            if (size > kLegacyValuesMaxBytes)
                WarningStringFormat("%s: %ld bytes is too large for a values file; ignored", path.c_str(), size);
            else if (size > 0 && std::fseek(file, 0, SEEK_SET) == 0)
            {
                text.resize(size_t(size));
                // Shrinks the text to the bytes really read, so a short read leaves no padding to
                // search.
                text.resize(std::fread(&text[0], 1, size_t(size), file));
            }
        }
        std::fclose(file);
        static const char kMarker[] = "\"userid\":\"";
        size_t start = text.find(kMarker);
        if (start == core::string::npos)
            return true;
        // Skips the marker without its terminator, 10 characters. In {"userid":"ab12"} the marker
        // is at 1, start becomes 11, the closing quote is at 15 and the id is "ab12". The match is
        // literal, so a blank after the colon would prevent it.
        start += sizeof(kMarker) - 1;
        size_t end = text.find('"', start);
        if (end == core::string::npos)
            return true;
        id = text.substr(start, end - start);
        return true;
    }
}

core::string ReadLegacyCloudUserId(const core::string& persistentDataPath, const core::string& projectId)
{
    core::string id;
    char path[2048];
    std::snprintf(path, sizeof(path), "%s/Velto/%s/Analytics/values", persistentDataPath.c_str(), projectId.c_str());
    // The second location is tried only if the first file cannot be opened; a first file without
    // an id still ends the search.
    if (!SessionReadLegacyFile(path, id))
    {
        std::snprintf(path, sizeof(path), "%s/Velto/%s/Cloud/Analytics/values", persistentDataPath.c_str(), projectId.c_str());
        (void)SessionReadLegacyFile(path, id);
    }
    return id;
}

VeltoConnectService::VeltoConnectService()
    : m_Registered(false), m_SessionState(kAnalyticsSessionStopped), m_SessionId(0), m_SessionElapsed(0), m_ResumeTime(0), m_BackgroundTime(0)
{
}

VeltoConnectService::~VeltoConnectService()
{
    UnsubscribeFromEngineEvents();
}

void VeltoConnectService::SubscribeToEngineEvents()
{
    if (m_Registered)
        return;
    m_Registered = true;
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    (void)callbacks.onPauseChanged.Register(&SessionOnPauseChanged, this);
    (void)callbacks.onPlayerShutdown.Register(&SessionOnPlayerShutdown, this);
    (void)callbacks.onAfterSceneAwake.Register(&SessionOnSceneLoaded, this);
    (void)PlayerPrefsDeleteAllCallbacks().Register(&SessionOnDeleteAll);
}

void VeltoConnectService::UnsubscribeFromEngineEvents()
{
    if (!m_Registered)
        return;
    // Cleared so that a later subscribe registers again and a second unsubscribe does nothing.
    m_Registered = false;
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    callbacks.onPauseChanged.Unregister(&SessionOnPauseChanged, this);
    callbacks.onPlayerShutdown.Unregister(&SessionOnPlayerShutdown, this);
    callbacks.onAfterSceneAwake.Unregister(&SessionOnSceneLoaded, this);
    PlayerPrefsDeleteAllCallbacks().Unregister(&SessionOnDeleteAll);
}

uint64_t VeltoConnectService::NowMilliseconds()
{
    return VeltoEngine::CloudWebService::GetCloudTimeSince1970Milliseconds();
}

uint64_t VeltoConnectService::GenerateSessionId()
{
    GUID guid = GenerateGUID();
    // Masking off the top bit keeps the id non-negative when it is cast to int64_t for managed
    // code.
    return CityHash64(guid.data, sizeof(guid.data)) & 0x7FFFFFFFFFFFFFFFull;
}

uint64_t VeltoConnectService::GetSessionElapsedTime() const
{
    // Adds the current run on top of the stored total without changing it: 5000 stored, resumed at
    // 60000 and asked at 62000 gives 7000.
    if ((m_SessionState == kAnalyticsSessionStarted || m_SessionState == kAnalyticsSessionResumed) && m_ResumeTime != 0)
        return m_SessionElapsed + (NowMilliseconds() - m_ResumeTime);
    return m_SessionElapsed;
}

void VeltoConnectService::SetSessionState(int32_t state)
{
    // Also protects the total: a pause leaves m_ResumeTime set, so handling a second pause in a
    // row would add the same run twice.
    if (state == m_SessionState)
        return;
    // A pause or resume arriving before the first start is dropped here, leaving the stored
    // session values untouched for that start to read.
    if (m_SessionState == kAnalyticsSessionStopped && state != kAnalyticsSessionStarted)
        return;
    const uint64_t now = NowMilliseconds();
    m_SessionState = state;
    bool sessionChanged = false;
    switch (state)
    {
        case kAnalyticsSessionStarted:
        case kAnalyticsSessionResumed:
            if (state == kAnalyticsSessionStarted)
            {
                // The process may be new, so the values of the last run come from preferences. If
                // it ended while paused, they still describe a session that can continue.
                m_SessionId = SessionPrefRead(kPrefSessionId);
                m_SessionElapsed = SessionPrefRead(kPrefSessionElapsedTime);
                m_BackgroundTime = SessionPrefRead(kPrefSessionBackgroundTime);
            }
            m_ResumeTime = now;
            // Any one condition begins a new session. Paused at 10000000, a return at 11800000 is
            // exactly the limit and keeps the session; one millisecond later replaces it. The
            // signed cast makes a clock set backwards give a negative gap, which counts as short.
            if (m_SessionId == 0 || int64_t(now - m_BackgroundTime) > kSessionResumeLimitMs || m_SessionElapsed == 0)
            {
                m_SessionElapsed = 0;
                m_SessionId = GenerateSessionId();
                SessionPrefWrite(kPrefSessionId, m_SessionId);
                // Until the first pause stores a real total, this zero makes a restarted process
                // begin a new session.
                SessionPrefWrite(kPrefSessionElapsedTime, 0);
                sessionChanged = true;
            }
            break;
        case kAnalyticsSessionPaused:
            if (m_ResumeTime != 0)
                m_SessionElapsed += now - m_ResumeTime;
            m_BackgroundTime = now;
            // Both values are written at the pause itself, since a process in the background may
            // end without another callback.
            SessionPrefWrite(kPrefSessionElapsedTime, m_SessionElapsed);
            SessionPrefWrite(kPrefSessionBackgroundTime, m_BackgroundTime);
            break;
        case kAnalyticsSessionStopped:
            // Zeroing the stored values makes the next start create a new id. The members keep
            // theirs, so the notifications below still carry the id of the session that ended.
            SessionPrefWrite(kPrefSessionId, 0);
            SessionPrefWrite(kPrefSessionElapsedTime, 0);
            SessionPrefWrite(kPrefSessionBackgroundTime, 0);
            break;
        default:
            break;
    }
    // Runs after the members and preferences are updated, so listeners that query the service see
    // the new state. Only the managed call below is told whether the id was replaced.
    GetGlobalCallbacks().onAnalyticsSessionStateChanged.Invoke(m_SessionState, m_SessionId, m_SessionElapsed);
    ScriptingObjectPtr exception = nullptr;
    (void)InvokeAnalyticsSessionStateChanged(m_SessionState, int64_t(m_SessionId), int64_t(m_SessionElapsed), sessionChanged, &exception);
}

core::string VeltoConnectService::GetCloudUserId()
{
    if (!m_CloudUserId.empty())
        return m_CloudUserId;
    core::string stored = PlayerPrefsGetString(kPrefCloudUserId, "");
    if (!stored.empty() && stored != "00000000000000000000000000000000")
    {
        m_CloudUserId = stored;
        return m_CloudUserId;
    }
    core::string projectId;
    if (PlayerSettings* settings = GetPlayerSettingsPtr())
        projectId = settings->GetCloudProjectId();
    core::string legacy = ReadLegacyCloudUserId(GetPersistentDataPath(), projectId);
    if (!legacy.empty())
    {
        // Storing the legacy id means later runs find it in preferences and no longer need the
        // file.
        m_CloudUserId = legacy;
        (void)PlayerPrefsSetString(kPrefCloudUserId, m_CloudUserId.c_str());
        return m_CloudUserId;
    }
    char text[kGUIDStringLength + 1];
    GUIDToString(GenerateGUID(), text);
    m_CloudUserId = text;
    (void)PlayerPrefsSetString(kPrefCloudUserId, m_CloudUserId.c_str());
    (void)PlayerPrefsSynchronize();
    return m_CloudUserId;
}

VeltoConnectService* GetVeltoConnectServicePtr()
{
    return s_ConnectService;
}

void CreateVeltoConnectService()
{
    if (s_ConnectService != nullptr)
        return;
    s_ConnectService = new VeltoConnectService();
    // The global pointer is already set here, so callbacks that look the service up can find it.
    s_ConnectService->SubscribeToEngineEvents();
}

void DestroyVeltoConnectService()
{
    // The destructor unsubscribes while the pointer is still set; deleting null is harmless, so a
    // repeated call is fine.
    delete s_ConnectService;
    s_ConnectService = nullptr;
}
