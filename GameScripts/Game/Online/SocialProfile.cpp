/*
 * Runs the login, sharing, invitation and profile requests as pairs of steps: one function sends
 * the request, and a method found by name on the same object takes the answer later. The outside
 * world is reached through tables of function pointers, tested for null before use, so a platform
 * that lacks a member turns the step into nothing or into a plain "no". SocialProfile holds the
 * user id and turns answers into saved data and one-time coins; ProfileScreen makes its own two
 * requests and fills its text and image from them. Both ask the platform for the login state each
 * time instead of keeping a copy. The declarations at the end publish the names by which the
 * callbacks are looked up, so they must run before the first request.
 */
#include "GameScripts/Game/Online/SocialProfile.h"

#include <string>
#include <vector>

#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Game/Core/GamePlatformServices.h"
#include "GameScripts/Game/Core/GameServices.h"
#include "GameScripts/Game/Core/LogTool.h"
#include "GameScripts/Game/Core/ScreenRequest.h"
#include "GameScripts/Game/Online/OnlineData.h"
#include "GameScripts/Game/Online/OnlineText.h"
#include "GameScripts/Game/Online/SocialNetwork.h"
#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/DebugApi.h"
#include "ManagedApi/CoreModule/InputApi.h"
#include "ManagedApi/CoreModule/SpriteApi.h"
#include "ManagedApi/CoreModule/TextureApi.h"
#include "ManagedApi/UI/Image.h"
#include "ManagedApi/UI/Text.h"
#include "ManagedApi/VeltoWebRequestModule/WWWApi.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedIterators.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    namespace ve = VeltoEngine;
    namespace ui = VeltoEngine::UI;

    const GamePlatformServices& ProfilePlatform() { return GetGamePlatformServices(); }

    // The lobby's refresh, when there is a lobby.
    void ProfileRefreshLobby()
    {
        // The instance getter is optional: without it the refresh is called unconditionally, and
        // with it only when the lobby object passes the engine's object test.
        const GameServices& services = GetGameServices();
        if (services.lobbyScreenOnSocialLogin == nullptr)
            return;
        if (services.getLobbyScreenInstanceObject != nullptr && !ve::Object_op_Implicit(services.getLobbyScreenInstanceObject()))
            return;
        services.lobbyScreenOnSocialLogin(true);
    }

    // The screen stack, or null when the getter is missing or its object fails the engine's object
    // test, so callers need only compare with nullptr.
    ve::MonoBehaviour* ProfileScreenStack()
    {
        const GameServices& services = GetGameServices();
        ve::MonoBehaviour* stack = services.getUIScreenStack != nullptr ? services.getUIScreenStack() : nullptr;
        return ve::Object_op_Implicit(stack) ? stack : nullptr;
    }

    // False also when there is no stack or no way to ask it; the caller then treats the screen as
    // not shown.
    bool ProfileScreenShown(const char* name)
    {
        ve::MonoBehaviour* stack = ProfileScreenStack();
        const auto isOpen = GetGameServices().uiScreenStackIsScreenOpen;
        return stack != nullptr && isOpen != nullptr && isOpen(stack, managed::StringNew(name));
    }

    // Without a stack or a goBack member the call has no effect, so buttons may use it
    // unconditionally.
    void ProfileGoBack()
    {
        ve::MonoBehaviour* stack = ProfileScreenStack();
        if (const auto goBack = GetGameServices().uiScreenStackGoBack; stack != nullptr && goBack != nullptr)
            goBack(stack);
    }

    // A tutorial runs: its director exists and has not finished.
    bool ProfileTutorialRuns()
    {
        const GameServices& services = GetGameServices();
        if (services.findTutorialDirector == nullptr || !ve::Object_op_Implicit(services.findTutorialDirector()))
            return false;
        // A director whose finished state cannot be asked counts as running, which keeps Escape
        // blocked in ProfileScreen_Update.
        return services.getTutorialDirectorFinished == nullptr || !services.getTutorialDirectorFinished();
    }

    // Sends a GET without form data; the answer goes to the named method of the target's class.
    // The name is a plain string matched at run time, so it must equal one given in
    // DeclareSocialProfileClasses; the compiler will not notice a difference.
    void ProfileRequest(managed::Object* target, const char* path, const char* method)
    {
        if (const auto request = ProfilePlatform().socialApiRequest; request != nullptr)
            request(managed::StringNew(path), SocialNetworkTexts::kGet, nullptr, SocialNetwork_Callback(target, nullptr, method));
    }

    // Binds a method without parameters: the 0 is the parameter count used in the lookup, so a
    // method of the same name that takes an argument is not what this finds.
    managed::Delegate* ProfileAction(managed::Object* target, const char* method)
    {
        return managed::DelegateNew(SocialActionClass(), target, managed::ClassGetMethodFromName(managed::ObjectGetClass(target), method, 0));
    }

    // Stands behind "OnGameVisibility". The start call in SocialProfile_Awake looks up a method of
    // that name with one argument, so the declaration needs a body even though nothing has to
    // happen.
    void ProfileVisibilityNothing(SocialProfile*, bool) {}

    // Goes through the object's own ToString because a JSON value may be a number or a Boolean as
    // well as a string. Null gives empty text, which callers treat like a missing value.
    std::string ProfileValueText(managed::Object* value) { return value != nullptr ? OnlineText::Utf8(managed::ObjectToString(value)) : ""; }

    // Erases the piece wherever it is found, in one pass from left to right. The search resumes at
    // the cut, so text joined by a cut is matched only from that position on: removing "ab" from
    // "aabb" cuts at 1, leaves "ab", searches on from 1 and stops with "ab" remaining.
    void ProfileRemoveAll(std::string& text, const std::string& piece)
    {
        // An empty piece is found at every position and erasing it removes nothing, so the loop
        // below would never end.
        if (piece.empty())
            return;
        for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at))
            text.erase(at, piece.size());
    }

    // Splits at commas and keeps empty pieces, so the count is the number of commas plus one. For
    // "12,34" the comma at 2 gives "12", start becomes 3, and the tail gives "34"; "a,,b" gives
    // "a", "" and "b", and empty text gives one empty piece.
    std::vector<std::string> ProfileSplit(const std::string& text)
    {
        std::vector<std::string> pieces;
        size_t start = 0;
        for (size_t comma = text.find(','); comma != std::string::npos; comma = text.find(',', start))
        {
            pieces.push_back(text.substr(start, comma - start));
            start = comma + 1;
        }
        pieces.push_back(text.substr(start));
        return pieces;
    }

    // Compares the text of the strings, not the object references, since equal ids can be separate
    // string objects. The loop is bounded by m_Size because a list's item array can be longer than
    // the part in use.
    bool ProfileListHas(managed::ListObject* list, const std::string& text)
    {
        for (int32_t i = 0; i < list->m_Size; ++i)
            if (OnlineText::Utf8(static_cast<managed::String*>(managed::ArrayGetRef(list->m_Items, size_t(i)))) == text)
                return true;
        return false;
    }

    // The coroutine behind ProfileScreen_DownloadPicture. It hands the download to whoever drives
    // the iterator, and the texture work runs only once the iterator is resumed.
    managed::Iterator ProfileDownload(ProfileScreen* self, managed::String* url)
    {
        ve::WWW* download = ve::WWW_New(url);
        co_yield download;
        auto* texture = static_cast<ve::Texture2D*>(managed::ObjectNew(managed::ClassOf<ve::Texture2D>()));
        ve::Texture2D_ctor(texture, ProfileTexts::kPictureSize, ProfileTexts::kPictureSize, ProfileTexts::kPictureFormat, false);
        ve::WWW_LoadImageIntoTexture(download, texture);
        // The size is read after the image has been loaded into the texture and not taken from
        // kPictureSize, so the sprite's rectangle covers the texture as it then is. The pivot 0.5,
        // 0.5 is its centre.
        const int32_t width = ve::Texture_get_width(texture);
        const int32_t height = ve::Texture_get_height(texture);
        ve::Sprite* sprite = ve::Sprite_Create(texture, ve::Rect{0.0f, 0.0f, float(width), float(height)}, ve::Vector2{0.5f, 0.5f}, 100.0f);
        LogTool_Log(ProfileTexts::kPicture + std::to_string(width) + " x " + std::to_string(height), 3, 12);
        ui::Image_set_sprite(self->pictureImage, sprite);
    }

    // Gives the singleton template's Awake a plain function with this class's receiver, which the
    // declaration of "Awake" can take as its argument.
    void ProfileScreenAwake(ProfileScreen* self) { SingletonBehaviour_Awake<ProfileScreen>(self); }
}

