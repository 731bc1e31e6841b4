/*
 * Signs the player in to a leaderboard service and sends scores to it. AuthSocial, a singleton
 * component, picks a service class from platformIndex in Awake and calls it by operation name
 * through the ILeaderboardService interface. Start signs in after a delay, and a successful Game
 * Center sign-in then starts the push service and reports the best score. The services turn board
 * names into platform ids by going back to the singleton's AuthSocial_GetBoardId.
 * DeclareAuthSocialClasses must run before any of this, since it declares the names and fills the
 * class pointers that these calls look up.
 */
#include "GameScripts/Game/Online/AuthSocial.h"

#include <string>

#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Game/Core/GamePlatformServices.h"
#include "GameScripts/Game/Core/GameServices.h"
#include "GameScripts/Game/Core/LogTool.h"
#include "GameScripts/Game/Online/OnlineData.h"
#include "GameScripts/Game/Online/OnlineText.h"
#include "GameScripts/Game/Online/PushScheduler.h"
#include "GameScripts/Game/Online/SocialNetwork.h"
#include "ManagedApi/CoreModule/ApplicationApi.h"
#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/TimeTouchKeyboard.h"
#include "ManagedApi/GameCenterModule/GameCenterPlatform.h"
#include "ManagedApi/VeltoWebRequestModule/WebRequestForms.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedIterators.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    namespace ve = VeltoEngine;
    namespace sp = VeltoEngine::SocialPlatforms;

    // These three are filled by DeclareAuthSocialClasses, which must therefore run before an
    // AuthSocial is constructed or a service is called.
    managed::Class* g_LeaderboardInterface = nullptr;
    managed::Class* g_BoardIdListClass = nullptr;
    managed::Class* g_PlatformIdListClass = nullptr;
    // The score post's callback, made once and reused.
    managed::Delegate* g_AuthPostCallback = nullptr;

    // The score a Game Center report's callback logs.
    class ScoreReportCallback : public managed::Object
    {
    public:
        // Carried in the object because the platform's callback brings a success flag only.
        int32_t score;
    };

    // Inflates the generic List`1 with one type argument, giving the runtime class of a list of
    // that element.
    managed::Class* AuthListOf(managed::Class* element)
    {
        return managed::ClassInflate(managed::GetCoreClass("System.Collections.Generic", "List`1"), &element, 1);
    }
    managed::ListObject* AuthNewList(managed::Class* listClass)
    {
        return static_cast<managed::ListObject*>(managed::ObjectNewAndConstruct(listClass, nullptr));
    }

    // Makes an Action of Boolean bound to the target. The method is found by name and by its
    // single parameter on the target's class, so the string must match a name declared in
    // DeclareAuthSocialClasses, such as OnSignedIn or OnReported; a mismatch shows only at run
    // time.
    managed::Delegate* AuthBoolCallback(managed::Object* target, const char* method)
    {
        managed::Class* boolean = managed::GetCoreClass("System", "Boolean");
        managed::Class* action = managed::ClassInflate(managed::GetCoreClass("System", "Action`1"), &boolean, 1);
        return managed::DelegateNew(action, target, managed::ClassGetMethodFromName(managed::ObjectGetClass(target), method, 1));
    }

    // Calls the interface operation on the service's own implementation.
    void AuthCall(managed::Object* service, const char* operation, int count, void** args)
    {
        if (service == nullptr)
            managed::RaiseNullReference("AuthSocial has no leaderboard service");
        // Name and parameter count together pick the operation: ReportScore with 1 takes a score,
        // with 2 a board and a score. The slot belongs to the interface, and the next line
        // resolves it to the method of the service's own class.
        managed::Method* slot = managed::ClassGetMethodFromName(g_LeaderboardInterface, operation, count);
        managed::Method* method = managed::ObjectGetVirtualMethod(service, slot);
        managed::Object* raised = nullptr;
        (void)managed::RuntimeInvoke(method, service, args, &raised);
        // The invoke hands a managed exception back through this variable, so it is raised again
        // here to reach the caller instead of being lost.
        if (raised != nullptr)
            managed::RaiseException(raised);
    }

    AuthSocial* AuthFacade() { return AuthSocial::GetInstance(); }
    // The services are not handed their owner, so they find the board table through the singleton.
    // Without a registered AuthSocial this raises, and no score is sent.
    managed::String* AuthBoardIdFor(managed::String* board)
    {
        AuthSocial* facade = AuthFacade();
        if (!ve::Object_op_Implicit(facade))
            managed::RaiseNullReference("no AuthSocial is registered");
        return AuthSocial_GetBoardId(facade, board);
    }

    // The lobby's statistics panel shows its signed-in badge (nothing without a panel).
    void AuthShowSignedIn()
    {
        if (const auto show = GetGameServices().leaderboardPanelShowSignedIn; show != nullptr)
            show(true);
    }

    // Declared ahead because the check below needs it before the social-network section defines
    // it.
    bool AuthSocialLoggedIn();

    // The service's player is signed in (the null service never is).
    bool AuthServiceSignedIn(managed::Object* service)
    {
        if (service == nullptr)
            return false;
        managed::Class* kind = managed::ObjectGetClass(service);
        // The class must match exactly, so a class derived from one of these services would count
        // as signed out. The interface has no operation for this question, which is why it is not
        // asked through AuthCall.
        if (kind == managed::ClassOf<GameCenterLeaderboardService>())
            return GameCenterLeaderboardService_IsSignedIn(static_cast<GameCenterLeaderboardService*>(service));
        if (kind == managed::ClassOf<SocialNetworkLeaderboardService>())
            return AuthSocialLoggedIn();
        return false;
    }

    // ---- The null service ----
    void NullServiceNothing(NullLeaderboardService*) {}
    // The empty bodies exist because AuthCall must find a method for each operation; with this
    // service in place the same calls run and have no effect.
    void NullServiceReport(NullLeaderboardService*, int32_t) {}
    void NullServiceReportBoard(NullLeaderboardService*, managed::String*, int32_t) {}
    bool NullServiceIsSignedIn(NullLeaderboardService*) { return false; }

    // ---- The Game Center service ----
    void GameCenterNothing(GameCenterLeaderboardService*) {}

    void GameCenterSignIn(GameCenterLeaderboardService* self)
    {
        LogTool_LogPlain(AuthTexts::kSigningIn);
        // The outcome arrives in GameCenterLeaderboardService_OnSignedIn, on this same service
        // object.
        sp::SocialLocalUser_Authenticate(ve::SocialApi_GetLocalUser(), AuthBoolCallback(self, "OnSignedIn"));
    }

    // Runs on the object made for one report, so the score it logs is the one that was sent, even
    // if other reports have started since.
    void GameCenterOnReported(ScoreReportCallback* self, bool success)
    {
        const char* outcome = success ? AuthTexts::kReportSent : AuthTexts::kReportFailed;
        if (success)
            LogTool_LogPlain(outcome);
        else
            LogTool_Log(outcome, 4, 12);
        LogTool_LogPlain(outcome);
        LogTool_LogPlain(AuthTexts::kReportedScore + std::to_string(self->score));
    }

    void GameCenterReportToBoard(GameCenterLeaderboardService* self, managed::String* board, int32_t score)
    {
        // A score reported while signed out is dropped and not queued. A later successful sign-in
        // reports the best score, which need not be this one.
        if (!GameCenterLeaderboardService_IsSignedIn(self))
        {
            LogTool_Log(AuthTexts::kReportDropped + std::to_string(score), 4, 12);
            return;
        }
        managed::String* id = AuthBoardIdFor(board);
        // Each report gets its own object, since several can be under way and each must keep its
        // score. The field is set before the callback is handed over.
        auto* callback = static_cast<ScoreReportCallback*>(managed::ObjectNew(managed::ClassOf<ScoreReportCallback>()));
        callback->score = score;
        ve::SocialApi_ReportScore(int64_t(score), id, AuthBoolCallback(callback, "OnReported"));
    }
    void GameCenterReport(GameCenterLeaderboardService* self, int32_t score)
    {
        // The default board's name is looked up like any other, so it too needs an entry in
        // boardIds to get a platform id.
        GameCenterReportToBoard(self, managed::StringNew(GameNames::kDefaultBoardName), score);
    }

    // Serves both ShowLeaderboard and ShowLeaderboardAgain. When signed out, the call ends once
    // sign-in has been started, and opening the leaderboard takes another call.
    void GameCenterShow(GameCenterLeaderboardService* self)
    {
        if (GameCenterLeaderboardService_IsSignedIn(self))
        {
            ve::SocialApi_ShowLeaderboardUI();
            return;
        }
        LogTool_Log(AuthTexts::kShowSignsIn, 5, 12);
        GameCenterSignIn(self);
    }

    // ---- The social-network service ----
    const GamePlatformServices& AuthPlatform() { return GetGamePlatformServices(); }
    // An unset platform function counts as logged out, so sign-out and score posts then do
    // nothing.
    bool AuthSocialLoggedIn() { return AuthPlatform().socialIsLoggedIn != nullptr && AuthPlatform().socialIsLoggedIn(); }

    void SocialServiceInitialise(SocialNetworkLeaderboardService* self)
    {
        const GamePlatformServices& platform = AuthPlatform();
        // When the network is already initialised the app is only activated; otherwise activation
        // waits for OnInitComplete, which the initialisation below calls back.
        if (platform.socialIsInitialized != nullptr && platform.socialIsInitialized())
        {
            if (platform.socialActivateApp != nullptr)
                platform.socialActivateApp();
            return;
        }
        if (platform.socialInit == nullptr)
            return;
        // Both handlers are found by name and parameter count on the service's class, 0 for
        // OnInitComplete and 1 for OnGameVisibility, so they must stay declared under these names.
        managed::Class* owner = managed::ObjectGetClass(self);
        platform.socialInit(managed::DelegateNew(SocialActionClass(), self, managed::ClassGetMethodFromName(owner, "OnInitComplete", 0)),
                            managed::DelegateNew(SocialVisibilityCallbackClass(), self, managed::ClassGetMethodFromName(owner, "OnGameVisibility", 1)));
    }

    void SocialServiceSignIn(SocialNetworkLeaderboardService* self)
    {
        const GamePlatformServices& platform = AuthPlatform();
        if (platform.socialLogInWithReadPermissions == nullptr)
            return;
        managed::ListObject* permissions = AuthNewList(AuthListOf(managed::GetCoreClass("System", "String")));
        // Wraps the list object rather than copying it, so what is added here is in the
        // permissions passed to the login.
        managed::ListOf<managed::String*> list(permissions);
        for (const char* name : GameNames::kSocialReadPermissions)
            list.Add(managed::StringNew(name));
        // Joins the fixed read permissions so that a single login asks for them all.
        list.Add(managed::StringNew(GameNames::kSocialScoresPermission));
        platform.socialLogInWithReadPermissions(permissions, SocialNetwork_Callback(self, nullptr, "OnSignInResult"));
    }

    // Ignores the result and asks the platform for the login state instead, so a cancelled login
    // and a failed one end in the same log line.
    void SocialServiceOnSignInResult(SocialNetworkLeaderboardService*, SocialNetworkResult*)
    {
        if (!AuthSocialLoggedIn())
        {
            LogTool_LogPlain(AuthTexts::kSocialNotLoggedIn);
            return;
        }
        const GamePlatformServices& platform = AuthPlatform();
        managed::String* userId = platform.socialAccessTokenUserId != nullptr ? platform.socialAccessTokenUserId() : nullptr;
        LogTool_LogPlain(AuthTexts::kSocialUserId + OnlineText::Utf8(userId));
        AuthShowSignedIn();
        if (platform.socialAccessTokenPermissions == nullptr)
            return;
        // The granted permissions may differ from those requested, hence the log of each one. The
        // loop is bounded by m_Size because the backing array of a list can be longer than its
        // number of entries.
        if (managed::ListObject* granted = platform.socialAccessTokenPermissions(); granted != nullptr)
            for (int32_t i = 0; i < granted->m_Size; ++i)
                LogTool_LogPlain(AuthTexts::kSocialPermission +
                                 OnlineText::Utf8(static_cast<managed::String*>(managed::ArrayGetRef(granted->m_Items, size_t(i)))));
    }

    void SocialServiceSignOut(SocialNetworkLeaderboardService*)
    {
        if (AuthSocialLoggedIn() && AuthPlatform().socialLogOut != nullptr)
            AuthPlatform().socialLogOut();
    }

    // Takes no service because it is declared as a static method, which lets one delegate serve
    // all posts.
    void SocialServiceOnPosted(SocialNetworkResult* result)
    {
        LogTool_LogPlain(AuthTexts::kSocialPosted + OnlineText::Utf8(result != nullptr ? result->rawResult : nullptr));
    }

    void SocialServiceReportToBoard(SocialNetworkLeaderboardService* self, managed::String* board, int32_t score)
    {
        // Unlike the Game Center service, this one drops a score without a log line when nobody is
        // logged in.
        if (!AuthSocialLoggedIn() || AuthPlatform().socialApiRequest == nullptr)
            return;
        ve::WWWForm* form = ve::WWWForm_New();
        // The board's id is the name of the form field and the score its value as decimal text, so
        // 1200 is sent as the characters 1200.
        ve::WWWForm_AddField(form, AuthBoardIdFor(board), managed::StringNew(std::to_string(score).c_str()));
        // Made on the first post and kept. There is no target to bind, so the class is passed
        // instead for finding OnScorePosted.
        if (g_AuthPostCallback == nullptr)
            g_AuthPostCallback = SocialNetwork_Callback(nullptr, managed::ObjectGetClass(self), "OnScorePosted");
        AuthPlatform().socialApiRequest(managed::StringNew(GameNames::kSocialScoresPath), SocialNetworkTexts::kPost, form, g_AuthPostCallback);
    }
    void SocialServiceReport(SocialNetworkLeaderboardService* self, int32_t score)
    {
        SocialServiceReportToBoard(self, managed::StringNew(GameNames::kDefaultBoardName), score);
    }
    // Stands behind both show operations: this service opens no leaderboard, but the interface
    // still requires the methods.
    void SocialServiceNothing(SocialNetworkLeaderboardService*) {}

    // ---- AuthSocial ----
    managed::Iterator AuthDelayedSignIn(AuthSocial* self)
    {
        // Hands the wait to the engine's coroutine handling. The lines below run only when the
        // iterator is resumed, so the service is read after the delay and not when the coroutine
        // is created.
        co_yield ve::NewWaitForSeconds(AuthTexts::kSignInDelay);
        // Checked here so that a missing service ends in a log line; AuthCall would raise a null
        // reference inside the coroutine.
        if (self->service == nullptr)
        {
            LogTool_Log(AuthTexts::kNoService, 4, 12);
            co_return;
        }
        AuthCall(self->service, "SignIn", 0, nullptr);
    }

    template <class T>
    managed::Object* AuthNewService()
    {
        // Allocation is enough because the service classes declare no constructor; their setup is
        // the Initialise operation, which Awake calls next.
        return managed::ObjectNew(managed::ClassOf<T>());
    }

    void PlatformBoardIdCtor(PlatformBoardId* self) { self->id = managed::StringEmpty(); }
    void BoardIdEntryCtor(BoardIdEntry* self)
    {
        self->name = managed::StringEmpty();
        // An empty list rather than null lets NewBoardIdEntry add records right after
        // construction.
        self->ids = AuthNewList(g_PlatformIdListClass);
    }
}

