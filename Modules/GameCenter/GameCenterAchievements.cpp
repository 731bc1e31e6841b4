// Achievements: descriptions with their images, the player's achievements, progress reports through
// the process-wide cache, the reset and the achievements screen.
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "ManagedApi/GameCenterModule/SocialRecords.h"
#include "Modules/GameCenter/GameCenterInternal.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/Player/PlayerLifecycle.h"

using gameservice::Achievement;
using gameservice::GameServicePlatform;
namespace gc = VeltoEngine::SocialPlatforms::GameCenter;

namespace
{
    // The player's achievements by identifier, absent until the first load or report. One mutex
    // guards it: the main thread reports, completion threads replace it and add to it.
    std::mutex g_GcCacheMutex;
    // Absent and empty differ: absent makes ReportAchievementProgress load from the service first,
    // while an empty map counts as loaded.
    std::optional<std::map<std::string, Achievement>> g_GcAchievementCache;
    // Copied into an achievement when it is reported, so a later change affects only later
    // reports.
    std::atomic<bool> g_GcShowCompletionBanner{false};

    // The shared screen while it is shown.
    std::mutex g_GcScreenMutex;
    // Holds a reference to the view from ShowAchievementsUI until didFinish takes it out.
    gameservice::ViewControllerPtr g_GcAchievementsView;

    // With replace, the loaded list takes the place of whatever was cached. Without it, an
    // existing cache wins: if two first reports both start a load, and the first to finish raises
    // an achievement from 20 to 50, the second load's older 20 is dropped and the 50 stays.
    void GcFillAchievementCache(const std::vector<Achievement>& achievements, bool replace)
    {
        std::lock_guard<std::mutex> lock(g_GcCacheMutex);
        if (!replace && g_GcAchievementCache)
            return;
        g_GcAchievementCache.emplace();
        // If an identifier occurs twice, the last entry wins.
        for (const Achievement& achievement : achievements)
            (*g_GcAchievementCache)[achievement.identifier] = achievement;
    }

    // Records the progress in the cache, then sends it to the service. The result is 1 when the
    // service accepts the report and 0 when it fails or brings no progress. The cache is raised
    // before the service answers, so a second report of the same value in the meantime is already
    // turned down.
    void GcReportProgressWithCache(double progress, const std::string& identifier, const std::function<void(int32_t)>& result)
    {
        Achievement report;
        {
            std::lock_guard<std::mutex> lock(g_GcCacheMutex);
            // Callers test for the cache under an earlier lock, and ResetGameCenterAchievements
            // may have dropped it since.
            if (!g_GcAchievementCache)
                g_GcAchievementCache.emplace();
            auto found = g_GcAchievementCache->find(identifier);
            if (found != g_GcAchievementCache->end())
            {
                Achievement& cached = found->second;
                // Only real progress is sent. With 40 cached, a report of 40 or 30 yields 0 and 55
                // goes out; once 100 is cached nothing more is sent for that achievement. The
                // negated comparison also rejects NaN here.
                if (cached.percentComplete >= 100.0 || !(progress > cached.percentComplete))
                {
                    // Runs with g_GcCacheMutex held, so the result function must not use the cache
                    // itself; the mutex is not recursive.
                    result(0);
                    return;
                }
                cached.showsCompletionBanner = g_GcShowCompletionBanner.load();
                cached.percentComplete = progress;
                // A copy, so that the report can be sent after the lock is released.
                report = cached;
            }
            else
            {
                report.identifier = identifier;
                report.percentComplete = progress;
                report.showsCompletionBanner = g_GcShowCompletionBanner.load();
                (*g_GcAchievementCache)[identifier] = report;
            }
        }
        GameServicePlatform* achievementClass = GetGKAchievementClass();
        if (achievementClass == nullptr)
            return;
        // The result is captured by value because the completion may run after this function has
        // returned.
        achievementClass->ReportAchievements({report}, [result](const gameservice::Error* error) { result(error == nullptr ? 1 : 0); });
    }