// The starting id stays until SocialProfile_OnLoginResult replaces it, so GetUserId has a string
// to answer before the first login.
void SocialProfile_ctor(SocialProfile* self) { self->userId = managed::StringNew(GameNames::kSocialInitialUserId); }

// Registers the singleton first, because the test after it compares against the registered
// instance. The SDK start that follows has two ways: one already initialised is activated at once,
// otherwise activation waits for SocialProfile_OnInitComplete.
void SocialProfile_Awake(SocialProfile* self)
{
    SingletonBehaviour_Awake<SocialProfile>(self);
    if (SocialProfile::GetInstance() != self)
        return;  // a second copy: its component goes, the SDK is started once
    LogTool_Log(ProfileTexts::kAwake, 1, 12);
    const GamePlatformServices& platform = ProfilePlatform();
    if (platform.socialIsInitialized != nullptr && platform.socialIsInitialized())
    {
        if (platform.socialActivateApp != nullptr)
            platform.socialActivateApp();
        LogTool_Log(ProfileTexts::kActivated, 1, 12);
        return;
    }
    // Both callbacks are looked up on the object's class by name and parameter count: none for the
    // completion, one for the visibility change. Renaming either declaration or changing its
    // parameters breaks the lookup.
    if (platform.socialInit != nullptr)
        platform.socialInit(ProfileAction(self, "OnInitComplete"),
                            managed::DelegateNew(SocialVisibilityCallbackClass(), self,
                                                 managed::ClassGetMethodFromName(managed::ObjectGetClass(self), "OnGameVisibility", 1)));
    LogTool_Log(ProfileTexts::kInitialising, 1, 12);
}