// Starts with an empty list, and as long as it has no entries AuthSocial_GetBoardId finds no id.
void AuthSocial_ctor(AuthSocial* self) { self->boardIds = AuthNewList(g_BoardIdListClass); }

// Chooses the service in two steps, from platform to index and from index to class: an iPhone sets
// index 1 and gets the Game Center service. A platform outside the first switch keeps the index
// already in the field, and index 2, the social network, can be reached only in that way.
void AuthSocial_Awake(AuthSocial* self)
{
    // Must come first, because it settles which copy is the instance that the next check reads.
    SingletonBehaviour_Awake<AuthSocial>(self);
    if (AuthSocial::GetInstance() != self)
        return;  // a second copy: its component goes, and it signs nobody in
    switch (ve::Application_get_platform())
    {
    case AuthTexts::kPlatformAndroid: self->platformIndex = 0; break;
    case AuthTexts::kPlatformIPhone:
    case AuthTexts::kPlatformMacPlayer: self->platformIndex = 1; break;
    default: break;
    }
    switch (self->platformIndex)
    {
    case 0: self->service = AuthNewService<NullLeaderboardService>(); break;
    case 1: self->service = AuthNewService<GameCenterLeaderboardService>(); break;
    case 2: self->service = AuthNewService<SocialNetworkLeaderboardService>(); break;
    default: break;  // any other index keeps the service already there
    }
    // With an index outside 0 to 2 and no service set before, this raises a null reference.
    AuthCall(self->service, "Initialise", 0, nullptr);
}

