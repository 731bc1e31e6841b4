/*
 * Carries managed social requests to a native Game Center bridge through named internal calls, and
 * turns the bridge's answers back into managed records and delegate calls. Most requests first
 * pass a sign-in check, then go down with their callback and return through a Trigger or
 * CallbackWrapper function. Friends, users and achievement descriptions arrive in steps: a Clear
 * call sizes a static array, Set calls fill it by index, and a Trigger call hands it over.
 * GcEnsureStatics creates those arrays and the leaderboard list, so it must run before they are
 * used. A small facade over the active platform closes the code.
 */
#include "ManagedApi/GameCenterModule/GameCenterPlatform.h"

#include "ManagedApi/GameCenterModule/SocialRecordsInternal.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine::SocialPlatforms::GameCenter
{
    using managed::CallInternal;
    using managed::InternalCallSlot;

    // Wraps a one-argument sign-in callback into the (success, error) form; passes only success.
    class GcAuthenticateAdapter : public managed::Object
    {
    public:
        // Takes a single bool. It may be null, because GameCenterPlatform_Authenticate stores its
        // argument as given and GcInvokeBool skips a null callback.
        managed::Delegate* m_Callback;
    };

    // Set when the image is declared.
    managed::Class* g_GcActionBoolText = nullptr;  // Action<bool, string>
    // Filled by DeclareGcAdapter. GameCenterPlatform_Authenticate builds its delegate from this
    // method and the class above, so both must be set before the first sign-in that goes through
    // that function.
    managed::Method* g_GcAdapterInvoke = nullptr;

    namespace
    {
        // The platform's static state (static data is a root of the collector).
        bool s_GcStaticsReady = false;
        // There is one slot for sign-in: starting another sign-in before the bridge has answered
        // replaces the stored callback, and the answer then goes to the newer one.
        managed::Delegate* s_AuthenticateCallback = nullptr;
        // Shared by the four achievement description functions below. Entries are null from the
        // moment the array is created until the bridge sets them, so readers must expect gaps.
        managed::Array* s_adCache = nullptr;  // SocialAchievementDescription[]
        managed::Array* s_friends = nullptr;  // SocialUserProfile[]
        managed::Array* s_users = nullptr;    // SocialUserProfile[]
        managed::Delegate* s_ResetAchievements = nullptr;
        // Not part of GcEnsureStatics: GcLocalUserCreated makes it on first need. Later refreshes
        // write into this same object, so a caller that holds it sees the new values.
        SocialLocalUser* m_LocalUser = nullptr;
        managed::ListObject* m_GcBoards = nullptr;  // List<GcLeaderboard>

        constexpr const char* kGcNullReference = "Object reference not set to an instance of an object.";

        // ---- The bridge's internal calls ----
#define VELTO_GC_CALL(name) "VeltoEngine.SocialPlatforms.GameCenter.GameCenterPlatform::" name
        // A slot carries just the name of the native function. Its C++ signature is given at each
        // CallInternal, so argument types and order there must match the native side; a mismatch
        // is not caught by the compiler. The macro joins literals: "LoadFriends" becomes
        // "VeltoEngine.SocialPlatforms.GameCenter.GameCenterPlatform::LoadFriends".
        InternalCallSlot s_GcAuthenticate{VELTO_GC_CALL("Authenticate")};
        InternalCallSlot s_GcGetAuthenticated{VELTO_GC_CALL("GetAuthenticated")};
        InternalCallSlot s_GcUserName{VELTO_GC_CALL("Internal_UserName")};
        InternalCallSlot s_GcUserID{VELTO_GC_CALL("Internal_UserID")};
        InternalCallSlot s_GcGetIsUnderage{VELTO_GC_CALL("GetIsUnderage")};
        InternalCallSlot s_GcGetUserImage{VELTO_GC_CALL("GetUserImage")};
        InternalCallSlot s_GcLoadFriends{VELTO_GC_CALL("LoadFriends")};
        InternalCallSlot s_GcLoadAchievementDescriptions{VELTO_GC_CALL("InternalLoadAchievementDescriptions")};
        InternalCallSlot s_GcLoadAchievements{VELTO_GC_CALL("InternalLoadAchievements")};
        InternalCallSlot s_GcReportProgress{VELTO_GC_CALL("InternalReportProgress")};
        InternalCallSlot s_GcReportScore{VELTO_GC_CALL("InternalReportScore")};
        InternalCallSlot s_GcLoadScores{VELTO_GC_CALL("InternalLoadScores")};
        InternalCallSlot s_GcShowAchievementsUI{VELTO_GC_CALL("Internal_ShowAchievementsUI")};
        InternalCallSlot s_GcShowLeaderboardUI{VELTO_GC_CALL("Internal_ShowLeaderboardUI")};
        InternalCallSlot s_GcLoadUsers{VELTO_GC_CALL("Internal_LoadUsers")};
        InternalCallSlot s_GcResetAllAchievements{VELTO_GC_CALL("ResetAllAchievements")};
        InternalCallSlot s_GcShowDefaultAchievementBanner{VELTO_GC_CALL("ShowDefaultAchievementBanner")};
        InternalCallSlot s_GcShowSpecificLeaderboardUI{VELTO_GC_CALL("ShowSpecificLeaderboardUI")};
#undef VELTO_GC_CALL
        // These three belong to a different class, so their names are written out in full instead
        // of going through the macro.
        InternalCallSlot s_GcBoardLoadScores{"VeltoEngine.SocialPlatforms.GameCenter.GcLeaderboard::GcLeaderboard_LoadScores"};
        InternalCallSlot s_GcBoardLoading{"VeltoEngine.SocialPlatforms.GameCenter.GcLeaderboard::GcLeaderboard_Loading"};
        InternalCallSlot s_GcBoardDispose{"VeltoEngine.SocialPlatforms.GameCenter.GcLeaderboard::GcLeaderboard_Dispose"};

        // The static initialisation, on first use: empty arrays and an empty leaderboard list.
        void GcEnsureStatics()
        {
            // Repeat calls end here, which makes it cheap for every entry point to call this
            // function. It also keeps arrays already filled by the bridge from being replaced with
            // empty ones.
            if (s_GcStaticsReady)
                return;
            s_adCache = managed::ArrayNew(managed::ClassOf<SocialAchievementDescription>(), 0);
            s_friends = managed::ArrayNew(managed::ClassOf<SocialUserProfile>(), 0);
            s_users = managed::ArrayNew(managed::ClassOf<SocialUserProfile>(), 0);
            managed::Class* element = managed::ClassOf<GcLeaderboard>();
            // List`1 is the open generic; inflating it with GcLeaderboard as its one type argument
            // gives the concrete list class. DeclareGameCenterStaticFields builds the field's type
            // the same way, and the two must agree.
            managed::Class* listClass = managed::ClassInflate(managed::GetCoreClass("System.Collections.Generic", "List`1"), &element, 1);
            managed::Object* exception = nullptr;
            m_GcBoards = static_cast<managed::ListObject*>(managed::ObjectNewAndConstruct(listClass, &exception));
            // A failing list constructor is raised from here, before the ready flag is set. The
            // next call therefore runs the whole initialisation again instead of working with a
            // half-built state.
            if (exception != nullptr)
                managed::RaiseException(exception);
            s_GcStaticsReady = true;
        }

        SocialLocalUser* GcLocalUserCreated()
        {
            GcEnsureStatics();
            // Creates the user without asking the bridge for anything. That lets
            // GameCenterPlatform_PopulateLocalUser use this function, while
            // GameCenterPlatform_GetLocalUser adds the refresh on top.
            if (m_LocalUser == nullptr)
                m_LocalUser = SocialLocalUser_New();
            return m_LocalUser;
        }

        void GcInvokeBool(managed::Object* callback, bool value)
        {
            if (callback == nullptr)
                return;
            // Value types are passed to the delegate by address, so the array holds a pointer to
            // the bool. The parameter is a local copy that stays alive for the length of the call.
            void* args[] = {&value};
            (void)managed::DelegateInvoke(static_cast<managed::Delegate*>(callback), args, nullptr);
        }
        void GcInvokeArray(managed::Object* callback, managed::Array* array)
        {
            if (callback == nullptr)
                return;
            // An array is a reference type, so its object pointer goes in directly, unlike the
            // bool in GcInvokeBool.
            void* args[] = {array};
            (void)managed::DelegateInvoke(static_cast<managed::Delegate*>(callback), args, nullptr);
        }
        void GcInvokeBoolText(managed::Object* callback, bool value, managed::String* text)
        {
            if (callback == nullptr)
                return;
            // Mixes both conventions: the address of the bool, then the string object itself. The
            // order must follow the delegate's (success, error) parameters.
            void* args[] = {&value, text};
            (void)managed::DelegateInvoke(static_cast<managed::Delegate*>(callback), args, nullptr);
        }

        template <class Record>
        managed::Array* GcEmptyArray()
        {
            return managed::ArrayNew(managed::ClassOf<Record>(), 0);
        }

        [[noreturn]] void GcRaiseInvalidCast(managed::Object* object, managed::Class* klass)
        {
            // Both names are text owned by the caller and have to be given back with FreeText. The
            // object must not be null, since its class is read here; GcAsSocialLeaderboard checks
            // that before calling.
            char* from = managed::ClassGetFullName(managed::ObjectGetClass(object));
            char* to = managed::ClassGetFullName(klass);
            // The string copies both names, so they can be freed before the raise. Freeing them
            // afterwards would not happen, because the raise does not return.
            const std::string message = std::string("Unable to cast object of type '") + from + "' to type '" + to + "'.";
            managed::FreeText(from);
            managed::FreeText(to);
            managed::RaiseByName("System", "InvalidCastException", message.c_str());
        }
        // (SocialLeaderboard) board: null stays null; another class raises InvalidCastException.
        SocialLeaderboard* GcAsSocialLeaderboard(managed::Object* board)
        {
            // The static_cast below does no checking of its own, so this test is what keeps an
            // object of another class from being read as a SocialLeaderboard.
            if (board != nullptr && !managed::ObjectIsInstanceOf(board, managed::ClassOf<SocialLeaderboard>()))
                GcRaiseInvalidCast(board, managed::ClassOf<SocialLeaderboard>());
            return static_cast<SocialLeaderboard*>(board);
        }

        // The adapter's Invoke: success goes to the wrapped callback, which may be null.
        void GcAdapterInvoke(GcAuthenticateAdapter* self, bool success, managed::String*) { GcInvokeBool(self->m_Callback, success); }
    }

    // ---- Operations ----
    SocialLocalUser* GameCenterPlatform_GetLocalUser()
    {
        SocialLocalUser* user = GcLocalUserCreated();
        // Covers the case where the bridge is already signed in but the user record still has its
        // placeholder ID, for instance when no sign-in callback has filled it. Once a real ID is
        // stored, the second test fails and the record is returned without another refresh.
        if (CallInternal<bool()>(s_GcGetAuthenticated) && managed::StringEquals(user->m_ID, kPlaceholderUserId))
            GameCenterPlatform_PopulateLocalUser();
        return user;
    }

    bool GameCenterPlatform_RequireAuthentication()
    {
        // The decision rests on the flag stored in the user record, which
        // GameCenterPlatform_PopulateLocalUser writes, not on a direct answer from the bridge.
        // Going through GetLocalUser also guarantees that the statics exist, and callers such as
        // GameCenterPlatform_LoadScoresForLeaderboard rely on that.
        if (GameCenterPlatform_GetLocalUser()->m_Authenticated)
            return true;
        SocialLog(kNotSignedInMessage);
        return false;
    }

    void GameCenterPlatform_AuthenticateWithError(managed::Object*, managed::Object* callback)
    {
        GcEnsureStatics();
        // Stored before the internal call, so that the callback is already in place if the bridge
        // answers during the call. The bridge call takes no callback argument, which is why a
        // static has to hold it.
        s_AuthenticateCallback = static_cast<managed::Delegate*>(callback);
        CallInternal<void()>(s_GcAuthenticate);
    }

    void GameCenterPlatform_Authenticate(managed::Object* user, managed::Object* callback)
    {
        // The adapter becomes the target of a two-argument delegate. When sign-in ends with (true,
        // error), that delegate runs GcAdapterInvoke, which drops the text and passes true to the
        // wrapped callback. Both sign-in forms thus share a single path to the bridge.
        auto* adapter = static_cast<GcAuthenticateAdapter*>(managed::ObjectNew(managed::ClassOf<GcAuthenticateAdapter>()));
        adapter->m_Callback = static_cast<managed::Delegate*>(callback);
        GameCenterPlatform_AuthenticateWithError(user, managed::DelegateNew(g_GcActionBoolText, adapter, g_GcAdapterInvoke));
    }

    void GameCenterPlatform_LoadFriends(managed::Object*, managed::Object* callback)
    {
        if (!GameCenterPlatform_RequireAuthentication())
        {
            // A caller that is not signed in still gets its answer, here and in the other requests
            // with a callback: false or an empty array, delivered before this function returns.
            // Code in a callback must therefore cope with being run inside the request itself.
            GcInvokeBool(callback, false);
            return;
        }
        CallInternal<void(managed::Object*)>(s_GcLoadFriends, callback);
    }

    void GameCenterPlatform_LoadUsers(managed::Array* userIds, managed::Object* callback)
    {
        if (!GameCenterPlatform_RequireAuthentication())
        {
            // A fresh empty array rather than s_users, so the refusal does not expose users left
            // from an earlier load and the callback does not receive null.
            GcInvokeArray(callback, GcEmptyArray<SocialUserProfile>());
            return;
        }
        CallInternal<void(managed::Array*, managed::Object*)>(s_GcLoadUsers, userIds, callback);
    }

    void GameCenterPlatform_ReportProgress(managed::String* id, double progress, managed::Object* callback)
    {
        if (!GameCenterPlatform_RequireAuthentication())
        {
            GcInvokeBool(callback, false);
            return;
        }
        CallInternal<void(managed::String*, double, managed::Object*)>(s_GcReportProgress, id, progress, callback);
    }

    void GameCenterPlatform_LoadAchievementDescriptions(managed::Object* callback)
    {
        if (!GameCenterPlatform_RequireAuthentication())
        {
            GcInvokeArray(callback, GcEmptyArray<SocialAchievementDescription>());
            return;
        }
        CallInternal<void(managed::Object*)>(s_GcLoadAchievementDescriptions, callback);
    }

    void GameCenterPlatform_LoadAchievements(managed::Object* callback)
    {
        if (!GameCenterPlatform_RequireAuthentication())
        {
            GcInvokeArray(callback, GcEmptyArray<SocialAchievement>());
            return;
        }
        CallInternal<void(managed::Object*)>(s_GcLoadAchievements, callback);
    }

    void GameCenterPlatform_ReportScore(int64_t score, managed::String* board, managed::Object* callback)
    {
        if (!GameCenterPlatform_RequireAuthentication())
        {
            GcInvokeBool(callback, false);
            return;
        }
        CallInternal<void(int64_t, managed::String*, managed::Object*)>(s_GcReportScore, score, board, callback);
    }

    void GameCenterPlatform_LoadScores(managed::String* board, managed::Object* callback)
    {
        if (!GameCenterPlatform_RequireAuthentication())
        {
            GcInvokeArray(callback, GcEmptyArray<SocialScore>());
            return;
        }
        CallInternal<void(managed::String*, managed::Object*)>(s_GcLoadScores, board, callback);
    }

    void GameCenterPlatform_LoadScoresForLeaderboard(managed::Object* board, managed::Object* callback)
    {
        if (!GameCenterPlatform_RequireAuthentication())
        {
            GcInvokeBool(callback, false);
            return;
        }
        // Type and null are checked after the sign-in test. A bad board therefore raises when the
        // user is signed in, while without sign-in the callback just receives false.
        SocialLeaderboard* leaderboard = GcAsSocialLeaderboard(board);
        if (leaderboard == nullptr)
            managed::RaiseNullReference(kGcNullReference);
        // ObjectNew yields the object and GcLeaderboard_ctor ties it to the caller's leaderboard.
        // The tie must exist before the load starts, because results are written through it into
        // that leaderboard.
        auto* wrapper = static_cast<GcLeaderboard*>(managed::ObjectNew(managed::ClassOf<GcLeaderboard>()));
        GcLeaderboard_ctor(wrapper, leaderboard);
        // ListAddRaw takes the address of the element, hence the pointer to the local variable.
        // Membership keeps the wrapper reachable, so its finalizer does not release the native
        // handle while the list holds it, and it lets GameCenterPlatform_IsLeaderboardLoading find
        // it.
        managed::ListAddRaw(m_GcBoards, &wrapper);
        managed::Array* filter = SocialLeaderboard_GetUserFilter(leaderboard);
        // An empty filter is sent as null, so a missing filter and one with zero user IDs look the
        // same to the bridge. A filter with two IDs goes through unchanged.
        if (managed::ArrayGetLengthOrZero(filter) == 0)
            filter = nullptr;
        GcLeaderboard_StartLoadScores(wrapper, leaderboard->m_Id, leaderboard->m_Range, filter, leaderboard->m_UserScope, leaderboard->m_TimeScope,
                                      callback);
    }

    bool GameCenterPlatform_IsLeaderboardLoading(managed::Object* board)
    {
        if (!GameCenterPlatform_RequireAuthentication())
            return false;
        // The list exists at this point because the sign-in check above has already gone through
        // GcEnsureStatics.
        managed::ListOf<GcLeaderboard*> boards(m_GcBoards);
        for (int32_t i = 0; i < boards.Count(); ++i)
        {
            GcLeaderboard* wrapper = boards[i];
            // Boards are matched by object identity, not by ID: two leaderboards with equal IDs
            // are different here. A null board finds no match among wrappers added by
            // GameCenterPlatform_LoadScoresForLeaderboard, which rejects null, so the result is
            // false.
            if (GcLeaderboard_Wraps(wrapper, GcAsSocialLeaderboard(board)))
                return GcLeaderboard_IsLoading(wrapper);
        }
        return false;
    }

    void GameCenterPlatform_ShowAchievementsUI()
    {
        if (GameCenterPlatform_RequireAuthentication())
            CallInternal<void()>(s_GcShowAchievementsUI);
    }

    void GameCenterPlatform_ShowLeaderboardUI()
    {
        if (GameCenterPlatform_RequireAuthentication())
            CallInternal<void()>(s_GcShowLeaderboardUI);
    }

    // Creating a record needs no sign-in and makes no bridge call.
    SocialAchievement* GameCenterPlatform_NewAchievement() { return SocialAchievement_New(); }
    SocialLeaderboard* GameCenterPlatform_NewLeaderboard() { return SocialLeaderboard_New(); }

    void GameCenterPlatform_ResetAllAchievements(managed::Object* callback)
    {
        GcEnsureStatics();
        // As with sign-in, the internal call has no callback parameter, so the delegate waits in a
        // static until GameCenterPlatform_TriggerResetAchievementCallback reads it. There is no
        // sign-in test on this path.
        s_ResetAchievements = static_cast<managed::Delegate*>(callback);
        CallInternal<void()>(s_GcResetAllAchievements);
    }

    void GameCenterPlatform_ShowDefaultAchievementBanner(bool value) { CallInternal<void(bool)>(s_GcShowDefaultAchievementBanner, value); }

    void GameCenterPlatform_ShowSpecificLeaderboardUI(managed::String* board, LeaderboardTimeScope timeScope)
    {
        // The enum crosses as a 32-bit integer, matching the signature spelled out in the call.
        // Its numeric values are therefore part of the contract with the native side.
        CallInternal<void(managed::String*, int32_t)>(s_GcShowSpecificLeaderboardUI, board, int32_t(timeScope));
    }

    // ---- The bridge's callbacks ----
    void GameCenterPlatform_AuthenticateCallbackWrapper(int32_t result, managed::String* error)
    {
        // Runs before the callback, so code in the callback that reads the local user finds the
        // new sign-in state, name and ID. It also runs when sign-in failed, which brings the
        // stored flag in line with the bridge.
        GameCenterPlatform_PopulateLocalUser();
        if (managed::Delegate* callback = s_AuthenticateCallback)
        {
            // Cleared first: a sign-in the callback starts keeps its own callback.
            s_AuthenticateCallback = nullptr;
            // Only a result of 1 counts as success: 1 gives true, while 0, 2 or -1 give false. The
            // error text is passed on in either case.
            GcInvokeBoolText(callback, result == 1, error);
        }
    }

    void GameCenterPlatform_PopulateLocalUser()
    {
        // Uses GcLocalUserCreated and not GameCenterPlatform_GetLocalUser, because the latter
        // calls this function while the ID is still the placeholder and the two would then call
        // each other.
        SocialLocalUser* user = GcLocalUserCreated();
        SocialLocalUser_SetAuthenticated(user, CallInternal<bool()>(s_GcGetAuthenticated));
        SocialUserProfile_SetUserName(user, CallInternal<managed::String*()>(s_GcUserName));
        SocialUserProfile_SetUserID(user, CallInternal<managed::String*()>(s_GcUserID));
        SocialLocalUser_SetUnderage(user, CallInternal<bool()>(s_GcGetIsUnderage));
        SocialUserProfile_SetImage(user, CallInternal<Texture2D*()>(s_GcGetUserImage));
    }

    void GameCenterPlatform_ClearAchievementDescriptions(int32_t count)
    {
        GcEnsureStatics();
        // A negative count is treated as zero, since the conversion to size_t below would turn -1
        // into a huge length.
        if (count < 0)
            count = 0;
        // An array of the right length is kept together with its entries. With a cache of 3, a
        // count of 3 changes nothing and the Set calls overwrite in place; a count of 5 brings a
        // new array with five null entries.
        if (s_adCache == nullptr || managed::ArrayGetLength(s_adCache) != size_t(count))
            s_adCache = managed::ArrayNew(managed::ClassOf<SocialAchievementDescription>(), size_t(count));
    }

    void GameCenterPlatform_SetAchievementDescription(GcAchievementDescriptionData data, int32_t index)
    {
        GcEnsureStatics();
        // The sign is tested first because a negative index cast to size_t would become a large
        // positive number. With a length of 3, indices 0 to 2 pass and 3 raises. Here a bad index
        // raises, while the image function below logs it and returns.
        if (index < 0 || size_t(index) >= managed::ArrayGetLengthOrZero(s_adCache))
            managed::RaiseByName("System", "IndexOutOfRangeException", "Index was outside the bounds of the array.");
        managed::ArraySetRef(s_adCache, size_t(index), GcAchievementDescriptionData_MakeAchievementDescription(&data));
    }

    void GameCenterPlatform_SetAchievementDescriptionImage(Texture2D* texture, int32_t index)
    {
        GcEnsureStatics();
        // The length is read once, so the value tested is also the one shown in the log message. A
        // null cache counts as length 0, which makes every index out of range.
        const size_t length = managed::ArrayGetLengthOrZero(s_adCache);
        if (index < 0 || size_t(index) >= length)
        {
            SocialLog(SocialFormatIndexMessage(kDescriptionIndexOutOfRangeFormat, index, int64_t(length)));
            return;
        }
        // An entry the bridge has not filled yet has no record to take the image.
        if (auto* description = static_cast<SocialAchievementDescription*>(managed::ArrayGetRef(s_adCache, size_t(index))))
            SocialAchievementDescription_SetImage(description, texture);
    }

    void GameCenterPlatform_TriggerAchievementDescriptionCallback(managed::Object* callback)
    {
        GcEnsureStatics();
        if (callback == nullptr || s_adCache == nullptr)
            return;
        // An empty result is logged but still delivered, so the caller learns that the load has
        // ended. What it receives is the cache itself, not a copy.
        if (managed::ArrayGetLength(s_adCache) == 0)
            SocialLog(kNoAchievementDescriptionsMessage);
        GcInvokeArray(callback, s_adCache);
    }

    void GameCenterPlatform_ResizeProfileArray(managed::Array*& array, int32_t count)
    {
        if (count < 0)
            count = 0;
        // The array is taken by reference, so the assignment replaces the static that the caller
        // passed in, s_friends or s_users. Anyone who obtained the previous array keeps that one,
        // and it no longer receives updates.
        if (array == nullptr || managed::ArrayGetLength(array) != size_t(count))
            array = managed::ArrayNew(managed::ClassOf<SocialUserProfile>(), size_t(count));
    }

    void GameCenterPlatform_SafeSetUserImage(managed::Array*& array, Texture2D* texture, int32_t index)
    {
        const size_t length = managed::ArrayGetLengthOrZero(array);
        // The sign test has to come before the cast, as for achievement descriptions. A null array
        // has length 0, so no index lies inside it.
        const bool inside = index >= 0 && size_t(index) < length;
        if (!inside)
        {
            SocialLog(SocialFormatIndexMessage(kInvalidTextureIndexFormat, index, int64_t(length)));
            texture = Texture2D_New(76, 76);
        }
        if (!inside)
            SocialLog(SocialFormatIndexMessage(kUserImageIndexOutOfRangeFormat, index, int64_t(length)));
        else if (auto* profile = static_cast<SocialUserProfile*>(managed::ArrayGetRef(array, size_t(index))))
            SocialUserProfile_SetImage(profile, texture);  // an entry not filled yet has no profile to take it
    }

    void GameCenterPlatform_ClearFriends(int32_t count)
    {
        GcEnsureStatics();
        // Must come before the Set calls of the same load: the array has to be long enough for the
        // indices that follow.
        GameCenterPlatform_ResizeProfileArray(s_friends, count);
    }
    void GameCenterPlatform_SetFriends(GcUserProfileData data, int32_t index)
    {
        GcEnsureStatics();
        GcUserProfileData_PutIntoArray(&data, s_friends, index);
    }
    void GameCenterPlatform_SetFriendImage(Texture2D* texture, int32_t index)
    {
        GcEnsureStatics();
        GameCenterPlatform_SafeSetUserImage(s_friends, texture, index);
    }
    void GameCenterPlatform_TriggerFriendsCallbackWrapper(managed::Object* callback, int32_t result)
    {
        // The friends are attached to the local user before the callback runs, so the callback can
        // read them from there; it receives just a bool. They are attached whatever the result is,
        // and a result of 1 is reported as success.
        SocialLocalUser* user = GcLocalUserCreated();
        if (s_friends != nullptr)
            SocialLocalUser_SetFriends(user, s_friends);
        GcInvokeBool(callback, result == 1);
    }

    void GameCenterPlatform_ClearUsers(int32_t count)
    {
        GcEnsureStatics();
        GameCenterPlatform_ResizeProfileArray(s_users, count);
    }
    void GameCenterPlatform_SetUser(GcUserProfileData data, int32_t index)
    {
        GcEnsureStatics();
        GcUserProfileData_PutIntoArray(&data, s_users, index);
    }
    void GameCenterPlatform_SetUserImage(Texture2D* texture, int32_t index)
    {
        GcEnsureStatics();
        GameCenterPlatform_SafeSetUserImage(s_users, texture, index);
    }
    void GameCenterPlatform_TriggerUsersCallbackWrapper(managed::Object* callback)
    {
        GcEnsureStatics();
        // The users have no place on the local user, so the array itself is the callback's
        // argument. It is the shared static, which later Set calls can still write to.
        GcInvokeArray(callback, s_users);
    }

    void GameCenterPlatform_AchievementCallbackWrapper(managed::Object* callback, managed::Array* result)
    {
        // Without a receiver the conversion would serve no purpose, so neither records nor log
        // message are produced.
        if (callback == nullptr)
            return;
        const size_t count = managed::ArrayGetLengthOrZero(result);
        if (count == 0)
            SocialLog(kNoAchievementsMessage);
        managed::Array* achievements = managed::ArrayNew(managed::ClassOf<SocialAchievement>(), count);
        for (size_t i = 0; i < count; ++i)
        {
            // The incoming array stores GcAchievementData structs inline, so an element is reached
            // by its address and size. The new array holds references and is filled through
            // ArraySetRef. The size must match the managed struct's layout, or entries after the
            // first would be read from wrong offsets.
            auto* data = static_cast<GcAchievementData*>(managed::ArrayElementAddress(result, sizeof(GcAchievementData), i));
            managed::ArraySetRef(achievements, i, GcAchievementData_MakeAchievement(data));
        }
        // A null or empty result reaches the callback as an empty array, after the log message.
        GcInvokeArray(callback, achievements);
    }

    // In these three the bridge hands the callback back as an argument, so no static slot is
    // needed and several requests can be open at once, each with its own callback.
    void GameCenterPlatform_ProgressCallbackWrapper(managed::Object* callback, bool success) { GcInvokeBool(callback, success); }
    void GameCenterPlatform_ScoreCallbackWrapper(managed::Object* callback, bool success) { GcInvokeBool(callback, success); }
    void GameCenterPlatform_LeaderboardCallbackWrapper(managed::Object* callback, bool success) { GcInvokeBool(callback, success); }

    namespace
    {
        managed::Array* GcScoresFrom(managed::Array* result)
        {
            // A null result counts as zero elements and gives an empty array, so callers can pass
            // on the return value without a null test. Both the score loader callback and
            // GcLeaderboard_SetScores depend on this.
            const size_t count = managed::ArrayGetLengthOrZero(result);
            managed::Array* scores = managed::ArrayNew(managed::ClassOf<SocialScore>(), count);
            for (size_t i = 0; i < count; ++i)
            {
                auto* data = static_cast<GcScoreData*>(managed::ArrayElementAddress(result, sizeof(GcScoreData), i));
                managed::ArraySetRef(scores, i, GcScoreData_MakeScore(data));
            }
            return scores;
        }
    }

    void GameCenterPlatform_ScoreLoaderCallbackWrapper(managed::Object* callback, managed::Array* result)
    {
        managed::Array* scores = GcScoresFrom(result);
        GcInvokeArray(callback, scores);
    }

    // Does nothing if no callback was stored. The slot keeps its value after the call, until
    // another reset request or GameCenterPlatform_ResetStaticState changes it.
    void GameCenterPlatform_TriggerResetAchievementCallback(bool result) { GcInvokeBool(s_ResetAchievements, result); }

    managed::Array* GameCenterPlatform_GetAchievementDescriptionCache()
    {
        GcEnsureStatics();
        return s_adCache;
    }
    managed::Array* GameCenterPlatform_GetFriends()
    {
        GcEnsureStatics();
        return s_friends;
    }
    managed::Array* GameCenterPlatform_GetUsers()
    {
        GcEnsureStatics();
        return s_users;
    }
    managed::ListObject* GameCenterPlatform_GetLeaderboardList()
    {
        GcEnsureStatics();
        return m_GcBoards;
    }
    void GameCenterPlatform_ResetStaticState()
    {
        // Clearing the flag along with the pointers is what makes the next GcEnsureStatics build
        // new arrays and a new list. If it stayed true, the null pointers below would remain in
        // use.
        s_GcStaticsReady = false;
        s_AuthenticateCallback = nullptr;
        s_adCache = nullptr;
        s_friends = nullptr;
        s_users = nullptr;
        s_ResetAchievements = nullptr;
        m_LocalUser = nullptr;
        m_GcBoards = nullptr;
    }

    // ---- GcLeaderboard ----
    void GcLeaderboard_ctor(GcLeaderboard* self, SocialLeaderboard* board) { self->m_GenericLeaderboard = board; }
    // Compares pointers, so it answers whether this very object is wrapped.
    bool GcLeaderboard_Wraps(GcLeaderboard* self, SocialLeaderboard* board) { return self->m_GenericLeaderboard == board; }

    void GcLeaderboard_SetScores(GcLeaderboard* self, managed::Array* scoreDatas)
    {
        // The data structs become SocialScore records first and are then stored in the caller's
        // own leaderboard object. A wrapper that is not tied to a leaderboard ignores the call, as
        // do the other setters here.
        if (self->m_GenericLeaderboard != nullptr)
            SocialLeaderboard_SetScores(self->m_GenericLeaderboard, GcScoresFrom(scoreDatas));
    }
    void GcLeaderboard_SetLocalScore(GcLeaderboard* self, GcScoreData scoreData)
    {
        if (self->m_GenericLeaderboard != nullptr)
            SocialLeaderboard_SetLocalUserScore(self->m_GenericLeaderboard, GcScoreData_MakeScore(&scoreData));
    }
    void GcLeaderboard_SetMaxRange(GcLeaderboard* self, uint32_t maxRange)
    {
        if (self->m_GenericLeaderboard != nullptr)
            SocialLeaderboard_SetMaxRange(self->m_GenericLeaderboard, maxRange);
    }
    void GcLeaderboard_SetTitle(GcLeaderboard* self, managed::String* title)
    {
        if (self->m_GenericLeaderboard != nullptr)
            SocialLeaderboard_SetTitle(self->m_GenericLeaderboard, title);
    }

    void GcLeaderboard_StartLoadScores(GcLeaderboard* self, managed::String* id, ScoreRange range, managed::Array* userIDs,
                                       LeaderboardUserScope userScope, LeaderboardTimeScope timeScope, managed::Object* callback)
    {
        using LoadScores = intptr_t(GcLeaderboard*, managed::String*, int32_t, int32_t, managed::Array*, int32_t, int32_t, managed::Object*);
        // The returned handle is the key for the later loading query and for the release. The
        // range is split in two: from 1 with count 10 is sent as the integers 1 and 10, meaning a
        // start and a length, not a start and an end. The scopes go as 32-bit integers.
        self->m_InternalLeaderboard = CallInternal<LoadScores>(s_GcBoardLoadScores, self, id, range.from, range.count, userIDs, int32_t(userScope),
                                                               int32_t(timeScope), callback);
    }

    bool GcLeaderboard_IsLoading(GcLeaderboard* self) { return CallInternal<bool(intptr_t)>(s_GcBoardLoading, self->m_InternalLeaderboard); }

    void GcLeaderboard_DisposeNative(GcLeaderboard* self)
    {
        CallInternal<void(intptr_t)>(s_GcBoardDispose, self->m_InternalLeaderboard);
        // Zero marks the handle as released. GcLeaderboardFinalize skips a zero handle, so an
        // explicit dispose is not followed by a second release when the object is collected.
        self->m_InternalLeaderboard = 0;
    }

    // The finalizer runs on the collector's thread: the release goes to the main thread.
    void GcLeaderboardFinalize(GcLeaderboard* self)
    {
        // The handle is copied out because the release runs later on another thread and must not
        // depend on an object that is being collected. The call is queued with the plain number,
        // not with the wrapper.
        const intptr_t handle = self->m_InternalLeaderboard;
        self->m_InternalLeaderboard = 0;
        if (handle != 0)
            managed::CallInternalOnMainThread(s_GcBoardDispose, handle);
    }

    // The static fields, as the image declares them.
    void DeclareGameCenterStaticFields(managed::ClassBuilder<GameCenterPlatform>& platform, managed::Class* authenticateCallback,
                                       managed::Class* resetCallback)
    {
        using namespace managed;
        // The address of each C++ variable is registered, so managed code and this code work on
        // the same storage. Names and types must match the variables: a wrong type would let
        // managed code read an object as something it is not.
        platform.StaticFieldOf("s_AuthenticateCallback", &s_AuthenticateCallback, TypeRef{authenticateCallback}, kFieldPrivate | kFieldStatic);
        platform.StaticFieldOf("s_adCache", &s_adCache, ArrayOf(ClassOf<SocialAchievementDescription>()), kFieldPrivate | kFieldStatic);
        platform.StaticFieldOf("s_friends", &s_friends, ArrayOf(ClassOf<SocialUserProfile>()), kFieldPrivate | kFieldStatic);
        platform.StaticFieldOf("s_users", &s_users, ArrayOf(ClassOf<SocialUserProfile>()), kFieldPrivate | kFieldStatic);
        platform.StaticFieldOf("s_ResetAchievements", &s_ResetAchievements, TypeRef{resetCallback}, kFieldPrivate | kFieldStatic);
        platform.StaticFieldOf("m_LocalUser", &m_LocalUser, TypeRef{ClassOf<SocialLocalUser>()}, kFieldPrivate | kFieldStatic);
        Class* element = ClassOf<GcLeaderboard>();
        Class* list = ClassInflate(GetCoreClass("System.Collections.Generic", "List`1"), &element, 1);
        platform.StaticFieldOf("m_GcBoards", &m_GcBoards, TypeRef{list}, kFieldPrivate | kFieldStatic);
    }

    void DeclareGcAdapter(managed::Image* image, managed::Class* platform, managed::Class* callbackClass)
    {
        using namespace managed;
        // Declared as a class nested in the platform, with an empty namespace of its own. The
        // field registration ties the managed m_Callback to the C++ member of the same name.
        auto adapter = DeclareClass<GcAuthenticateAdapter>(image, "", "AuthenticateAdapter", nullptr, kClassSealed, platform);
        adapter.FieldOf("m_Callback", &GcAuthenticateAdapter::m_Callback, TypeRef{callbackClass}, kFieldPublic);
        g_GcAdapterInvoke = adapter.InstanceMethod<&GcAdapterInvoke>("Invoke").Get();
    }
}