// The completion callback carries no result, so success is read from the SDK's state. Failure goes
// straight to the engine log and so does not depend on LogTool being switched on.
void SocialProfile_OnInitComplete(SocialProfile*)
{
    const GamePlatformServices& platform = ProfilePlatform();
    if (platform.socialIsInitialized != nullptr && platform.socialIsInitialized())
    {
        if (platform.socialActivateApp != nullptr)
            platform.socialActivateApp();
        LogTool_Log(ProfileTexts::kActivated, 1, 12);
        return;
    }
    ve::Debug_Log(managed::StringNew(ProfileTexts::kInitFailed));
}

// A platform without this member counts as logged out, which keeps the profile requests and the
// login rewards from running there.
bool SocialProfile_IsLoggedIn()
{
    const auto loggedIn = ProfilePlatform().socialIsLoggedIn;
    return loggedIn != nullptr && loggedIn();
}

bool SocialProfile_PresentAndLoggedIn() { return ve::Object_op_Implicit(SocialProfile::GetInstance()) && SocialProfile_IsLoggedIn(); }

// Answers the constructor's starting value until a login stores an id; SocialProfile_LogOut leaves
// the field as it is.
managed::String* SocialProfile_GetUserId(SocialProfile* self) { return self->userId; }

// Only asks for the login; the id, the reward and the screen change follow in
// SocialProfile_OnLoginResult. A player already logged in returns early, so that callback is not
// run again.
void SocialProfile_LogIn(SocialProfile* self)
{
    LogTool_LogPlain(ProfileTexts::kLogIn);
    if (SocialProfile_IsLoggedIn())
    {
        LogTool_LogPlain(ProfileTexts::kAlreadyLoggedIn);
        return;
    }
    const auto login = ProfilePlatform().socialLogInWithReadPermissions;
    if (login == nullptr)
        return;
    // List<string> does not exist as a ready class here: the generic List`1 is inflated with
    // String as its one type argument and then constructed. ListOf is a typed view for adding; the
    // underlying list object is what the login receives.
    managed::Class* string = managed::GetCoreClass("System", "String");
    auto* permissions = static_cast<managed::ListObject*>(
        managed::ObjectNewAndConstruct(managed::ClassInflate(managed::GetCoreClass("System.Collections.Generic", "List`1"), &string, 1), nullptr));
    managed::ListOf<managed::String*> list(permissions);
    for (const char* name : GameNames::kSocialReadPermissions)
        list.Add(managed::StringNew(name));
    login(permissions, SocialNetwork_Callback(self, nullptr, "OnLoginResult"));
}