void AuthSocial_Start(AuthSocial* self)
{
    // Repeats the check made in Awake so that a second copy starts no sign-in of its own.
    if (AuthSocial::GetInstance() == self)
        (void)ve::MonoBehaviour_StartCoroutine(self, AuthSocial_DelayedSignIn(self));
}

managed::Object* AuthSocial_DelayedSignIn(AuthSocial* self)
{
    // Catches a null receiver at the call itself rather than later, inside the running iterator.
    ve::RequireReceiver(self);
    return AuthDelayedSignIn(self).Get();
}

// Signs in at once, without the delay of Start, and raises when there is no service instead of
// logging.
void AuthSocial_SignIn(AuthSocial* self) { AuthCall(self->service, "SignIn", 0, nullptr); }

void AuthSocial_ReportScore(AuthSocial* self, int32_t score)
{
    // The runtime's invoke takes a value type by its address, hence the pointer to the local
    // score, which stays valid because the call finishes before this method returns.
    void* args[] = {&score};
    AuthCall(self->service, "ReportScore", 1, args);
}

void AuthSocial_ReportScoreToBoard(AuthSocial* self, managed::String* board, int32_t score)
{
    // The board is a reference and goes in as it is, while the score goes in by address. The order
    // must follow the interface's declaration, the string first and the integer second.
    void* args[] = {board, &score};
    AuthCall(self->service, "ReportScore", 2, args);
}

