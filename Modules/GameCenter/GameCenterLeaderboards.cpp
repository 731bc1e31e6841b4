// Scores and leaderboards: reporting a score, the top score of a board, leaderboard loads for the
// managed GcLeaderboard, and the leaderboard screen.
#include <memory>
#include <mutex>

#include "ManagedApi/GameCenterModule/SocialRecords.h"
#include "Modules/GameCenter/GameCenterInternal.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/Player/PlayerLifecycle.h"

using gameservice::GameServicePlatform;
using gameservice::Leaderboard;
namespace gc = VeltoEngine::SocialPlatforms::GameCenter;

// The native record of a managed GcLeaderboard's load. While a load runs, the managed leaderboard
// is held by a strong handle and a release is deferred until the completion has run.
struct LeaderboardLoad
{
    // Guards the fields below once the record is shared with a completion that may run on another
    // thread.
    std::mutex mutex;
    std::shared_ptr<Leaderboard> leaderboard;  // null until the request's players are resolved
    // A bare pointer that stays valid only as long as managedHandle holds the object.
    ScriptingObjectPtr managedLeaderboard = nullptr;
    ScriptingGCHandle managedHandle;
    // Decides who frees the record. It is true from creation, so it also covers the player lookup
    // before the score request; IsLeaderboardLoading reports a different flag, the one in the
    // leaderboard.
    bool loadRunning = false;
    // Set when managed code lets go during a load; the completion then has the duty to delete the
    // record.
    bool disposed = false;
};

namespace
{
    std::mutex g_GcBoardScreenMutex;
    // The leaderboard screen being shown, or null. This reference keeps the view until its
    // didFinish moves it out.
    gameservice::ViewControllerPtr g_GcLeaderboardView;

    gc::GcScoreData GcFillScoreData(const gameservice::Score& score)
    {
        gc::GcScoreData data{};
        data.m_Category = reinterpret_cast<managed::String*>(GcString(score.leaderboardIdentifier));
        // Splits the 64-bit score into two halves: 4294967301 gives low 5 and high 1, and -1 gives
        // low 0xffffffff and high -1. Going through uint64_t makes the shift bring in zeros
        // instead of copies of the sign.
        data.m_ValueLow = uint32_t(uint64_t(score.value) & 0xffffffffu);
        data.m_ValueHigh = int32_t(uint32_t(uint64_t(score.value) >> 32));
        data.m_Date = int32_t(score.date);
        data.m_FormattedValue = reinterpret_cast<managed::String*>(GcString(score.formattedValue));
        data.m_PlayerID = reinterpret_cast<managed::String*>(GcString(score.playerID));
        data.m_Rank = score.rank;
        return data;
    }

    // Finds the method by name on the board object. An exception ends in the local and is not
    // read, so a failing setter does not stop the steps that follow; checked only chooses the kind
    // of invocation.
    void GcInvokeOnLeaderboard(ScriptingObjectPtr board, const char* method, ScriptingArguments& arguments, bool checked)
    {
        ScriptingInvocation invocation;
        invocation.InitWithObjectAndMethodNameForwarder(board, method);
        invocation.arguments = arguments;
        ScriptingObjectPtr exception = nullptr;
        if (checked)
            (void)invocation.InvokeChecked(&exception);
        else
            (void)invocation.Invoke(&exception);
    }

    void GcSetLeaderboardProperties(Leaderboard& leaderboard, ScriptingObjectPtr board)
    {
        // Held to the end, so that score, range and title are read under one lock.
        std::lock_guard<std::mutex> lock(leaderboard.mutex);
        // Without a local score the setter is not called at all, so the managed board keeps the
        // value it had.
        if (leaderboard.localPlayerScore)
        {
            gc::GcScoreData local = GcFillScoreData(*leaderboard.localPlayerScore);
            ScriptingArguments arguments;
            arguments.AddStruct(&local);
            GcInvokeOnLeaderboard(board, "SetLocalScore", arguments, false);
        }
        {
            // AddStruct is given an address, so the range first goes into a local of exactly 32
            // bits.
            uint32_t maxRange = leaderboard.maxRange;
            ScriptingArguments arguments;
            arguments.AddStruct(&maxRange);
            GcInvokeOnLeaderboard(board, "SetMaxRange", arguments, false);
        }
        ScriptingArguments arguments;
        arguments.AddStringObject(GcString(leaderboard.title));
        GcInvokeOnLeaderboard(board, "SetTitle", arguments, false);
    }

