/*
 * Sets up a closed world for the online tests, in which engine calls, game service, social
 * network, push service and notifications are replaced by doubles that record what they are asked.
 * The doubles are plain functions behind call tables, so their state sits in file-level variables
 * that SetUp renews and the accessors expose. Most requests only store a callback; the test later
 * answers it itself through Answer or AnswerSignIn, which lets it inspect the state in between.
 * Time moves only through Frame. SetUp saves the engine calls and export services it replaces, and
 * TearDown puts them back.
 */
#include "GameScripts/Game/Tests/OnlineTestSupport.h"

#include <chrono>
#include <cmath>
#include <iterator>
#include <memory>
#include <random>

#include "GameScripts/Game/Core/GamePlatformServices.h"
#include "GameScripts/Game/Core/LogTool.h"
#include "GameScripts/Game/Data/DataStore.h"
#include "GameScripts/Game/Data/GameDefinitions.h"
#include "GameScripts/Game/Data/SaveData.h"
#include "GameScripts/Game/Online/AuthSocial.h"
#include "GameScripts/Game/Online/PushScheduler.h"
#include "GameScripts/Game/Online/SocialNetwork.h"
#include "GameScripts/Game/Online/SocialProfile.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/GameCenterModule/GameCenterPlatform.h"
#include "ManagedApi/VeltoWebRequestModule/WebRequestForms.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Export/System/ExportSystemServices.h"
#include "Runtime/Export/System/NotificationCalls.h"

namespace onlinetests
{
    namespace
    {
        namespace ve = VeltoEngine;
        namespace gc = VeltoEngine::SocialPlatforms::GameCenter;

        GameServiceFake g_GameService;
        SocialFake g_Social;
        PushFake g_Push;
        std::vector<std::string> g_NotificationCalls;
        // Scaled game time in seconds. It is summed as a double and narrowed to float only when a
        // script reads it, so rounding does not build up over many frames.
        double g_EngineTime = 0.0;
        int32_t g_Platform = 13;

        // ---- Engine stand-ins ----
        float OnlineTestTime() { return float(g_EngineTime); }
        // Setter and getter share the clock's field that Frame multiplies by, so a script that
        // changes the time scale affects the next frame.
        void OnlineTestSetTimeScale(float scale) { GameClock().engineTimeScale = scale; }
        float OnlineTestGetTimeScale() { return GameClock().engineTimeScale; }
        int32_t OnlineTestPlatform() { return g_Platform; }