    // Creates a managed string, so the calling thread must be attached first, as LoadAchievements
    // does.
    gc::GcAchievementData GcFillAchievementData(const Achievement& achievement)
    {
        gc::GcAchievementData data{};
        data.m_Identifier = reinterpret_cast<managed::String*>(GcString(achievement.identifier));
        data.m_PercentCompleted = achievement.percentComplete;
        data.m_Completed = achievement.IsCompleted() ? 1 : 0;
        data.m_Hidden = achievement.hidden ? 1 : 0;
        data.m_LastReportedDate = int32_t(achievement.lastReportedDate);
        return data;
    }
}

// Puts the state back to that of a fresh start, so the next report loads from the service again.
// The two mutexes are taken one after the other, not nested, which rules out a lock order problem
// with other code.
void ResetGameCenterAchievements()
{
    {
        std::lock_guard<std::mutex> lock(g_GcCacheMutex);
        g_GcAchievementCache.reset();
    }
    g_GcShowCompletionBanner.store(false);
    std::lock_guard<std::mutex> lock(g_GcScreenMutex);
    g_GcAchievementsView = nullptr;
}

// Leaves percent untouched when it returns false, whether there is no cache or no entry.
bool GetCachedAchievementProgress(const std::string& identifier, double& percent)
{
    std::lock_guard<std::mutex> lock(g_GcCacheMutex);
    if (!g_GcAchievementCache)
        return false;
    auto found = g_GcAchievementCache->find(identifier);
    if (found == g_GcAchievementCache->end())
        return false;
    percent = found->second.percentComplete;
    return true;
}

// Sends the descriptions to the managed side in stages: the clear call with the count, each
// description by index, then the images. The callback is triggered once the last image request has
// been answered.
void LoadAchievementDescriptions(ScriptingObjectPtr callback)
{
    // The completion carries the handle instead of the bare object pointer, as it may run long
    // after this call. Without a platform class no completion will come, so the handle is released
    // right away.
    ScriptingGCHandle handle = GcStrongHandle(callback);
    GameServicePlatform* descriptionClass = GetGKAchievementDescriptionClass();
    if (descriptionClass == nullptr)
    {
        handle.Release();
        return;
    }
    descriptionClass->LoadAchievementDescriptions([handle](const std::vector<gameservice::AchievementDescription>* descriptions,
                                                           const gameservice::Error* error) {
        if (error != nullptr || descriptions == nullptr)
        {
            LogStringFormat("Failed to load achievement descriptions %s", error != nullptr ? error->localizedDescription.c_str() : "");
            // A failure still reaches the caller: the list is cleared with a count of 0 and the
            // callback is triggered after it.
            QueueIntResult("ClearAchievementDescriptions", 0);
            QueueCallbackResult("TriggerAchievementDescriptionCallback", handle);
            return;
        }
        // The completion may arrive on a thread the scripting runtime does not know, and the code
        // below creates managed strings and invokes managed methods directly.
        GcAttachThread();
        const int32_t n = int32_t(descriptions->size());
        {
            ScriptingArguments arguments;
            arguments.AddInt(n);
            InvokeGameCenterMethod("ClearAchievementDescriptions", arguments);
        }
        if (n == 0)
        {
            // With no descriptions there are no image requests, so no image completion could
            // trigger the callback.
            QueueCallbackResult("TriggerAchievementDescriptionCallback", handle);
            return;
        }
        // Shared ownership, because the image completions can outlive this lambda; atomic, because
        // they may run on different threads.
        auto images = std::make_shared<std::atomic<int32_t>>(0);
        GameServicePlatform* platform = GetGKAchievementDescriptionClass();
        for (int32_t i = 0; i < n; ++i)
        {
            const gameservice::AchievementDescription& description = (*descriptions)[size_t(i)];
            gc::GcAchievementDescriptionData data{};
            data.m_Identifier = reinterpret_cast<managed::String*>(GcString(description.identifier));
            data.m_Title = reinterpret_cast<managed::String*>(GcString(description.title));
            // Filled in later through SetAchievementDescriptionImage, if the image loads.
            data.m_Image = nullptr;
            data.m_AchievedDescription = reinterpret_cast<managed::String*>(GcString(description.achievedDescription));
            data.m_UnachievedDescription = reinterpret_cast<managed::String*>(GcString(description.unachievedDescription));
            data.m_Hidden = description.hidden ? 1 : 0;
            data.m_Points = description.maximumPoints;
            ScriptingArguments arguments;
            arguments.AddStruct(&data);
            arguments.AddInt(i);
            InvokeGameCenterMethod("SetAchievementDescription", arguments);
        }
        // The images are asked for once every description is in place.
        for (int32_t i = 0; i < n; ++i)
        {
            if (platform == nullptr)
                break;
            platform->LoadAchievementImage((*descriptions)[size_t(i)], [n, i, handle, images](const gameservice::Image* image, const gameservice::Error* imageError) {
                // fetch_add returns the old value, so for n = 3 the completions get 1, 2 and 3,
                // and only the one with 3 triggers the callback. Failed images are counted too;
                // otherwise one missing image would hold the callback back for good.
                const int32_t done = images->fetch_add(1) + 1;
                if (imageError == nullptr && image != nullptr)
                {
                    GcAttachThread();
                    ScriptingArguments arguments;
                    arguments.AddObject(CreateTextureFromImage(*image));
                    // Images may arrive in any order, so the index ties each one to its
                    // description.
                    arguments.AddInt(i);
                    InvokeGameCenterMethod("SetAchievementDescriptionImage", arguments);
                }
                if (done == n)
                    QueueCallbackResult("TriggerAchievementDescriptionCallback", handle);
            });
        }
    });
}

