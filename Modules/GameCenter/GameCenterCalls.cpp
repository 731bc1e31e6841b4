// The 21 internal calls of GameCenterPlatform and GcLeaderboard.
#include <optional>

#include "ManagedApi/GameCenterModule/GameCenterPlatform.h"
#include "Modules/GameCenter/GameCenterInternal.h"
#include "Runtime/Export/ScriptingBindings.h"
#include "Runtime/Utilities/CoreString.h"

namespace
{
    // A managed string as UTF-8 text, kept while the call runs; null stays null.
    class GcStringArgument
    {
    public:
        // Copies the text with its length into native memory, so it no longer depends on the
        // managed string.
        explicit GcStringArgument(ScriptingStringPtr string)
        {
            // Nothing is stored for null, which lets EnsureNative return a null pointer for it and
            // a pointer to "" for an empty string.
            if (string != nullptr)
            {
                core::string text = ScriptingStringToCoreString(string);
                m_Text.emplace(text.c_str(), text.size());
            }
        }
        // The pointer belongs to this object and ends with the wrapper call. Code that needs the
        // text later has to copy it, as CreateLeaderboardLoader does before its asynchronous
        // player lookup.
        const char* EnsureNative() const { return m_Text ? m_Text->c_str() : nullptr; }

    private:
        std::optional<std::string> m_Text;
    };

    // The player wrappers down to GcGetUserImage fetch the availability record on every call
    // instead of keeping a reference to it.
    void GcAuthenticate() { AuthenticateLocalPlayer(GetGameKitAvailability()); }
    bool GcGetAuthenticated() { return IsLocalPlayerAuthenticated(GetGameKitAvailability()); }
    // Each call makes a new managed string; an empty alias comes back as an empty string, not as
    // null.
    ScriptingStringPtr GcUserName() { return GcString(GetLocalPlayerAlias(GetGameKitAvailability())); }
    ScriptingStringPtr GcUserID() { return GcString(GetLocalPlayerID(GetGameKitAvailability())); }
    bool GcGetIsUnderage() { return IsLocalPlayerUnderage(GetGameKitAvailability()); }
    // The cast changes only the static type to the one the managed signature returns; it checks
    // nothing at run time.
    VeltoEngine::Texture2D* GcGetUserImage() { return reinterpret_cast<VeltoEngine::Texture2D*>(GetLocalPlayerImage(GetGameKitAvailability())); }
    void GcLoadFriends(ScriptingObjectPtr callback)
    {
        (void)GetGameKitAvailability();  // captures the root domain
        LoadFriendsWithCallback(callback);
    }
    void GcLoadUsers(ScriptingArrayPtr userIds, ScriptingObjectPtr callback) { LoadUsersWithCallback(userIds, callback); }
    void GcLoadDescriptions(ScriptingObjectPtr callback) { LoadAchievementDescriptions(callback); }
    void GcLoadAchievements(ScriptingObjectPtr callback) { LoadAchievements(callback); }
    void GcReportProgress(ScriptingStringPtr id, double progress, ScriptingObjectPtr callback)
    {
        // A local, so the converted text lives until ReportAchievementProgress has returned.
        GcStringArgument text(id);
        ReportAchievementProgress(text.EnsureNative(), progress, callback);
    }
    void GcResetAll() { ResetAllAchievements(); }
    void GcShowBanner(bool value) { SetShowCompletionBanner(value); }
    void GcShowAchievementsUI() { ShowAchievementsUI(); }
    void GcReportScore(int64_t score, ScriptingStringPtr category, ScriptingObjectPtr callback)
    {
        // A null category stays null here, and ReportScore then turns it into an empty leaderboard
        // identifier.
        GcStringArgument text(category);
        ReportScore(score, text.EnsureNative(), callback);
    }
    // Despite its plural name this asks for a single entry: LoadTopScore sets the range to
    // location 1, length 1.
    void GcLoadScores(ScriptingStringPtr category, ScriptingObjectPtr callback)
    {
        GcStringArgument text(category);
        LoadTopScore(text.EnsureNative(), callback);
    }
    void GcShowLeaderboard() { ShowLeaderboardUI(); }
    void GcShowSpecificLeaderboard(ScriptingStringPtr board, int32_t timeScope)
    {
        GcStringArgument text(board);
        ShowSpecificLeaderboardUI(text.EnsureNative(), timeScope);
    }
    // Hands the address of the new record to managed code as an integer. GcBoardLoading and
    // GcBoardDispose turn it back into a pointer, so managed code owns the record from here on,
    // must dispose of it once and must not use the number afterwards.
    intptr_t GcBoardLoadScores(VeltoEngine::SocialPlatforms::GameCenter::GcLeaderboard* board, ScriptingStringPtr category, int32_t from, int32_t count, ScriptingArrayPtr userIds,
                               int32_t playerScope, int32_t timeScope, ScriptingObjectPtr callback)
    {
        GcStringArgument text(category);
        return reinterpret_cast<intptr_t>(CreateLeaderboardLoader(static_cast<ScriptingObjectPtr>(board), text.EnsureNative(), from, count, userIds, playerScope, timeScope, callback));
    }
    // A load of 0 becomes a null pointer and reads as not loading.
    bool GcBoardLoading(intptr_t load) { return IsLeaderboardLoading(reinterpret_cast<LeaderboardLoad*>(load)); }
    // Here 0 does nothing; another value must come from GcBoardLoadScores and not have been
    // disposed of before, since the pointer is used unchecked.
    void GcBoardDispose(intptr_t load) { DisposeLeaderboardLoad(reinterpret_cast<LeaderboardLoad*>(load)); }