        // ---- The game service behind the social platform ----
        void FakeAuthenticate() { ++g_GameService.authenticateCalls; }
        bool FakeGetAuthenticated() { return g_GameService.signedIn; }
        managed::String* FakeUserName() { return managed::StringNew("Robin"); }
        // The id is empty while signed out, whereas the user name above is the same in both
        // states.
        managed::String* FakeUserId() { return managed::StringNew(g_GameService.signedIn ? "G:7" : ""); }
        bool FakeUnderage() { return false; }
        ve::Texture2D* FakeUserImage() { return nullptr; }
        void FakeReportScore(int64_t score, managed::String* board, managed::Object* callback)
        {
            g_GameService.reports.push_back(Utf8(board) + " " + std::to_string(score));
            // Success is reported inside the call itself, so the score callback runs before the
            // reporting code gets control back.
            gc::GameCenterPlatform_ScoreCallbackWrapper(callback, true);
        }
        void FakeShowLeaderboard() { ++g_GameService.leaderboardViews; }
        // The local user's placeholder picture: a texture record without pixels.
        int32_t FakeTextureCreate(managed::Object*, int32_t, int32_t, int32_t, int32_t, int32_t, intptr_t) { return 1; }
        // The fixed seed repeats the same draws for the same order of calls. SetUp does not reseed
        // it, so a test's draws depend on those made before it and should not be expected as exact
        // values.
        std::mt19937 g_OnlineRandom(7);
        // The upper bound is exclusive: 0 and 3 give 0, 1 or 2. An empty or reversed range returns
        // low, because the distribution requires its lower bound not to exceed its upper one.
        int32_t OnlineTestRandomRange(int32_t low, int32_t high)
        {
            return high > low ? std::uniform_int_distribution<int32_t>(low, high - 1)(g_OnlineRandom) : low;
        }

#define ONLINE_GC(name) "VeltoEngine.SocialPlatforms.GameCenter.GameCenterPlatform::" name
        // Paired by position with kOnlineStandIns: entry 0 here is served by entry 0 there. A new
        // call must go into both tables at the same place.
        const char* const kOnlineCalls[] = {"VeltoEngine.Time::get_time",          "VeltoEngine.Time::set_timeScale",
                                            "VeltoEngine.Time::get_timeScale",     "VeltoEngine.Application::get_platform",
                                            ONLINE_GC("Authenticate"),             ONLINE_GC("GetAuthenticated"),
                                            ONLINE_GC("Internal_UserName"),        ONLINE_GC("Internal_UserID"),
                                            ONLINE_GC("GetIsUnderage"),            ONLINE_GC("GetUserImage"),
                                            ONLINE_GC("InternalReportScore"),      ONLINE_GC("Internal_ShowLeaderboardUI"),
                                            "VeltoEngine.Texture2D::Internal_CreateImpl", "VeltoEngine.Random::RandomRangeInt"};
#undef ONLINE_GC
        const void* const kOnlineStandIns[] = {reinterpret_cast<const void*>(&OnlineTestTime),       reinterpret_cast<const void*>(&OnlineTestSetTimeScale),
                                               reinterpret_cast<const void*>(&OnlineTestGetTimeScale), reinterpret_cast<const void*>(&OnlineTestPlatform),
                                               reinterpret_cast<const void*>(&FakeAuthenticate),     reinterpret_cast<const void*>(&FakeGetAuthenticated),
                                               reinterpret_cast<const void*>(&FakeUserName),         reinterpret_cast<const void*>(&FakeUserId),
                                               reinterpret_cast<const void*>(&FakeUnderage),         reinterpret_cast<const void*>(&FakeUserImage),
                                               reinterpret_cast<const void*>(&FakeReportScore),      reinterpret_cast<const void*>(&FakeShowLeaderboard),
                                               reinterpret_cast<const void*>(&FakeTextureCreate),    reinterpret_cast<const void*>(&OnlineTestRandomRange)};
        // Compares only the lengths. Two swapped entries would still compile.
        static_assert(std::size(kOnlineCalls) == std::size(kOnlineStandIns));

        // ---- The notification layer ----
        class RecordingNotificationShell : public NotificationShell
        {
        public:
            // What the notification code sees as an opaque pointer. Body and date are collected
            // here and turned into a line of text only when the notification is scheduled.
            struct Holder
            {
                double fireDate = 0.0;
                std::string body;
            };
            // Each holder is allocated on its own, so the pointer handed out stays valid when the
            // vector grows.
            void* CreateLocal() override
            {
                holders.push_back(std::make_unique<Holder>());
                return holders.back().get();
            }
            // Destroying does nothing, since the shell owns the holders until it is deleted
            // itself. Freeing one here would make the vector free it a second time.
            void DestroyLocal(void*) override {}
            void DestroyRemote(void*) override {}
            void SetFireDate(void* holder, double seconds) override { static_cast<Holder*>(holder)->fireDate = seconds; }
            // A null text becomes an empty body, because a std::string must not be assigned from a
            // null pointer.
            void SetAlertBody(void* holder, const char* text) override { static_cast<Holder*>(holder)->body = text != nullptr ? text : ""; }
            // Records the delay instead of the date, so that expectations do not depend on the day
            // of the run. Rounding hides the short time between setting the date and reading the
            // clock: 3599.98 s ahead is recorded as 3600.
            void Schedule(void* holder) override
            {
                // Seconds ahead of now, 2001-01-01 UTC being 978307200 s after 1970.
                const double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count() - 978307200.0;
                const auto* record = static_cast<Holder*>(holder);
                g_NotificationCalls.push_back("schedule " + record->body + " " + std::to_string(std::lround(record->fireDate - now)));
            }
            void ClearLocalNotifications() override { g_NotificationCalls.push_back("clear"); }
            void RegisterForNotifications(int32_t types, bool remote) override
            {
                g_NotificationCalls.push_back("register " + std::to_string(types) + (remote ? " remote" : " local"));
            }
            void CancelAllLocalNotifications() override { g_NotificationCalls.push_back("cancel all"); }
            std::vector<std::unique_ptr<Holder>> holders;
        };
        // Owned by the fixture: created in SetUp and deleted in TearDown. The installed export
        // services hold the same pointer in the meantime.
        RecordingNotificationShell* g_Shell = nullptr;
        ExportSystemServices g_SavedExportServices;

