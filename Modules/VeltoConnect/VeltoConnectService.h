#pragma once
// The analytics session and the cloud user id. The player's life-cycle notifications (first scene
// loaded, pause, resume, quit) become session states: 0 stopped, 1 started, 2 paused, 3 resumed.
// The session id, its elapsed running time and the time it went to the background are kept in
// player preferences, so a session survives a short trip to the background (at most 30 minutes)
// and even a restart of the process. Each accepted change is told to the native listeners of
// GlobalCallbacks::onAnalyticsSessionStateChanged and to the managed
// AnalyticsSessionInfo.sessionStateChanged. The cloud user id is a stable per-installation id.
//
// Main thread only; no lock.
#include <cstdint>

#include "Runtime/Utilities/CoreString.h"

enum AnalyticsSessionState : int32_t
{
    kAnalyticsSessionStopped = 0,
    kAnalyticsSessionStarted = 1,
    kAnalyticsSessionPaused = 2,
    kAnalyticsSessionResumed = 3,
};

// The preference keys.
extern const char* const kPrefSessionId;          // "velto.player_sessionid"
extern const char* const kPrefSessionElapsedTime; // "velto.player_session_elapsed_time"
extern const char* const kPrefSessionBackgroundTime; // "velto.player_session_background_time"
extern const char* const kPrefCloudUserId;        // "velto.cloud_userid"

class VeltoConnectService
{
public:
    VeltoConnectService();
    virtual ~VeltoConnectService();
    VeltoConnectService(const VeltoConnectService&) = delete;
    VeltoConnectService& operator=(const VeltoConnectService&) = delete;

    // Subscribes to the engine's pause, quit, scene-load and delete-all callback lists (once).
    void SubscribeToEngineEvents();
    void UnsubscribeFromEngineEvents();

    // Ignored when unchanged, or when stopped and the new state is not "started".
    void SetSessionState(int32_t state);
    int32_t GetSessionState() const { return m_SessionState; }
    uint64_t GetSessionId() const { return m_SessionId; }
    // Milliseconds: up to the last pause, plus the time since the last start or resume while
    // running.
    uint64_t GetSessionElapsedTime() const;
    uint64_t GetBackgroundTime() const { return m_BackgroundTime; }

    // The stored id, else the legacy "values" file's "userid", else a new one (stored and flushed).
    core::string GetCloudUserId();

    // A new non-negative 63-bit id.
    static uint64_t GenerateSessionId();
    // Wall clock in milliseconds since 1970 (the cloud clock).
    static uint64_t NowMilliseconds();

private:
    bool m_Registered;
    int32_t m_SessionState;
    uint64_t m_SessionId;
    uint64_t m_SessionElapsed;
    uint64_t m_ResumeTime;
    uint64_t m_BackgroundTime;
    core::string m_CloudUserId;
};

// The process's service; null before the module's initialise callback and after its cleanup.
VeltoConnectService* GetVeltoConnectServicePtr();
void CreateVeltoConnectService();
void DestroyVeltoConnectService();

// The legacy installation id: "userid" of "<persistent>/Velto/<project>/Analytics/values" (else
// ".../Cloud/Analytics/values"); empty when none.
core::string ReadLegacyCloudUserId(const core::string& persistentDataPath, const core::string& projectId);