    // Hands over the registration function during static initialisation, which is why
    // InstallGameCenterLayer has nothing to do.
    const InternalCallRegistration s_GcRegistration(&RegisterGameCenterInternalCalls);
}

// Adjacent literals join at compile time, so GC_BOARD("GcLeaderboard_Loading") ends in
// "GcLeaderboard::GcLeaderboard_Loading".
#define GC_PLATFORM(name) "VeltoEngine.SocialPlatforms.GameCenter.GameCenterPlatform::" name
#define GC_BOARD(name) "VeltoEngine.SocialPlatforms.GameCenter.GcLeaderboard::" name
// The position in this list picks the function in RegisterGameCenterInternalCalls, so a name can
// be moved only together with its function.
const char* const kGameCenterInternalCallNames[21] = {
    GC_PLATFORM("Authenticate"),
    GC_PLATFORM("GetAuthenticated"),
    GC_PLATFORM("Internal_UserName"),
    GC_PLATFORM("Internal_UserID"),
    GC_PLATFORM("GetIsUnderage"),
    GC_PLATFORM("GetUserImage"),
    GC_PLATFORM("LoadFriends"),
    GC_PLATFORM("Internal_LoadUsers"),
    GC_PLATFORM("InternalLoadAchievementDescriptions"),
    GC_PLATFORM("InternalLoadAchievements"),
    GC_PLATFORM("InternalReportProgress"),
    GC_PLATFORM("ResetAllAchievements"),
    GC_PLATFORM("ShowDefaultAchievementBanner"),
    GC_PLATFORM("Internal_ShowAchievementsUI"),
    GC_PLATFORM("InternalReportScore"),
    GC_PLATFORM("InternalLoadScores"),
    GC_PLATFORM("Internal_ShowLeaderboardUI"),
    GC_PLATFORM("ShowSpecificLeaderboardUI"),
    GC_BOARD("GcLeaderboard_LoadScores"),
    GC_BOARD("GcLeaderboard_Loading"),
    GC_BOARD("GcLeaderboard_Dispose"),
};
#undef GC_PLATFORM
#undef GC_BOARD

void RegisterGameCenterInternalCalls()
{
    // Paired with the names by index alone: functions[18] is GcBoardLoadScores and name 18 is
    // GcLeaderboard_LoadScores. The casts drop the signatures, so a swapped pair would compile and
    // then be called with the wrong arguments.
    const void* functions[21] = {
        reinterpret_cast<const void*>(&GcAuthenticate),       reinterpret_cast<const void*>(&GcGetAuthenticated),
        reinterpret_cast<const void*>(&GcUserName),           reinterpret_cast<const void*>(&GcUserID),
        reinterpret_cast<const void*>(&GcGetIsUnderage),      reinterpret_cast<const void*>(&GcGetUserImage),
        reinterpret_cast<const void*>(&GcLoadFriends),        reinterpret_cast<const void*>(&GcLoadUsers),
        reinterpret_cast<const void*>(&GcLoadDescriptions),   reinterpret_cast<const void*>(&GcLoadAchievements),
        reinterpret_cast<const void*>(&GcReportProgress),     reinterpret_cast<const void*>(&GcResetAll),
        reinterpret_cast<const void*>(&GcShowBanner),         reinterpret_cast<const void*>(&GcShowAchievementsUI),
        reinterpret_cast<const void*>(&GcReportScore),        reinterpret_cast<const void*>(&GcLoadScores),
        reinterpret_cast<const void*>(&GcShowLeaderboard),    reinterpret_cast<const void*>(&GcShowSpecificLeaderboard),
        reinterpret_cast<const void*>(&GcBoardLoadScores),    reinterpret_cast<const void*>(&GcBoardLoading),
        reinterpret_cast<const void*>(&GcBoardDispose),
    };
    // The bound 21 is repeated here, in both arrays and in the header's declaration; a new
    // internal call has to change all of them.
    for (int i = 0; i < 21; ++i)
        RegisterInternalCall(kGameCenterInternalCallNames[i], functions[i]);
}