void AuthSocial_ShowLeaderboard(AuthSocial* self)
{
    AuthCall(self->service, "ShowLeaderboard", 0, nullptr);
    // The badge says the player is signed in: shown here only when the service is, else by the
    // sign-in the showing started once it succeeds (a failed one shows nothing).
    if (AuthServiceSignedIn(self->service))
        AuthShowSignedIn();
}

// Searches by name first and then by platform, and returns the first id that fits both. With
// platformIndex 1, an entry holding records for platforms 0 and 1 gives the id of the second
// record.
managed::String* AuthSocial_GetBoardId(AuthSocial* self, managed::String* name)
{
    const std::string wanted = OnlineText::Utf8(name);
    managed::ListObject* entries = self->boardIds;
    for (int32_t i = 0; entries != nullptr && i < entries->m_Size; ++i)
    {
        auto* entry = static_cast<BoardIdEntry*>(managed::ArrayGetRef(entries->m_Items, size_t(i)));
        // A null entry, another name or a missing id list only skips this entry. A matching entry
        // without a record for the platform does not end the search either, so a later entry of
        // the same name can still supply the id.
        if (entry == nullptr || OnlineText::Utf8(entry->name) != wanted || entry->ids == nullptr)
            continue;
        for (int32_t j = 0; j < entry->ids->m_Size; ++j)
        {
            auto* id = static_cast<PlatformBoardId*>(managed::ArrayGetRef(entry->ids->m_Items, size_t(j)));
            if (id == nullptr || id->platform != self->platformIndex)
                continue;
            LogTool_Log(AuthTexts::kBoardIdFound + wanted + AuthTexts::kBoardIdIs + OnlineText::Utf8(id->id), 6, 12);
            return id->id;
        }
    }
    // An unknown board is not treated as an error here: the caller gets an empty string, and
    // nothing is logged.
    return managed::StringEmpty();
}