        // ---- The social network and push doubles ----
        managed::ListObject* OnlineStrings(const std::vector<std::string>& items)
        {
            managed::Class* string = managed::GetCoreClass("System", "String");
            // Builds a list of strings at run time by closing the generic List`1 over String, its
            // single type argument.
            auto* list = static_cast<managed::ListObject*>(
                managed::ObjectNewAndConstruct(managed::ClassInflate(managed::GetCoreClass("System.Collections.Generic", "List`1"), &string, 1), nullptr));
            for (const std::string& item : items)
            {
                managed::String* text = managed::StringNew(item.c_str());
                // The raw add takes the address of the element's slot, which for a reference type
                // is the address of the pointer, hence &text.
                managed::ListAddRaw(list, &text);
            }
            return list;
        }
        std::string OnlineList(managed::ListObject* list)
        {
            std::string text;
            // A null list gives an empty text. The comma goes before each item except the first,
            // so profile, id and friends become "profile,id,friends".
            for (int32_t i = 0; list != nullptr && i < list->m_Size; ++i)
                text += (i ? "," : "") + Utf8(static_cast<managed::String*>(managed::ArrayGetRef(list->m_Items, size_t(i))));
            return text;
        }
        bool SocialInitialised() { return g_Social.initialised; }
        // Keeps both callbacks but leaves the initialised flag alone; the test decides when the
        // network counts as ready.
        void SocialInit(managed::Delegate* done, managed::Delegate* visibility)
        {
            g_Social.calls.push_back("init");
            g_Social.initCallback = done;
            g_Social.visibilityCallback = visibility;
        }
        void SocialActivate() { g_Social.calls.push_back("activate"); }
        bool SocialLoggedIn() { return g_Social.loggedIn; }
        // The login flag does not change here. A test sets it and then answers the stored
        // callback, and so can also play a login that fails.
        void SocialLogIn(managed::ListObject* permissions, managed::Delegate* callback)
        {
            g_Social.calls.push_back("login " + OnlineList(permissions));
            g_Social.loginCallback = callback;
        }
        // Takes effect at once and has no callback, unlike the login.
        void SocialLogOut()
        {
            g_Social.calls.push_back("logout");
            g_Social.loggedIn = false;
        }
        managed::String* SocialUserId() { return managed::StringNew(g_Social.userId.c_str()); }
        managed::ListObject* SocialPermissions() { return OnlineStrings(g_Social.permissions); }
        // The request line and its callback are appended together, so the same index in both lists
        // belongs to one request. A method other than kPost is written as GET, and a form's body
        // follows the path after a space.
        void SocialApi(managed::String* path, int32_t method, managed::Object* form, managed::Delegate* callback)
        {
            std::string line = std::string(method == SocialNetworkTexts::kPost ? "POST " : "GET ") + Utf8(path);
            if (form != nullptr)
                line += " " + ve::WWWForm_Body(static_cast<ve::WWWForm*>(form));
            g_Social.requests.push_back(line);
            g_Social.requestCallbacks.push_back(callback);
        }
        void SocialShare(managed::String* link, managed::String*, managed::String*, managed::String*, managed::Delegate* callback)
        {
            g_Social.calls.push_back("share " + Utf8(link));
            g_Social.shareCallback = callback;
        }
        void SocialInvite(managed::String* message, managed::Delegate* callback)
        {
            g_Social.calls.push_back("invite " + Utf8(message));
            g_Social.inviteCallback = callback;
        }
        void PushStart(managed::String* appId, managed::String*, managed::Delegate* opened)
        {
            ++g_Push.starts;
            g_Push.openedHandler = opened;
            (void)appId;
        }
        void PushEnd() {}
        managed::String* PushUserId() { return managed::StringNew(g_Push.userId.c_str()); }
        void PushDisplay(int32_t option) { g_Push.displayOptions.push_back(option); }