    // The common load: mode 1 fills a managed GcLeaderboard (record given), mode 0 hands the
    // scores to the callback.
    void GcLoadLeaderboardScores(std::shared_ptr<Leaderboard> leaderboard, LeaderboardLoad* record, ScriptingObjectPtr callback)
    {
        // A handle of its own, apart from the caller's: start in CreateLeaderboardLoader releases
        // its handle as soon as this function returns, while the completion may come later.
        ScriptingGCHandle handle = GcStrongHandle(callback);
        GameServicePlatform* platform = GetGKLeaderboardClass();
        // Without a service the callback is not called; its handle is released and a given record
        // keeps loadRunning set.
        if (platform == nullptr)
        {
            handle.Release();
            return;
        }
        // The shared pointer keeps the leaderboard alive until the load ends. The record is
        // captured as a bare pointer and relies on DisposeLeaderboardLoad putting off the delete
        // while loadRunning is set.
        platform->LoadScores(leaderboard, [leaderboard, record, handle](const std::vector<gameservice::Score>* scores, const gameservice::Error* error) mutable {
            GcAttachThread();
            ScriptingClassPtr element = static_cast<ScriptingClassPtr>(GetGameCenterClassTable()[kGcTableGcScoreData]);
            const size_t count = scores != nullptr ? scores->size() : 0;
            // Made on failure too: null scores give a count of 0, so ScoreLoaderCallbackWrapper
            // gets an empty array and not null.
            ScriptingArrayPtr array = ScriptingArrayNew(element, sizeof(gc::GcScoreData), count);
            ScriptingObjectPtr board = nullptr;
            if (record != nullptr)
            {
                // The lock covers only the read. The board can be used after it because
                // managedHandle is released at the very end of this completion.
                std::lock_guard<std::mutex> lock(record->mutex);
                board = record->managedLeaderboard;
            }
            if (error != nullptr || scores == nullptr)
            {
                LogStringFormat("Failed to load scores %s", error != nullptr ? error->localizedDescription.c_str() : "");
                // The queue takes over the handle here, as it does on success, so the record path
                // must not release it further down.
                if (record != nullptr)
                    QueueCallbackResultWithInt("LeaderboardCallbackWrapper", handle, 0);
            }
            else
            {
                for (size_t i = 0; i < scores->size(); ++i)
                {
                    const gameservice::Score& score = (*scores)[i];
                    LogStringFormat("Nr %d: %s - %s - %.0f", int(i), score.playerID.c_str(), score.formattedValue.c_str(), score.date);
                    *static_cast<gc::GcScoreData*>(ScriptingArrayElementAddress(array, i, sizeof(gc::GcScoreData))) = GcFillScoreData(score);
                }
                if (record != nullptr)
                {
                    if (board != nullptr)
                    {
                        ScriptingArguments arguments;
                        arguments.AddArray(array);
                        GcInvokeOnLeaderboard(board, "SetScores", arguments, true);
                        GcSetLeaderboardProperties(*leaderboard, board);
                    }
                    // Queued after the setters have run, so the board is already filled when
                    // LeaderboardCallbackWrapper runs on the main thread.
                    QueueCallbackResultWithInt("LeaderboardCallbackWrapper", handle, 1);
                }
            }
            // Without a record the result goes straight to managed code on this thread, outside
            // the queue, and so the handle is released here.
            if (record == nullptr)
            {
                ScriptingArguments arguments;
                arguments.AddObject(handle.kind == 2 ? handle.object : nullptr);
                arguments.AddArray(array);
                InvokeGameCenterMethod("ScoreLoaderCallbackWrapper", arguments);
                handle.Release();
                return;
            }
            // Copied out so that the delete happens after the lock is gone; destroying a mutex
            // while it is held is undefined.
            bool release;
            {
                std::lock_guard<std::mutex> lock(record->mutex);
                // Clearing the flag and reading disposed under one lock leaves exactly one side to
                // free the record: a dispose that came earlier has set disposed and this thread
                // deletes it, while a later one sees no running load and deletes it itself.
                record->loadRunning = false;
                record->managedHandle.Release();
                release = record->disposed;
            }
            if (release)
                delete record;
        });
    }