// The result record is not read. The SDK's login state alone decides, so a cancelled and a failed
// login end the same way, with a log line and no change to the id or the save.
void SocialProfile_OnLoginResult(SocialProfile* self, SocialNetworkResult*)
{
    if (!SocialProfile_IsLoggedIn())
    {
        LogTool_Log(ProfileTexts::kLoginFailed, 4, 12);
        return;
    }
    const GamePlatformServices& platform = ProfilePlatform();
    managed::String* id = platform.socialAccessTokenUserId != nullptr ? platform.socialAccessTokenUserId() : nullptr;
    // A missing id becomes the empty string, so userId does not turn null after a login.
    self->userId = id != nullptr ? id : managed::StringEmpty();
    LogTool_Log(ProfileTexts::kUserId + OnlineText::Utf8(self->userId), 6, 12);
    // The answer comes through SocialProfile_OnProfileResult, which sets the save's id. That is
    // separate from the token's id stored in userId above.
    SocialProfile_RequestProfile(self);
    if (platform.socialAccessTokenPermissions != nullptr)
        if (managed::ListObject* granted = platform.socialAccessTokenPermissions(); granted != nullptr)
            for (int32_t i = 0; i < granted->m_Size; ++i)
                LogTool_LogPlain(ProfileTexts::kPermission +
                                 OnlineText::Utf8(static_cast<managed::String*>(managed::ArrayGetRef(granted->m_Items, size_t(i)))));
    if (!OnlineData_IsRewarded(OnlineReward::Login))
    {
        const int32_t amount = OnlineData_Grant(OnlineReward::Login);
        ProfileRefreshLobby();
        LogTool_Log(ProfileTexts::kLoginReward + std::to_string(amount), 6, 12);
    }
    // The profile screen opens only over the lobby; a login answered while the lobby is not open
    // leaves the player on the current screen.
    if (ProfileScreenShown(GameNames::kLobbyScreen))
        UIScreenStack_OpenScreen(managed::StringNew(GameNames::kProfileScreen));
}

// The path names what is wanted, and the answer must bring all four values that
// SocialProfile_OnProfileResult reads.
void SocialProfile_RequestProfile(SocialProfile* self) { ProfileRequest(self, GameNames::kSocialProfilePath, "OnProfileResult"); }

// Works in two passes: all four values are fetched first, then logged and the id saved. An
// incomplete answer therefore leaves no partial log and no changed save.
void SocialProfile_OnProfileResult(SocialProfile*, SocialNetworkResult* result)
{
    // A failed request has no dictionary and ends here. The class is compared as well, since the
    // lookups below expect exactly Dictionary<string, object>.
    managed::KeyedStoreObject* dictionary = result != nullptr ? result->resultDictionary : nullptr;
    if (dictionary == nullptr || managed::ObjectGetClass(dictionary) != SocialDictionaryClass())
        return;
    // The order matches kProfilePrefixes, and the fourth value is the one saved as the id. Its key
    // is the second entry of the read permissions table, so reordering that table changes which
    // value is read here as well as the order of the login request.
    const char* const keys[4] = {GameNames::kSocialNameKey, GameNames::kSocialFirstNameKey, GameNames::kSocialLastNameKey,
                                 GameNames::kSocialReadPermissions[1]};
    managed::Object* values[4] = {};
    for (int i = 0; i < 4; ++i)
        if (!SocialNetwork_TryGet(dictionary, keys[i], &values[i]))
            return;  // one key missing: the save stays as it is
    for (int i = 0; i < 4; ++i)
        LogTool_Log(ProfileTexts::kProfilePrefixes[i] + ProfileValueText(values[i]), 2, 12);
    OnlineData_SetSocialUserId(OnlineText::New(ProfileValueText(values[3])));
}

void SocialProfile_LogOut(SocialProfile*)
{
    if (!SocialProfile_IsLoggedIn())
    {
        LogTool_Log(ProfileTexts::kNotLoggedIn, 5, 12);
        return;
    }
    if (const auto logOut = ProfilePlatform().socialLogOut; logOut != nullptr)
        logOut();
}

// There is no login test before the request; SocialProfile_OnShareResult makes it when the answer
// arrives. The two texts are left empty and the argument before the callback is null, so only the
// link is supplied.
void SocialProfile_ShareLink(SocialProfile* self)
{
    if (const auto share = ProfilePlatform().socialShareLink; share != nullptr)
        share(managed::StringNew(GameNames::kSocialShareLink), managed::StringEmpty(), managed::StringEmpty(), nullptr,
              SocialNetwork_Callback(self, nullptr, "OnShareResult"));
}

