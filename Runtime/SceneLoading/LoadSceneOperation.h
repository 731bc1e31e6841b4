#pragma once
// A scene load: the scene's serialized file and its shared-assets file are read on the loading
// thread; asset objects are finished a few per frame; then, in one main-thread step one frame after
// the last asset, the previous scenes are unloaded (single loads), the scene's objects are woken in
// class order, its level managers take their places, the scripts are told and the scene is loaded.
#include "Runtime/SceneLoading/PreloadManager.h"
#include "Runtime/SceneLoading/RuntimeSceneManager.h"
#include "Runtime/Utilities/CallbackArray.h"

struct SceneLoadTimes
{
    int32_t buildIndex;
    float loadMs;
    float finishMs;
    float integrateMs;
    float totalMs;
};

// Raised when a scene load has finished, with its times and the scene's name; the performance
// reporting registers here.
CallbackArray<const SceneLoadTimes&, const char*>& GetSceneLoadTimingCallbacks();

class LoadSceneOperation : public LoadOperation
{
public:
    explicit LoadSceneOperation(MemLabelId label);
    ~LoadSceneOperation() override;

    // Filled by the scene manager before the operation is queued; the operation takes a reference.
    void SetScene(RuntimeScene* scene);
    RuntimeScene* GetScene() const { return m_Scene; }
    void SetScenePath(const core::string& path) { m_ScenePath = path; }
    const core::string& GetScenePath() const { return m_ScenePath; }
    void SetLoadMode(int mode) { m_LoadMode = mode; }
    int GetLoadMode() const { return m_LoadMode; }
    void SetMustCompleteNextFrame(bool mustComplete) { m_MustCompleteNextFrame = mustComplete; }

    bool GetAllowSceneActivation() const override { return m_AllowSceneActivation.load(std::memory_order_relaxed); }
    void SetAllowSceneActivation(bool allow) override { m_AllowSceneActivation.store(allow, std::memory_order_relaxed); }
    bool NeedsBlockingCompletion() const override { return m_MustCompleteNextFrame; }

    void ReportLoadTimes(float loadMs, float finishMs, float integrateMs, float totalMs) override;
    void LoadOnPreloadThread() override;
    bool IntegrateStep(int milliseconds) override;
    void FinishOnMainThread() override;

    AwakeFromLoadQueue* GetAwakeQueue() const { return m_AwakeQueue; }

private:
    void AwakeSceneObjects(bool installLevelManagers);
    void ActivateSingle();
    void ActivateAdditive();
    Object* FindInFirstAwakeList(const TypeRecord* type);

    RuntimeScene* m_Scene;
    core::string m_ScenePath;
    AwakeFromLoadQueue* m_AwakeQueue;  // from the persistent layer; null without one
    int32_t m_LoadMode;
    std::atomic<bool> m_AllowSceneActivation;
    bool m_IntegrationDelayed;
    bool m_MustCompleteNextFrame;
};