// Can be called when no AuthSocial is registered and then does nothing. With one registered but no
// service chosen, the report raises in AuthCall.
void AuthSocial_ReportBestScore()
{
    if (AuthSocial* facade = AuthFacade(); ve::Object_op_Implicit(facade))
        AuthSocial_ReportScore(facade, OnlineData_BestScore());
}

// Asks the platform's local user on each call, so the answer follows the platform's current state
// rather than the outcome of an earlier sign-in.
bool GameCenterLeaderboardService_IsSignedIn(GameCenterLeaderboardService*)
{
    return sp::SocialLocalUser_get_authenticated(ve::SocialApi_GetLocalUser());
}

// Continues what GameCenterSignIn began. A failure ends here with a log line, so neither the
// badge, the push service nor the report follows.
void GameCenterLeaderboardService_OnSignedIn(GameCenterLeaderboardService* self, bool success)
{
    if (!success)
    {
        LogTool_Log(AuthTexts::kSignInFailed, 4, 12);
        return;
    }
    AuthShowSignedIn();
    if (PushScheduler* scheduler = PushScheduler::GetInstance(); ve::Object_op_Implicit(scheduler))
    {
        PushScheduler_StartPushService(scheduler);
        LogTool_Log(AuthTexts::kPushStarted, 6, 12);
    }
    else
    {
        // A missing scheduler is only logged, and the best score is still reported below.
        LogTool_Log(AuthTexts::kNoPushScheduler, 4, 18);
    }
    LogTool_LogPlain(AuthTexts::kReportingBest);
    // Goes straight to this service's function, not through the facade's AuthCall, though the
    // board id is still looked up in the facade's table.
    GameCenterReport(self, OnlineData_BestScore());
}