void SocialProfile_OnShareResult(SocialProfile*, SocialNetworkResult* result)
{
    // Four conditions in one: a result exists, the player is logged in, nothing was cancelled and
    // there is no error text. The null test comes first because the later ones read the record.
    const bool answered = result != nullptr && SocialProfile_IsLoggedIn() && !result->cancelled && OnlineText::Empty(result->error);
    if (answered && OnlineText::Empty(result->postId))
    {
        LogTool_Log(ProfileTexts::kShared, 6, 12);
        if (!OnlineData_IsRewarded(OnlineReward::Share))
        {
            ProfileRefreshLobby();
            (void)OnlineData_Grant(OnlineReward::Share);
        }
        return;
    }
    if (answered)
    {
        LogTool_Log(ProfileTexts::kSharedWithPost + OnlineText::Utf8(result->postId), 5, 12);
        return;
    }
    LogTool_Log(ProfileTexts::kShareFailed + OnlineText::Utf8(result != nullptr ? result->error : nullptr), 4, 12);
}

void SocialProfile_Invite(SocialProfile* self)
{
    if (const auto invite = ProfilePlatform().socialAppRequest; invite != nullptr)
        invite(managed::StringNew(GameNames::kSocialInviteMessage), SocialNetwork_Callback(self, nullptr, "OnInviteResult"));
}

// Stops at a missing result, an error, or an answer without recipients. The cancelled flag is not
// consulted: what lets an answer through to the list and the reward is a recipients value whose
// text is not empty.
void SocialProfile_OnInviteResult(SocialProfile*, SocialNetworkResult* result)
{
    if (result == nullptr)
    {
        LogTool_Log(ProfileTexts::kInviteNoResult, 4, 12);
        return;
    }
    if (!OnlineText::Empty(result->error))
    {
        LogTool_Log(ProfileTexts::kInviteFailed + OnlineText::Utf8(result->error), 4, 12);
        return;
    }
    LogTool_Log(ProfileTexts::kInviteResult + OnlineText::Utf8(result->rawResult), 6, 12);
    managed::Object* recipients = nullptr;
    if (result->resultDictionary == nullptr || !SocialNetwork_TryGet(result->resultDictionary, GameNames::kSocialRecipientsKey, &recipients))
        return;
    // The value is used as text whatever its class, and is then reduced to a comma-separated list
    // of ids by the cleaning below.
    std::string text = ProfileValueText(recipients);
    if (text.empty())
        return;
    LogTool_Log(ProfileTexts::kRecipients + text, 6, 12);
    // Cleaning must come before the split, otherwise the unwanted pieces would become part of the
    // stored ids and the comparison with earlier ids would fail.
    for (const char* removed : GameNames::kSocialRecipientsRemoved)
        ProfileRemoveAll(text, removed);
    LogTool_LogPlain(ProfileTexts::kCleaned + text);
    const std::vector<std::string> pieces = ProfileSplit(text);
    LogTool_Log(ProfileTexts::kPieces + std::to_string(pieces.size()), 6, 12);
    // Adds only ids not yet in the list. The test reads the same list that Add extends, so repeats
    // within one answer are caught too: "12,34,12" logs a count of 3 but stores 12 and 34 once
    // each. Without a list nothing is recorded, and the reward step still follows.
    if (managed::ListObject* invited = OnlineData_InvitedIds(); invited != nullptr)
    {
        managed::ListOf<managed::String*> list(invited);
        for (const std::string& piece : pieces)
            if (!ProfileListHas(invited, piece))
                list.Add(OnlineText::New(piece));
    }
    if (!OnlineData_IsRewarded(OnlineReward::Invite))
    {
        ProfileRefreshLobby();
        (void)OnlineData_Grant(OnlineReward::Invite);
    }
}

// Requests the profile until a name answer has set profileLoaded; calls made before that answer
// arrives each send the requests again.
void ProfileScreen_EnsureLoaded(ProfileScreen* self)
{
    if (!self->profileLoaded)
        ProfileScreen_LoadProfile(self);
}

// Unlike ProfileScreen_EnsureLoaded, ignores profileLoaded and so fetches name and picture again.
void ProfileScreen_Refresh(ProfileScreen* self)
{
    if (ve::Object_op_Implicit(SocialProfile::GetInstance()) && SocialProfile_IsLoggedIn())
        ProfileScreen_LoadProfile(self);
}