        // These classes are found through a static slot that outlives a single test. Emptying the
        // slots keeps one test from reaching an object of another. A further class with such a
        // slot that is used here belongs in this list.
        void OnlineResetSlots()
        {
            AuthSocial::InstanceSlot() = nullptr;
            PushScheduler::InstanceSlot() = nullptr;
            SocialProfile::InstanceSlot() = nullptr;
            ProfileScreen::InstanceSlot() = nullptr;
            DataStore::InstanceSlot() = nullptr;
        }
    }

    const char* const OnlineTest::kNotices[3] = {"Your coins are waiting", "The track misses you", "New runs today"};

    GameServiceFake& GameService() { return g_GameService; }
    SocialFake& Social() { return g_Social; }
    PushFake& Push() { return g_Push; }
    std::vector<std::string>& NotificationCalls() { return g_NotificationCalls; }

    // Plays the service's answer. The state is set before the callback runs, so code that asks for
    // the sign-in state or the user id from within the callback already gets the new one.
    void AnswerSignIn(bool success)
    {
        g_GameService.signedIn = success;
        gc::GameCenterPlatform_AuthenticateCallbackWrapper(success ? 1 : 0, success ? nullptr : managed::StringNew("GameCenter is not supported"));
    }

    std::string Utf8(managed::String* text)
    {
        // A visible marker, so that a failed expectation tells a null string from an empty one.
        if (text == nullptr)
            return "<null>";
        // The buffer belongs to the caller, so it is copied before it is released.
        char* utf8 = managed::StringToUtf8(text);
        std::string copy(utf8);
        managed::FreeText(utf8);
        return copy;
    }

    void OnlineTest::SetUp()
    {
        GameCoreTest::SetUp();
        g_GameService = GameServiceFake{};
        g_Social = SocialFake{};
        g_Push = PushFake{};
        g_NotificationCalls.clear();
        g_EngineTime = 0.0;
        g_Platform = 13;
        gc::GameCenterPlatform_ResetStaticState();
        // Runs parallel to kOnlineCalls. An entry stays null where no implementation was
        // registered, and TearDown skips those.
        m_Saved.assign(std::size(kOnlineCalls), nullptr);
        for (size_t i = 0; i < std::size(kOnlineCalls); ++i)
        {
            m_Saved[i] = managed::LookupInternalCall(kOnlineCalls[i]);
            managed::AddInternalCall(kOnlineCalls[i], kOnlineStandIns[i]);
        }
        g_Shell = new RecordingNotificationShell();
        g_SavedExportServices = GetExportSystemServices();
        // A second copy is changed, so the saved table keeps the original notification shell for
        // TearDown.
        ExportSystemServices exportServices = g_SavedExportServices;
        exportServices.notifications = g_Shell;
        InstallExportSystemServices(exportServices);
        RegisterNotificationCalls();

        // Starts from a default table, so nothing installed earlier shows through. A test that
        // needs another service, such as cloud writes, copies the installed table and adds to it.
        GamePlatformServices platform;
        platform.socialIsInitialized = &SocialInitialised;
        platform.socialInit = &SocialInit;
        platform.socialActivateApp = &SocialActivate;
        platform.socialIsLoggedIn = &SocialLoggedIn;
        platform.socialLogInWithReadPermissions = &SocialLogIn;
        platform.socialLogOut = &SocialLogOut;
        platform.socialAccessTokenUserId = &SocialUserId;
        platform.socialAccessTokenPermissions = &SocialPermissions;
        platform.socialApiRequest = &SocialApi;
        platform.socialShareLink = &SocialShare;
        platform.socialAppRequest = &SocialInvite;
        platform.pushStartInit = &PushStart;
        platform.pushEndInit = &PushEnd;
        platform.pushGetSubscriptionUserId = &PushUserId;
        platform.pushSetInFocusDisplay = &PushDisplay;
        InstallGamePlatformServices(platform);
        OnlineResetSlots();
        // Switched on for each test, so one that turns logging off need not turn it on again.
        LogTool::enabled = true;
    }