// The callback carries no result, so the platform is asked whether the initialisation worked. This
// completes the path that SocialServiceInitialise left open by returning without activating the
// app.
void SocialNetworkLeaderboardService_OnInitComplete(SocialNetworkLeaderboardService*)
{
    const GamePlatformServices& platform = AuthPlatform();
    if (platform.socialIsInitialized != nullptr && platform.socialIsInitialized())
    {
        if (platform.socialActivateApp != nullptr)
            platform.socialActivateApp();
        return;
    }
    LogTool_LogPlain(AuthTexts::kSocialInitFailed);
}

// Stops game time while the game is hidden and runs it again when it is shown. The scale on return
// is 1 and not a remembered earlier value.
void SocialNetworkLeaderboardService_OnGameVisibility(SocialNetworkLeaderboardService*, bool shown) { ve::Time_set_timeScale(shown ? 1.0f : 0.0f); }

// Builds one board's entry for boardIds from pairs of platform and id. The platform numbers are
// compared with AuthSocial's platformIndex, so 0 stands for Android and 1 for iPhone and the Mac
// player.
BoardIdEntry* NewBoardIdEntry(const char* name, std::initializer_list<std::pair<int32_t, const char*>> ids)
{
    auto* entry = static_cast<BoardIdEntry*>(managed::ObjectNew(managed::ClassOf<BoardIdEntry>()));
    // ObjectNew is followed by the constructor by hand, because the loop below needs the ids list
    // that it creates.
    BoardIdEntryCtor(entry);
    entry->name = managed::StringNew(name);
    managed::ListOf<PlatformBoardId*> list(entry->ids);
    for (const auto& [platform, id] : ids)
    {
        // Needs no constructor call, since both of its fields are set right here.
        auto* record = static_cast<PlatformBoardId*>(managed::ObjectNew(managed::ClassOf<PlatformBoardId>()));
        record->platform = platform;
        record->id = managed::StringNew(id);
        list.Add(record);
    }
    return entry;
}