// Makes its own test of the profile object and the login, so it can be called while logged out;
// nothing is sent then and profileLoaded stays as it was.
void ProfileScreen_LoadProfile(ProfileScreen* self)
{
    if (!ve::Object_op_Implicit(SocialProfile::GetInstance()) || !SocialProfile_IsLoggedIn())
        return;
    // Two independent requests: neither answer waits for the other, and the handlers must not rely
    // on an order between them.
    ProfileRequest(self, GameNames::kSocialNamePath, "OnNameResult");
    ProfileRequest(self, GameNames::kSocialPicturePath, "OnPictureResult");
}

// Any answer ends here with the flag set, and one without a name writes empty text. From then on
// EnsureLoaded sends nothing more, while Refresh still does.
void ProfileScreen_OnNameResult(ProfileScreen* self, SocialNetworkResult* result)
{
    managed::Object* name = nullptr;
    if (result != nullptr && result->resultDictionary != nullptr)
        (void)SocialNetwork_TryGet(result->resultDictionary, GameNames::kSocialNameKey, &name);
    const std::string text = ProfileValueText(name);
    LogTool_LogPlain(ProfileTexts::kName + text);
    ui::Text_set_text(self->nameText, OnlineText::New(text));
    self->profileLoaded = true;
}

// Walks two levels down: the result holds a data dictionary, and that holds the address text. Any
// missing or differently typed step returns and leaves the present picture in place.
void ProfileScreen_OnPictureResult(ProfileScreen* self, SocialNetworkResult* result)
{
    if (result == nullptr || !OnlineText::Empty(result->error) || result->cancelled || result->resultDictionary == nullptr)
        return;
    managed::Object* data = nullptr;
    // JSON decides the value's class at run time, so it is compared before the static_cast below,
    // which checks nothing itself. A list or a number under this key would otherwise be read as a
    // dictionary.
    if (!SocialNetwork_TryGet(result->resultDictionary, GameNames::kSocialPictureDataKey, &data) || data == nullptr ||
        managed::ObjectGetClass(data) != SocialDictionaryClass())
        return;
    managed::Object* url = nullptr;
    // The same rule for the address: only a real String may be cast and passed to the download.
    if (!SocialNetwork_TryGet(static_cast<managed::KeyedStoreObject*>(data), GameNames::kSocialPictureUrlKey, &url) || url == nullptr ||
        managed::ObjectGetClass(url) != managed::GetCoreClass("System", "String"))
        return;
    (void)ve::MonoBehaviour_StartCoroutine(self, ProfileScreen_DownloadPicture(self, static_cast<managed::String*>(url)));
}

// A plain function around the iterator, so the receiver check runs at the call itself and not in a
// later step of the coroutine.
managed::Object* ProfileScreen_DownloadPicture(ProfileScreen* self, managed::String* url)
{
    ve::RequireReceiver(self);
    return ProfileDownload(self, url).Get();
}

// Leaves the screen in every case, even when there is no profile object or nobody was logged in.
void ProfileScreen_OnLogOutButton(ProfileScreen*)
{
    if (SocialProfile* profile = SocialProfile::GetInstance(); ve::Object_op_Implicit(profile))
        SocialProfile_LogOut(profile);
    ProfileGoBack();
}

void ProfileScreen_OnShareButton(ProfileScreen*)
{
    if (SocialProfile* profile = SocialProfile::GetInstance(); ve::Object_op_Implicit(profile))
        SocialProfile_ShareLink(profile);
}

void ProfileScreen_OnInviteButton(ProfileScreen*)
{
    if (SocialProfile* profile = SocialProfile::GetInstance(); ve::Object_op_Implicit(profile))
        SocialProfile_Invite(profile);
}

// The button goes back even while a tutorial runs; only the Escape key is held back by it.
void ProfileScreen_OnBackButton(ProfileScreen*) { ProfileGoBack(); }

void ProfileScreen_Update(ProfileScreen*)
{
    // The key is tested first, so the tutorial director is looked up only in a frame where Escape
    // goes down, not in each one.
    if (ve::Input_GetKeyDown(ProfileTexts::kEscapeKey) && !ProfileTutorialRuns())
        ProfileGoBack();
}