// Loads the player's achievements, refreshes the cache with them and passes them to the callback
// as an array of structs. On failure the callback gets an empty array and the cache keeps what it
// had.
void LoadAchievements(ScriptingObjectPtr callback)
{
    ScriptingGCHandle handle = GcStrongHandle(callback);
    GameServicePlatform* achievementClass = GetGKAchievementClass();
    if (achievementClass == nullptr)
    {
        handle.Release();
        return;
    }
    // Mutable because Release is called on the lambda's own copy of the handle.
    achievementClass->LoadAchievements([handle](const std::vector<Achievement>* achievements, const gameservice::Error* error) mutable {
        GcAttachThread();
        ScriptingClassPtr element = static_cast<ScriptingClassPtr>(GetGameCenterClassTable()[kGcTableGcAchievementData]);
        ScriptingArrayPtr array;
        if (error != nullptr || achievements == nullptr)
        {
            LogStringFormat("Failed to load achievements %s", error != nullptr ? error->localizedDescription.c_str() : "");
            array = ScriptingArrayNew(element, sizeof(gc::GcAchievementData), 0);
        }
        else
        {
            // Replaces the cache, so entries the service did not return are forgotten.
            GcFillAchievementCache(*achievements, true);
            array = ScriptingArrayNew(element, sizeof(gc::GcAchievementData), achievements->size());
            for (size_t i = 0; i < achievements->size(); ++i)
            {
                const Achievement& achievement = (*achievements)[i];
                LogStringFormat("Nr %d: %s - %d - %.0f", int(i), achievement.identifier.c_str(), achievement.IsCompleted() ? 1 : 0,
                                achievement.lastReportedDate);
                *static_cast<gc::GcAchievementData*>(ScriptingArrayElementAddress(array, i, sizeof(gc::GcAchievementData))) = GcFillAchievementData(achievement);
            }
        }
        ScriptingArguments arguments;
        arguments.AddObject(handle.kind == 2 ? handle.object : nullptr);
        arguments.AddArray(array);
        InvokeGameCenterMethod("AchievementCallbackWrapper", arguments);
        // Released only after the wrapper has run, since the call above still uses the handle's
        // object.
        handle.Release();
    });
}