// The order follows what depends on what: a class is declared before the list class made from it,
// and that list class before the field that uses it. So PlatformBoardId comes before BoardIdEntry,
// and both before AuthSocial with its boardIds field.
void DeclareAuthSocialClasses(managed::Image* image)
{
    using namespace managed;
    Class* voidClass = GetCoreClass("System", "Void");
    Class* int32 = GetCoreClass("System", "Int32");
    Class* string = GetCoreClass("System", "String");
    Class* enumerator = ClassFromName(GetCoreImage(), "System.Collections", "IEnumerator");

    auto platformId = DeclareClass<PlatformBoardId>(image, "", "PlatformBoardId", nullptr, kClassPublic | kClassSerializable);
    platformId.Field("platform", &PlatformBoardId::platform);
    platformId.Field("id", &PlatformBoardId::id);
    platformId.InstanceMethod<&PlatformBoardIdCtor>(".ctor");
    g_PlatformIdListClass = AuthListOf(platformId.Get());

    auto entry = DeclareClass<BoardIdEntry>(image, "", "BoardIdEntry", nullptr, kClassPublic | kClassSerializable);
    entry.Field("name", &BoardIdEntry::name);
    // The type is given explicitly because the C++ member is a plain list object and does not tell
    // the class of its elements.
    entry.FieldOf("ids", &BoardIdEntry::ids, TypeRef{g_PlatformIdListClass});
    entry.InstanceMethod<&BoardIdEntryCtor>(".ctor");
    g_BoardIdListClass = AuthListOf(entry.Get());

    // AuthCall finds these operations by name and parameter count, so a renamed one must be
    // changed in its callers' strings as well. The compiler does not notice a mismatch.
    auto contract = DeclareInterface(image, "", "ILeaderboardService");
    contract.AbstractMethod("Initialise", {}, TypeRef{voidClass});
    contract.AbstractMethod("SignIn", {}, TypeRef{voidClass});
    contract.AbstractMethod("SignOut", {}, TypeRef{voidClass});
    contract.AbstractMethod("ReportScore", {TypeRef{int32}}, TypeRef{voidClass});
    contract.AbstractMethod("ReportScore", {TypeRef{string}, TypeRef{int32}}, TypeRef{voidClass});
    contract.AbstractMethod("ShowLeaderboard", {}, TypeRef{voidClass});
    contract.AbstractMethod("ShowLeaderboardAgain", {}, TypeRef{voidClass});
    g_LeaderboardInterface = contract.Get();

    auto none = DeclareClass<NullLeaderboardService>(image, "", "NullLeaderboardService", nullptr, kClassPublic);
    // Each implementing class declares all seven operations as virtual methods with the same names
    // and parameters, so that AuthCall can resolve any of them on whichever service is in use.
    none.Implements(g_LeaderboardInterface);
    none.InstanceMethod<&NullServiceNothing>("Initialise", kMethodPublic | kMethodVirtual);
    none.InstanceMethod<&NullServiceNothing>("SignIn", kMethodPublic | kMethodVirtual);
    none.InstanceMethod<&NullServiceNothing>("SignOut", kMethodPublic | kMethodVirtual);
    none.InstanceMethod<&NullServiceReport>("ReportScore", kMethodPublic | kMethodVirtual);
    none.InstanceMethod<&NullServiceReportBoard>("ReportScore", kMethodPublic | kMethodVirtual);
    none.InstanceMethod<&NullServiceNothing>("ShowLeaderboard", kMethodPublic | kMethodVirtual);
    none.InstanceMethod<&NullServiceNothing>("ShowLeaderboardAgain", kMethodPublic | kMethodVirtual);
    none.InstanceMethod<&NullServiceIsSignedIn>("IsSignedIn");

    // Declared to the runtime so that a delegate can be bound to it: AuthBoolCallback looks up
    // OnReported on this class by name.
    auto report = DeclareClass<ScoreReportCallback>(image, "", "ScoreReportCallback", nullptr, 0);
    report.Field("score", &ScoreReportCallback::score);
    report.InstanceMethod<&GameCenterOnReported>("OnReported");

    auto gameCenter = DeclareClass<GameCenterLeaderboardService>(image, "", "GameCenterLeaderboardService", nullptr, kClassPublic);
    gameCenter.Implements(g_LeaderboardInterface);
    gameCenter.InstanceMethod<&GameCenterNothing>("Initialise", kMethodPublic | kMethodVirtual);
    gameCenter.InstanceMethod<&GameCenterSignIn>("SignIn", kMethodPublic | kMethodVirtual);
    gameCenter.InstanceMethod<&GameCenterNothing>("SignOut", kMethodPublic | kMethodVirtual);
    gameCenter.InstanceMethod<&GameCenterReport>("ReportScore", kMethodPublic | kMethodVirtual);
    gameCenter.InstanceMethod<&GameCenterReportToBoard>("ReportScore", kMethodPublic | kMethodVirtual);
    gameCenter.InstanceMethod<&GameCenterShow>("ShowLeaderboard", kMethodPublic | kMethodVirtual);
    gameCenter.InstanceMethod<&GameCenterShow>("ShowLeaderboardAgain", kMethodPublic | kMethodVirtual);
    gameCenter.InstanceMethod<&GameCenterLeaderboardService_IsSignedIn>("IsSignedIn");
    // Private is enough, as it is reached through the delegate made in GameCenterSignIn.
    gameCenter.InstanceMethod<&GameCenterLeaderboardService_OnSignedIn>("OnSignedIn", kMethodPrivate);

    auto social = DeclareClass<SocialNetworkLeaderboardService>(image, "", "SocialNetworkLeaderboardService", nullptr, kClassPublic);
    social.Implements(g_LeaderboardInterface);
    social.InstanceMethod<&SocialServiceInitialise>("Initialise", kMethodPublic | kMethodVirtual);
    social.InstanceMethod<&SocialServiceSignIn>("SignIn", kMethodPublic | kMethodVirtual);
    social.InstanceMethod<&SocialServiceSignOut>("SignOut", kMethodPublic | kMethodVirtual);
    social.InstanceMethod<&SocialServiceReport>("ReportScore", kMethodPublic | kMethodVirtual);
    social.InstanceMethod<&SocialServiceReportToBoard>("ReportScore", kMethodPublic | kMethodVirtual);
    social.InstanceMethod<&SocialServiceNothing>("ShowLeaderboard", kMethodPublic | kMethodVirtual);
    social.InstanceMethod<&SocialServiceNothing>("ShowLeaderboardAgain", kMethodPublic | kMethodVirtual);
    // This handler and the three after it are reached through delegates that look them up by name,
    // so they are not part of the interface.
    social.InstanceMethod<&SocialNetworkLeaderboardService_OnInitComplete>("OnInitComplete", kMethodPrivate);
    social.InstanceMethod<&SocialNetworkLeaderboardService_OnGameVisibility>("OnGameVisibility", kMethodPrivate);
    social.InstanceMethod<&SocialServiceOnSignInResult>("OnSignInResult", kMethodPrivate);
    // Declared with Method and not InstanceMethod, because g_AuthPostCallback is bound without a
    // target.
    social.Method<&SocialServiceOnPosted>("OnScorePosted", kMethodPrivate);

    auto facade = DeclareClass<AuthSocial>(image, "", "AuthSocial", ClassOf<ve::MonoBehaviour>());
    facade.Field("platformIndex", &AuthSocial::platformIndex);
    facade.FieldOf("boardIds", &AuthSocial::boardIds, TypeRef{g_BoardIdListClass});
    // Typed as the interface so that any of the three services fits. It is kept out of
    // serialization, and Awake creates the service at run time.
    facade.FieldOf("service", &AuthSocial::service, TypeRef{g_LeaderboardInterface}, kFieldPrivate | kFieldNotSerialized);
    facade.InstanceMethod<&AuthSocial_ctor>(".ctor");
    DeclareSingletonMembers(facade, false);
    facade.InstanceMethod<&AuthSocial_Awake>("Awake", kMethodPrivate);
    facade.InstanceMethod<&AuthSocial_Start>("Start", kMethodPrivate);
    facade.InstanceMethod<&AuthSocial_SignIn>("SignIn");
    facade.InstanceMethod<&AuthSocial_ReportScore>("ReportScore");
    facade.InstanceMethod<&AuthSocial_ReportScoreToBoard>("ReportScoreToBoard");
    facade.InstanceMethod<&AuthSocial_ShowLeaderboard>("ShowLeaderboard");
    facade.InstanceMethod<&AuthSocial_GetBoardId>("GetBoardId");
    // The C++ function returns a plain object, so the managed return type is stated here as the
    // enumerator that a coroutine method has.
    facade.InstanceMethod<&AuthSocial_DelayedSignIn>("DelayedSignIn", kMethodPrivate).Returns(enumerator);
}