    void GcApplyLeaderboardIdentifier(Leaderboard& leaderboard, const char* identifier) { leaderboard.identifier = identifier != nullptr ? identifier : ""; }

    // Without an identifier the view keeps its default board fields and timeScope is not used, so
    // the 2 that ShowLeaderboardUI passes does not reach the view.
    void GcShowLeaderboardScreen(std::optional<std::string> identifier, int32_t timeScope)
    {
        GameServicePlatform* viewClass = GetGKGameCenterViewControllerClass();
        if (viewClass == nullptr)
            return;
        auto view = std::make_shared<gameservice::ViewController>();
        view->kind = gameservice::ViewController::kGameCenter;
        view->viewState = 0;
        if (identifier)
        {
            view->leaderboardIdentifier = *identifier;
            view->leaderboardTimeScope = timeScope;
        }
        view->didFinish = [](gameservice::ViewController&) {
            // Takes the view out under the lock and dismisses it after unlocking, so the platform
            // call does not run with the mutex held; the local keeps the view alive through the
            // dismissal.
            gameservice::ViewControllerPtr finished;
            {
                std::lock_guard<std::mutex> lock(g_GcBoardScreenMutex);
                finished = std::move(g_GcLeaderboardView);
            }
            if (GameServicePlatform* platform = GetGKGameCenterViewControllerClass())
                platform->DismissViewController(finished);
            // Outside the platform check, so the player regains focus even when the service is
            // gone by now.
            SetPlayerFocus(true);
        };
        {
            // Stored before presenting, because didFinish looks for the view here and may run as
            // soon as the screen is up.
            std::lock_guard<std::mutex> lock(g_GcBoardScreenMutex);
            g_GcLeaderboardView = view;
        }
        // Focus leaves the player only if the screen was really presented; otherwise the stored
        // view is dropped and the focus is not touched.
        if (viewClass->PresentViewController(view))
            SetPlayerFocus(false);
        else
        {
            std::lock_guard<std::mutex> lock(g_GcBoardScreenMutex);
            g_GcLeaderboardView = nullptr;
        }
    }
}

void ResetGameCenterLeaderboards()
{
    std::lock_guard<std::mutex> lock(g_GcBoardScreenMutex);
    g_GcLeaderboardView = nullptr;
}

void ReportScore(int64_t score, const char* category, ScriptingObjectPtr callback)
{
    GameServicePlatform* scoreClass = GetGKScoreClass();
    gameservice::Score report;
    report.leaderboardIdentifier = category != nullptr ? category : "";
    report.value = score;
    ScriptingGCHandle handle = GcStrongHandle(callback);
    // The handle is already acquired at this point, so this path has to release it; the callback
    // is not called.
    if (scoreClass == nullptr)
    {
        handle.Release();
        return;
    }
    // No thread attachment is needed in this completion: it only puts a native entry into the
    // queue, which takes over the handle and releases it after ScoreCallbackWrapper has run.
    scoreClass->ReportScores({report}, [handle](const gameservice::Error* error) {
        QueueCallbackResultWithInt("ScoreCallbackWrapper", handle, error == nullptr ? 1 : 0);
    });
}

void LoadTopScore(const char* category, ScriptingObjectPtr callback)
{
    auto leaderboard = std::make_shared<Leaderboard>();
    GcApplyLeaderboardIdentifier(*leaderboard, category);
    leaderboard->timeScope = 2;
    // Ranks count from 1, so location 1 with length 1 asks for the first entry alone.
    leaderboard->rangeLocation = 1;
    leaderboard->rangeLength = 1;
    // The null record selects direct delivery through ScoreLoaderCallbackWrapper.
    GcLoadLeaderboardScores(leaderboard, nullptr, callback);
}