// Goes straight to the cache when there is one. Otherwise it loads the achievements first, so that
// the new progress is compared with what the service already holds; if that load fails, the result
// is 0 and nothing is reported.
void ReportAchievementProgress(const char* identifier, double progress, ScriptingObjectPtr callback)
{
    const std::string id = identifier != nullptr ? identifier : "";
    ScriptingGCHandle handle = GcStrongHandle(callback);
    std::function<void(int32_t)> result = [handle](int32_t value) { QueueCallbackResultWithInt("ProgressCallbackWrapper", handle, value); };
    bool cached;
    {
        // The lock covers just this check. It must be released before GcReportProgressWithCache,
        // which locks the same mutex.
        std::lock_guard<std::mutex> lock(g_GcCacheMutex);
        cached = g_GcAchievementCache.has_value();
    }
    if (cached)
    {
        GcReportProgressWithCache(progress, id, result);
        return;
    }
    GameServicePlatform* achievementClass = GetGKAchievementClass();
    if (achievementClass == nullptr)
    {
        handle.Release();
        return;
    }
    achievementClass->LoadAchievements([progress, id, result](const std::vector<Achievement>* achievements, const gameservice::Error* error) {
        if (error != nullptr || achievements == nullptr)
        {
            result(0);
            return;
        }
        // Does not replace, because another load or report may have filled the cache while this
        // one was waiting.
        GcFillAchievementCache(*achievements, false);
        GcReportProgressWithCache(progress, id, result);
    });
}

void ResetAllAchievements()
{
    GameServicePlatform* achievementClass = GetGKAchievementClass();
    if (achievementClass == nullptr)
        return;
    // The outcome is queued as 1 for success and 0 for an error.
    achievementClass->ResetAchievements([](const gameservice::Error* error) { QueueIntResult("TriggerResetAchievementCallback", error == nullptr ? 1 : 0); });
}

void SetShowCompletionBanner(bool value) { g_GcShowCompletionBanner.store(value); }
bool GetShowCompletionBanner() { return g_GcShowCompletionBanner.load(); }

void ShowAchievementsUI()
{
    GameServicePlatform* viewClass = GetGKGameCenterViewControllerClass();
    if (viewClass == nullptr)
        return;
    auto view = std::make_shared<gameservice::ViewController>();
    view->kind = gameservice::ViewController::kGameCenter;
    view->viewState = 1;
    // Takes the view out under the lock but dismisses it after the lock is released, so the
    // platform call can't block on or re-enter g_GcScreenMutex. The local pointer keeps the view
    // alive until the dismissal is done.
    view->didFinish = [](gameservice::ViewController&) {
        gameservice::ViewControllerPtr finished;
        {
            std::lock_guard<std::mutex> lock(g_GcScreenMutex);
            finished = std::move(g_GcAchievementsView);
        }
        if (GameServicePlatform* platform = GetGKGameCenterViewControllerClass())
            platform->DismissViewController(finished);
        // Gives back the focus that was taken away when the screen was presented.
        SetPlayerFocus(true);
    };
    {
        // Stored before presenting, because didFinish looks for the view here and may run as soon
        // as the screen is up.
        std::lock_guard<std::mutex> lock(g_GcScreenMutex);
        g_GcAchievementsView = view;
    }
    if (viewClass->PresentViewController(view))
        SetPlayerFocus(false);
    else
    {
        // Nothing was shown, so didFinish can't be relied on to drop the reference; the player's
        // focus was not touched.
        std::lock_guard<std::mutex> lock(g_GcScreenMutex);
        g_GcAchievementsView = nullptr;
    }
}