    void OnlineTest::TearDown()
    {
        // Comes before the base teardown, so no slot still points at one of this test's objects
        // while the base does its work.
        OnlineResetSlots();
        ResetGamePlatformServices();
        GameCoreTest::TearDown();
        // The saved table must be back before the shell is deleted, or the installed services
        // would point at freed memory.
        InstallExportSystemServices(g_SavedExportServices);
        delete g_Shell;
        g_Shell = nullptr;
        gc::GameCenterPlatform_ResetStaticState();
        for (size_t i = 0; i < std::size(kOnlineCalls); ++i)
            if (m_Saved[i] != nullptr)
                managed::AddInternalCall(kOnlineCalls[i], m_Saved[i]);
    }

    // Advances one frame. The raw delta ignores the time scale while engine time follows it: 0.1
    // at scale 0.5 leaves the raw delta at 0.1 and adds 0.05 s. At scale 0 engine time stands
    // still. Both are updated before RunFrame, so scripts already see the new time in that frame.
    void OnlineTest::Frame(float raw)
    {
        GameClock().rawDelta = raw;
        const double scaled = double(raw) * GameClock().engineTimeScale;
        g_EngineTime += scaled;
        RunFrame(scaled);
    }

    // Runs separate frames instead of one long one, so code that advances once per frame gets
    // count chances to do so. A count of zero or less runs none.
    void OnlineTest::Frames(float raw, int count)
    {
        for (int i = 0; i < count; ++i)
            Frame(raw);
    }

    double OnlineTest::EngineTime() { return g_EngineTime; }
    void OnlineTest::SetPlatform(int32_t code) { g_Platform = code; }

    DataStore* OnlineTest::MakeDataStore(bool withNotices)
    {
        // On an inactive object: no Awake, so nothing is loaded from storage; the test registers it.
        GameObject* holder = NewGameObject("DataStore", false);
        auto* store = static_cast<DataStore*>(AddScript(holder, GameClass("DataStore"))->GetInstance());
        store->definitions = NewBalanceTables();
        if (withNotices)
        {
            // Adds to the definitions' own list through a typed wrapper, so nothing has to be
            // assigned back afterwards.
            managed::ListOf<NoticeEntry*> notices(store->definitions->noticeEntries);
            for (const char* text : kNotices)
            {
                auto* entry = static_cast<NoticeEntry*>(NewDefinitionRecord(managed::ClassOf<NoticeEntry>()));
                entry->key = managed::StringNew(text);
                notices.Add(entry);
            }
        }
        store->save = NewSaveData();
        // Registered last, when definitions and save are both in place, so code that looks the
        // store up finds it complete.
        DataStore::InstanceSlot() = store;
        return store;
    }

    // Needs MakeDataStore to have run in this test, because SetUp leaves the store's slot empty
    // and the instance is used without a check.
    SaveData* OnlineTest::Save() { return DataStore::GetInstance()->save; }
    int32_t OnlineTest::Coins() { return SaveData_GetCoins(Save()); }

    // Returned as a plain object, so callers cast it where they need the result type. Having no
    // error is expressed by an empty text, not by null.
    managed::Object* OnlineTest::NewResult(bool cancelled, const char* error, const char* postId)
    {
        SocialNetworkResult* result = SocialNetworkResult_New();
        result->cancelled = cancelled;
        result->error = managed::StringNew(error);
        result->postId = managed::StringNew(postId);
        return result;
    }

    // A null callback means that the code under test never made the request. The assertion leaves
    // only this helper, so the calling test goes on after the recorded failure.
    void OnlineTest::Answer(managed::Delegate* callback, managed::Object* result)
    {
        ASSERT_NE(nullptr, callback);
        SocialNetwork_Answer(callback, static_cast<SocialNetworkResult*>(result));
    }
}