namespace VeltoEngine::SocialPlatforms
{
    namespace
    {
        managed::Object* s_ActiveSocialPlatform = nullptr;
    }

    managed::Object* ActiveSocialPlatform_get_Current()
    {
        // The platform object is created on first request and then reused. It is made on demand,
        // so a caller that has set nothing up still gets a platform.
        if (s_ActiveSocialPlatform == nullptr)
            s_ActiveSocialPlatform = managed::ObjectNew(managed::ClassOf<GameCenter::GameCenterPlatform>());
        return s_ActiveSocialPlatform;
    }

    void DeclareActivePlatformField(managed::ClassBuilder<void>& active, managed::Class* service)
    {
        // Exposes the same variable to managed code. Declared with the service type passed in, so
        // the field is not bound to the Game Center class.
        active.StaticFieldOf("_active", &s_ActiveSocialPlatform, managed::TypeRef{service}, managed::kFieldPrivate | managed::kFieldStatic);
    }
}

namespace VeltoEngine
{
    namespace
    {
        void SocialRequirePlatform()
        {
            // The getter creates the platform when there is none, so this check also triggers that
            // creation. A null result raises here, before a request is started.
            if (SocialApi_GetActivePlatform() == nullptr)
                managed::RaiseNullReference("Object reference not set to an instance of an object.");
        }
    }

    managed::Object* SocialApi_GetActivePlatform() { return SocialPlatforms::ActiveSocialPlatform_get_Current(); }
    SocialPlatforms::SocialLocalUser* SocialApi_GetLocalUser()
    {
        SocialRequirePlatform();
        // The facade calls the Game Center functions directly. The active object is tested for
        // null but the call is not dispatched through it, so its class does not affect which code
        // runs.
        return SocialPlatforms::GameCenter::GameCenterPlatform_GetLocalUser();
    }
    void SocialApi_ReportScore(int64_t score, managed::String* board, managed::Object* callback)
    {
        SocialRequirePlatform();
        // The sign-in check and the false answer to the callback happen inside this function, so
        // the facade adds just the platform test.
        SocialPlatforms::GameCenter::GameCenterPlatform_ReportScore(score, board, callback);
    }
    void SocialApi_ShowLeaderboardUI()
    {
        SocialRequirePlatform();
        SocialPlatforms::GameCenter::GameCenterPlatform_ShowLeaderboardUI();
    }
}