// Publishes both classes to the managed runtime. The method names are a contract: the callbacks
// are found by these strings, so a name changed here must be changed where SocialNetwork_Callback,
// ProfileAction or ProfileRequest uses it.
void DeclareSocialProfileClasses(managed::Image* image)
{
    using namespace managed;
    Class* enumerator = ClassFromName(GetCoreImage(), "System.Collections", "IEnumerator");
    // Passed to Param for each answer handler, to give its parameter 0 the result record's class
    // explicitly.
    Class* result = ClassOf<SocialNetworkResult>();

    auto profile = DeclareClass<SocialProfile>(image, "", "SocialProfile", ClassOf<ve::MonoBehaviour>());
    profile.Field("userId", &SocialProfile::userId);
    profile.InstanceMethod<&SocialProfile_ctor>(".ctor");
    DeclareSingletonMembers(profile, false);
    profile.InstanceMethod<&SocialProfile_Awake>("Awake", kMethodPrivate);
    profile.InstanceMethod<&SocialProfile_LogIn>("LogIn");
    profile.InstanceMethod<&SocialProfile_LogOut>("LogOut");
    profile.InstanceMethod<&SocialProfile_ShareLink>("ShareLink");
    profile.InstanceMethod<&SocialProfile_Invite>("Invite");
    // Declared with Method and not InstanceMethod because the function takes no receiver; it is
    // called without a SocialProfile object.
    profile.Method<&SocialProfile_IsLoggedIn>("IsLoggedIn");
    profile.InstanceMethod<&SocialProfile_GetUserId>("GetUserId");
    profile.InstanceMethod<&SocialProfile_RequestProfile>("RequestProfile", kMethodPrivate);
    profile.InstanceMethod<&SocialProfile_OnInitComplete>("OnInitComplete", kMethodPrivate);
    // Bound to the empty function, so the lookup by name and one argument in SocialProfile_Awake
    // has something to find.
    profile.InstanceMethod<&ProfileVisibilityNothing>("OnGameVisibility", kMethodPrivate);
    profile.InstanceMethod<&SocialProfile_OnLoginResult>("OnLoginResult", kMethodPrivate).Param(0, result);
    profile.InstanceMethod<&SocialProfile_OnProfileResult>("OnProfileResult", kMethodPrivate).Param(0, result);
    profile.InstanceMethod<&SocialProfile_OnShareResult>("OnShareResult", kMethodPrivate).Param(0, result);
    profile.InstanceMethod<&SocialProfile_OnInviteResult>("OnInviteResult", kMethodPrivate).Param(0, result);

    auto screen = DeclareClass<ProfileScreen>(image, "", "ProfileScreen", ClassOf<ve::MonoBehaviour>());
    screen.Field("profileLoaded", &ProfileScreen::profileLoaded);
    // The component fields name their classes explicitly through FieldOf; pictureImage is declared
    // as ImageGraphic, the type its member has.
    screen.FieldOf("nameText", &ProfileScreen::nameText, TypeRef{ClassOf<ui::Text>()});
    screen.FieldOf("pictureImage", &ProfileScreen::pictureImage, TypeRef{ClassOf<ui::ImageGraphic>()});
    DeclareSingletonMembers(screen, false);
    screen.InstanceMethod<&ProfileScreenAwake>("Awake", kMethodPrivate);
    screen.InstanceMethod<&ProfileScreen_EnsureLoaded>("EnsureLoaded");
    screen.InstanceMethod<&ProfileScreen_Refresh>("Refresh");
    screen.InstanceMethod<&ProfileScreen_LoadProfile>("LoadProfile");
    screen.InstanceMethod<&ProfileScreen_OnLogOutButton>("OnLogOutButton");
    screen.InstanceMethod<&ProfileScreen_OnShareButton>("OnShareButton");
    screen.InstanceMethod<&ProfileScreen_OnInviteButton>("OnInviteButton");
    screen.InstanceMethod<&ProfileScreen_OnBackButton>("OnBackButton");
    screen.InstanceMethod<&ProfileScreen_Update>("Update", kMethodPrivate);
    screen.InstanceMethod<&ProfileScreen_OnNameResult>("OnNameResult", kMethodPrivate).Param(0, result);
    screen.InstanceMethod<&ProfileScreen_OnPictureResult>("OnPictureResult", kMethodPrivate).Param(0, result);
    // The function returns a plain managed::Object*, so the IEnumerator return type has to be
    // stated here.
    screen.InstanceMethod<&ProfileScreen_DownloadPicture>("DownloadPicture", kMethodPrivate).Returns(enumerator);
}