// Returns the record without waiting for scores. With null userIds the load is started inside this
// call; otherwise it starts once LoadPlayers has resolved the ids. The caller owns the record
// until it passes it to DisposeLeaderboardLoad.
LeaderboardLoad* CreateLeaderboardLoader(ScriptingObjectPtr managedLeaderboard, const char* category, int32_t from, int32_t count,
                                         ScriptingArrayPtr userIds, int32_t playerScope, int32_t timeScope, ScriptingObjectPtr callback)
{
    auto* record = new LeaderboardLoad();
    record->managedLeaderboard = managedLeaderboard;
    record->managedHandle.AcquireStrong(managedLeaderboard);
    // Set before anything is requested, since a completion may clear it before this function
    // returns.
    record->loadRunning = true;
    // A copy, because category points into the internal call's text, which is gone by the time a
    // player lookup completes.
    const std::string identifier = category != nullptr ? category : "";
    // Keeps the callback alive across the player lookup. GcLoadLeaderboardScores acquires its own
    // handle from the object, after which start releases this one.
    ScriptingGCHandle callbackHandle = GcStrongHandle(callback);
    auto start = [record, identifier, from, count, playerScope, timeScope, callbackHandle](std::shared_ptr<Leaderboard> leaderboard) mutable {
        {
            std::lock_guard<std::mutex> lock(record->mutex);
            record->leaderboard = leaderboard;
        }
        leaderboard->identifier = identifier;
        leaderboard->timeScope = timeScope;
        leaderboard->playerScope = playerScope;
        leaderboard->rangeLocation = from;
        leaderboard->rangeLength = count;
        // start may run on the completion thread of LoadPlayers, and the next call acquires a
        // handle on a managed object, so the thread has to be attached first.
        GcAttachThread();
        GcLoadLeaderboardScores(leaderboard, record, callbackHandle.kind == 2 ? callbackHandle.object : nullptr);
        callbackHandle.Release();
    };
    if (userIds == nullptr)
    {
        start(std::make_shared<Leaderboard>());
        return record;
    }
    std::vector<std::string> identifiers = GcStringsFromArray(userIds);
    GameServicePlatform* playerClass = GetGKPlayerClass();
    if (playerClass == nullptr)
        return record;
    playerClass->LoadPlayers(identifiers, [start](const std::vector<gameservice::Player>* players, const gameservice::Error* error) mutable {
        auto leaderboard = std::make_shared<Leaderboard>();
        // A failed lookup is only logged and start still runs, with no player ids, so that the
        // load's completion can clear loadRunning and release the board's handle.
        if (error != nullptr || players == nullptr)
            LogStringFormat("Failed to init leaderboard with player ids %s", error != nullptr ? error->localizedDescription.c_str() : "");
        else
            for (const gameservice::Player& player : *players)
                leaderboard->playerIDs.push_back(player.playerID);
        start(leaderboard);
    });
    return record;
}

bool IsLeaderboardLoading(LeaderboardLoad* load)
{
    if (load == nullptr)
        return false;
    std::lock_guard<std::mutex> lock(load->mutex);
    // A null leaderboard means the player lookup is still pending, and that reads as not loading.
    return load->leaderboard != nullptr && load->leaderboard->loading.load();
}

void DisposeLeaderboardLoad(LeaderboardLoad* load)
{
    if (load == nullptr)
        return;
    {
        std::lock_guard<std::mutex> lock(load->mutex);
        // A running load still uses the record, so it must not be freed yet. The class check
        // covers the case where there was no service: GcLoadLeaderboardScores then started
        // nothing, no completion will come, and the record is freed here although loadRunning is
        // still true.
        if (load->loadRunning && GetGKLeaderboardClass() != nullptr)
        {
            load->disposed = true;  // the completion frees it
            return;
        }
        load->managedHandle.Release();
    }
    // Outside the inner block, where the lock has been given up.
    delete load;
}

void ShowLeaderboardUI() { GcShowLeaderboardScreen(std::nullopt, 2); }

// A null identifier still counts as given: it becomes an empty string, and the view receives it
// together with timeScope.
void ShowSpecificLeaderboardUI(const char* identifier, int32_t timeScope) { GcShowLeaderboardScreen(std::string(identifier != nullptr ? identifier : ""), timeScope); }
