// The declaration of "VeltoEngine.GameCenterModule.dll": the records, their interfaces and value
// types, the platform interface, the platform and its leaderboard wrapper, the active platform and
// the SocialApi facade.
#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/GameCenterModule/GameCenterPlatform.h"
#include "ManagedApi/GameCenterModule/SocialRecordsInternal.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine::SocialPlatforms::GameCenter
{
    namespace
    {
        // The platform's operations as instance methods of the platform object (its state is static).
        template <auto Function, class Signature = decltype(Function)>
        struct GcOnPlatform;
        // Splits the function pointer's type into its result and parameters, so Call can repeat
        // them behind a platform pointer. The primary template has no body, so anything that is
        // not such a pointer fails to compile.
        template <auto Function, class R, class... A>
        struct GcOnPlatform<Function, R (*)(A...)>
        {
            // The platform pointer is ignored; it is there to give the function the shape of an
            // instance method. Because Function is a template argument, each operation gets a Call
            // with its own address and nothing has to be looked up at run time.
            static R Call(GameCenterPlatform*, A... args) { return Function(args...); }
        };

        // The closed Action classes that the signatures share. They are built once, so the
        // interfaces and the classes that implement them name the same delegate class in matching
        // methods.
        struct GcModuleClasses
        {
            managed::Class* actionBool;
            // Action<bool, string>, the callback of the second Authenticate overload.
            managed::Class* actionBoolText;
            // This and the three after it take one array of interface references, such as
            // Action<ISocialUserProfile[]>, so callers are not tied to the record classes.
            managed::Class* actionProfiles;
            managed::Class* actionDescriptions;
            managed::Class* actionAchievements;
            managed::Class* actionScores;
        };

        // Closes the generic System.Action over the given classes. Callers must pass one or two:
        // one selects the one-parameter definition, and any other count selects the two-parameter
        // one.
        managed::Class* GcAction(std::initializer_list<managed::Class*> arguments)
        {
            // The number after the backtick is the CLI's mark for the count of generic parameters,
            // and is part of the class name that is looked up. {boolean, stringClass} picks
            // "Action`2" and becomes Action<Boolean, String>.
            const char* name = arguments.size() == 1 ? "Action`1" : "Action`2";
            // The pointer reaches into the initializer list's own array, which lives only until
            // the caller's full expression ends.
            return managed::ClassInflate(managed::GetCoreClass("System", name), arguments.begin(), int(arguments.size()));
        }

        // E is deduced from the builder alone, since nested braces give the compiler nothing to
        // deduce from. The values come from the C++ enumerators, so the managed constants follow
        // them and no number is written twice.
        template <class E>
        void GcDeclareEnumMembers(managed::ClassBuilder<E>& builder, std::initializer_list<std::pair<const char*, E>> members)
        {
            for (const auto& [name, value] : members)
                builder.Constant(name, value, builder.Get());
        }

        // The flags for methods that implement an interface or override ToString. The CLI lets
        // only virtual methods fill an interface's slots, so dropping the virtual flag from such a
        // method would break the match.
        constexpr uint32_t kGcVirtual = managed::kMethodPublic | managed::kMethodVirtual;

        // Declares everything in order of dependence, because each declaration takes class handles
        // that must already exist: value types, empty interfaces, delegates, interface members,
        // records, bridge data, the platform, and last the facade. Moving a section up would use a
        // handle before it is made.
        void DeclareGameCenterModule(managed::Image* image)
        {
            using namespace managed;
            constexpr const char* kSocial = "VeltoEngine.SocialPlatforms";
            constexpr const char* kGameCenter = "VeltoEngine.SocialPlatforms.GameCenter";
            Class* systemObject = GetCoreClass("System", "Object");
            Class* stringClass = GetCoreClass("System", "String");
            Class* boolean = GetCoreClass("System", "Boolean");
            Class* int32 = GetCoreClass("System", "Int32");
            Class* int64 = GetCoreClass("System", "Int64");
            Class* uint32 = GetCoreClass("System", "UInt32");
            Class* doubleClass = GetCoreClass("System", "Double");
            Class* dateTime = GetCoreClass("System", "DateTime");
            // Texture2D belongs to the core module, whose image RegisterGameCenterModuleImage
            // registers before this one.
            Class* texture = ClassOf<Texture2D>();
            const TypeRef voidType{GetCoreClass("System", "Void")};
            // The CLI has no static flag for classes: a static class is one that is both abstract,
            // so it cannot be instantiated, and sealed, so it cannot be derived from.
            const uint32_t staticClass = kClassPublic | kClassSealed | kClassAbstract;
            // A record's date is a System.DateTime wherever the C++ type is SocialDateTime.
            ClassSlot<SocialDateTime>::value = dateTime;

            // ---- Value types ----
            auto range = DeclareValueType<ScoreRange>(image, kSocial, "ScoreRange");
            range.Field("from", &ScoreRange::from);
            range.Field("count", &ScoreRange::count);
            // The CLI reserves the name ".ctor" for instance constructors, so the string must stay
            // exactly so.
            range.InstanceMethod<&ScoreRange_ctor>(".ctor");
            // The enum class has to exist before its members are added, as each constant is
            // declared with the enum itself as its type.
            auto userScope = DeclareEnum<LeaderboardUserScope>(image, kSocial, "LeaderboardUserScope");
            GcDeclareEnumMembers(userScope, {{"Global", LeaderboardUserScope::Global}, {"FriendsOnly", LeaderboardUserScope::FriendsOnly}});
            auto timeScope = DeclareEnum<LeaderboardTimeScope>(image, kSocial, "LeaderboardTimeScope");
            GcDeclareEnumMembers(timeScope, {{"Today", LeaderboardTimeScope::Today}, {"Week", LeaderboardTimeScope::Week},
                                             {"AllTime", LeaderboardTimeScope::AllTime}});
            auto state = DeclareEnum<SocialUserState>(image, kSocial, "SocialUserState");
            // The order of this list does not set the values; each name is paired with its own
            // enumerator.
            GcDeclareEnumMembers(state, {{"Online", SocialUserState::Online}, {"OnlineAndAway", SocialUserState::OnlineAndAway},
                                         {"OnlineAndBusy", SocialUserState::OnlineAndBusy}, {"Offline", SocialUserState::Offline},
                                         {"Playing", SocialUserState::Playing}});

            // ---- Interfaces (declared first: the delegates and records refer to them) ----
            auto iProfile = DeclareInterface(image, kSocial, "ISocialUserProfile");
            auto iLocalUser = DeclareInterface(image, kSocial, "ISocialLocalUser");
            // Makes a local user usable wherever a profile is expected. The profile getters
            // therefore belong to the parent interface and are not repeated among the members of
            // ISocialLocalUser.
            iLocalUser.Implements(iProfile.Get());
            auto iAchievement = DeclareInterface(image, kSocial, "ISocialAchievement");
            auto iDescription = DeclareInterface(image, kSocial, "ISocialAchievementDescription");
            auto iScore = DeclareInterface(image, kSocial, "ISocialScore");
            auto iLeaderboard = DeclareInterface(image, kSocial, "ISocialLeaderboard");
            auto iService = DeclareInterface(image, kSocial, "ISocialService");

            // The delegates sit between the interfaces and their members because the two depend on
            // each other: Action<ISocialUserProfile[]> needs the interface class, while LoadUsers
            // in ISocialService needs that Action in its signature. Creating the interfaces empty
            // first breaks the circle.
            GcModuleClasses delegates{};
            delegates.actionBool = GcAction({boolean});
            delegates.actionBoolText = GcAction({boolean, stringClass});
            // The delegate's argument is the class of a one-dimensional array, built from the
            // interface and not from the SocialUserProfile class, which is not declared until
            // later.
            delegates.actionProfiles = GcAction({ArrayClassOf(iProfile.Get(), 1)});
            delegates.actionDescriptions = GcAction({ArrayClassOf(iDescription.Get(), 1)});
            delegates.actionAchievements = GcAction({ArrayClassOf(iAchievement.Get(), 1)});
            delegates.actionScores = GcAction({ArrayClassOf(iScore.Get(), 1)});
            // Also kept in a global, so the class stays reachable after this function's local
            // struct is gone.
            g_GcActionBoolText = delegates.actionBoolText;

            // Arguments are the name, the parameter types and the return type. Properties appear
            // as their get_ accessors, and the names and types must agree with those the
            // implementing class declares further down.
            iProfile.AbstractMethod("get_userName", {}, TypeRef{stringClass});
            iProfile.AbstractMethod("get_id", {}, TypeRef{stringClass});
            iProfile.AbstractMethod("get_isFriend", {}, TypeRef{boolean});
            iProfile.AbstractMethod("get_state", {}, TypeRef{state.Get()});
            iProfile.AbstractMethod("get_image", {}, TypeRef{texture});
            // The one operation among the local user's members; the rest are getters. The result
            // comes back through the callback, as the method itself returns nothing.
            iLocalUser.AbstractMethod("Authenticate", {TypeRef{delegates.actionBool}}, voidType);
            iLocalUser.AbstractMethod("get_authenticated", {}, TypeRef{boolean});
            // ArrayOf yields a type reference ready for a signature, whereas ArrayClassOf, used
            // for the delegates, yields the class that GcAction needs.
            iLocalUser.AbstractMethod("get_friends", {}, ArrayOf(iProfile.Get()));
            iLocalUser.AbstractMethod("get_underage", {}, TypeRef{boolean});
            iAchievement.AbstractMethod("get_id", {}, TypeRef{stringClass});
            iAchievement.AbstractMethod("get_percentCompleted", {}, TypeRef{doubleClass});
            iAchievement.AbstractMethod("get_completed", {}, TypeRef{boolean});
            iAchievement.AbstractMethod("get_hidden", {}, TypeRef{boolean});
            iAchievement.AbstractMethod("get_lastReportedDate", {}, TypeRef{dateTime});
            iDescription.AbstractMethod("get_id", {}, TypeRef{stringClass});
            iDescription.AbstractMethod("get_title", {}, TypeRef{stringClass});
            iDescription.AbstractMethod("get_image", {}, TypeRef{texture});
            iDescription.AbstractMethod("get_achievedDescription", {}, TypeRef{stringClass});
            iDescription.AbstractMethod("get_unachievedDescription", {}, TypeRef{stringClass});
            iDescription.AbstractMethod("get_hidden", {}, TypeRef{boolean});
            iDescription.AbstractMethod("get_points", {}, TypeRef{int32});
            iScore.AbstractMethod("get_leaderboardID", {}, TypeRef{stringClass});
            // Scores are 64-bit, here as in ReportScore, so values beyond the 32-bit range
            // survive; the rank below is 32-bit.
            iScore.AbstractMethod("get_value", {}, TypeRef{int64});
            iScore.AbstractMethod("get_date", {}, TypeRef{dateTime});
            iScore.AbstractMethod("get_formattedValue", {}, TypeRef{stringClass});
            iScore.AbstractMethod("get_userID", {}, TypeRef{stringClass});
            iScore.AbstractMethod("get_rank", {}, TypeRef{int32});
            // The leaderboard interface is read-only. The setters for id, scopes and range exist
            // on SocialLeaderboard alone, so code holding just the interface cannot change a
            // query.
            iLeaderboard.AbstractMethod("get_id", {}, TypeRef{stringClass});
            iLeaderboard.AbstractMethod("get_userScope", {}, TypeRef{userScope.Get()});
            // Returns the ScoreRange value itself, not a reference, so changing the result does
            // not change the leaderboard.
            iLeaderboard.AbstractMethod("get_range", {}, TypeRef{range.Get()});
            iLeaderboard.AbstractMethod("get_timeScope", {}, TypeRef{timeScope.Get()});
            iLeaderboard.AbstractMethod("get_loading", {}, TypeRef{boolean});
            iLeaderboard.AbstractMethod("get_localUserScore", {}, TypeRef{iScore.Get()});
            iLeaderboard.AbstractMethod("get_maxRange", {}, TypeRef{uint32});
            iLeaderboard.AbstractMethod("get_scores", {}, ArrayOf(iScore.Get()));
            iLeaderboard.AbstractMethod("get_title", {}, TypeRef{stringClass});

            // The contract that GameCenterPlatform fulfils. A method added or altered here needs
            // the same name, parameters and return type in the platform's own list.
            iService.AbstractMethod("GetLocalUser", {}, TypeRef{iLocalUser.Get()});
            iService.AbstractMethod("ReportScore", {TypeRef{int64}, TypeRef{stringClass}, TypeRef{delegates.actionBool}}, voidType);
            iService.AbstractMethod("ShowLeaderboardUI", {}, voidType);
            // Two overloads share this name and differ only in the callback: the first reports a
            // bool, the second a bool with a string.
            iService.AbstractMethod("Authenticate", {TypeRef{iLocalUser.Get()}, TypeRef{delegates.actionBool}}, voidType);
            iService.AbstractMethod("Authenticate", {TypeRef{iLocalUser.Get()}, TypeRef{delegates.actionBoolText}}, voidType);
            iService.AbstractMethod("LoadFriends", {TypeRef{iLocalUser.Get()}, TypeRef{delegates.actionBool}}, voidType);
            iService.AbstractMethod("LoadUsers", {ArrayOf(stringClass), TypeRef{delegates.actionProfiles}}, voidType);
            iService.AbstractMethod("ReportProgress", {TypeRef{stringClass}, TypeRef{doubleClass}, TypeRef{delegates.actionBool}}, voidType);
            iService.AbstractMethod("LoadAchievementDescriptions", {TypeRef{delegates.actionDescriptions}}, voidType);
            iService.AbstractMethod("LoadAchievements", {TypeRef{delegates.actionAchievements}}, voidType);
            iService.AbstractMethod("NewAchievement", {}, TypeRef{iAchievement.Get()});
            // The two LoadScores overloads differ in both parameters: this one takes an identifier
            // and hands the scores to its callback, the next takes a leaderboard object and
            // reports only a bool.
            iService.AbstractMethod("LoadScores", {TypeRef{stringClass}, TypeRef{delegates.actionScores}}, voidType);
            iService.AbstractMethod("LoadScores", {TypeRef{iLeaderboard.Get()}, TypeRef{delegates.actionBool}}, voidType);
            iService.AbstractMethod("NewLeaderboard", {}, TypeRef{iLeaderboard.Get()});
            iService.AbstractMethod("ShowAchievementsUI", {}, voidType);
            iService.AbstractMethod("IsLeaderboardLoading", {TypeRef{iLeaderboard.Get()}}, TypeRef{boolean});

            // ---- Records ----
            auto profile = DeclareClass<SocialUserProfile>(image, kSocial, "SocialUserProfile", systemObject, kClassPublic);
            // Promises the five getters of ISocialUserProfile, which are declared on this class
            // below as public and virtual.
            profile.Implements(iProfile.Get());
            profile.Field("m_UserName", &SocialUserProfile::m_UserName, kFieldPrivate);
            profile.Field("m_ID", &SocialUserProfile::m_ID, kFieldPrivate);
            profile.Field("m_IsFriend", &SocialUserProfile::m_IsFriend, kFieldPrivate);
            profile.Field("m_State", &SocialUserProfile::m_State, kFieldPrivate);
            profile.Field("m_Image", &SocialUserProfile::m_Image, kFieldPrivate);
            // The constructor function is overloaded, and a template argument must name exactly
            // one function, so the cast picks the overload by its full signature. This one takes
            // nothing beyond the object.
            profile.InstanceMethod<static_cast<void (*)(SocialUserProfile*)>(&SocialUserProfile_ctor)>(".ctor");
            profile.InstanceMethod<static_cast<void (*)(SocialUserProfile*, managed::String*, managed::String*, bool, SocialUserState, Texture2D*)>(
                &SocialUserProfile_ctor)>(".ctor");
            // Virtual so that it overrides System.Object's ToString and is reached through a
            // reference of any base type.
            profile.InstanceMethod<&SocialUserProfile_ToString>("ToString", kGcVirtual);
            profile.InstanceMethod<&SocialUserProfile_get_userName>("get_userName", kGcVirtual);
            profile.InstanceMethod<&SocialUserProfile_get_id>("get_id", kGcVirtual);
            profile.InstanceMethod<&SocialUserProfile_get_isFriend>("get_isFriend", kGcVirtual);
            profile.InstanceMethod<&SocialUserProfile_get_state>("get_state", kGcVirtual);
            profile.InstanceMethod<&SocialUserProfile_get_image>("get_image", kGcVirtual);
            // The setters are private and outside the interface, so scripts see a profile as
            // read-only.
            profile.InstanceMethod<&SocialUserProfile_SetUserName>("SetUserName", kMethodPrivate);
            profile.InstanceMethod<&SocialUserProfile_SetUserID>("SetUserID", kMethodPrivate);
            profile.InstanceMethod<&SocialUserProfile_SetImage>("SetImage", kMethodPrivate);
            profile.InstanceMethod<&SocialUserProfile_SetIsFriend>("SetIsFriend", kMethodPrivate);
            profile.InstanceMethod<&SocialUserProfile_SetState>("SetState", kMethodPrivate);

            // Derives from the profile class, which must therefore be declared first. The
            // inherited getters serve the profile half of ISocialLocalUser, leaving only the
            // members below to declare.
            auto localUser = DeclareClass<SocialLocalUser>(image, kSocial, "SocialLocalUser", profile.Get(), kClassPublic);
            localUser.Implements(iLocalUser.Get());
            // FieldOf states the managed type outright. The interfaces are declared without a C++
            // type to go with them, so the type of the C++ member cannot tell that the elements
            // are ISocialUserProfile.
            localUser.FieldOf("m_Friends", &SocialLocalUser::m_Friends, ArrayOf(iProfile.Get()), kFieldPrivate);
            localUser.Field("m_Authenticated", &SocialLocalUser::m_Authenticated, kFieldPrivate);
            localUser.Field("m_Underage", &SocialLocalUser::m_Underage, kFieldPrivate);
            localUser.InstanceMethod<&SocialLocalUser_ctor>(".ctor");
            // Gives parameter 0 its managed type and name. Counting starts after the object
            // itself, so 0 is the callback and not the user.
            localUser.InstanceMethod<&SocialLocalUser_Authenticate>("Authenticate", kGcVirtual).Param(0, delegates.actionBool, "callback");
            localUser.InstanceMethod<&SocialLocalUser_get_authenticated>("get_authenticated", kGcVirtual);
            // States the interface array as the return type, as ISocialLocalUser.get_friends
            // declares it; another array type would not match the interface's signature.
            localUser.InstanceMethod<&SocialLocalUser_get_friends>("get_friends", kGcVirtual).Returns(ArrayOf(iProfile.Get()));
            localUser.InstanceMethod<&SocialLocalUser_get_underage>("get_underage", kGcVirtual);
            localUser.InstanceMethod<&SocialLocalUser_SetFriends>("SetFriends", kMethodPrivate).Param(0, ArrayOf(iProfile.Get()));
            localUser.InstanceMethod<&SocialLocalUser_SetAuthenticated>("SetAuthenticated", kMethodPrivate);
            localUser.InstanceMethod<&SocialLocalUser_SetUnderage>("SetUnderage", kMethodPrivate);

            auto achievement = DeclareClass<SocialAchievement>(image, kSocial, "SocialAchievement", systemObject, kClassPublic);
            achievement.Implements(iAchievement.Get());
            achievement.Field("m_Completed", &SocialAchievement::m_Completed, kFieldPrivate);
            achievement.Field("m_Hidden", &SocialAchievement::m_Hidden, kFieldPrivate);
            // The C++ type is SocialDateTime, so this depends on the ClassSlot assignment at the
            // top of the function having already named System.DateTime as its class.
            achievement.Field("m_LastReportedDate", &SocialAchievement::m_LastReportedDate, kFieldPrivate);
            achievement.Field("m_Id", &SocialAchievement::m_Id, kFieldPrivate);
            achievement.Field("m_PercentCompleted", &SocialAchievement::m_PercentCompleted, kFieldPrivate);
            // The full form takes a string, the percentage, two flags and a date. Two shorter
            // overloads follow, one with just the string and percentage and one with nothing, each
            // picked by its cast.
            achievement.InstanceMethod<static_cast<void (*)(SocialAchievement*, managed::String*, double, bool, bool, SocialDateTime)>(
                &SocialAchievement_ctor)>(".ctor");
            achievement.InstanceMethod<static_cast<void (*)(SocialAchievement*, managed::String*, double)>(&SocialAchievement_ctor)>(".ctor");
            achievement.InstanceMethod<static_cast<void (*)(SocialAchievement*)>(&SocialAchievement_ctor)>(".ctor");
            achievement.InstanceMethod<&SocialAchievement_ToString>("ToString", kGcVirtual);
            achievement.InstanceMethod<&SocialAchievement_get_id>("get_id", kGcVirtual);
            achievement.InstanceMethod<&SocialAchievement_get_percentCompleted>("get_percentCompleted", kGcVirtual);
            achievement.InstanceMethod<&SocialAchievement_get_completed>("get_completed", kGcVirtual);
            achievement.InstanceMethod<&SocialAchievement_get_hidden>("get_hidden", kGcVirtual);
            achievement.InstanceMethod<&SocialAchievement_get_lastReportedDate>("get_lastReportedDate", kGcVirtual);

            auto description = DeclareClass<SocialAchievementDescription>(image, kSocial, "SocialAchievementDescription", systemObject, kClassPublic);
            description.Implements(iDescription.Get());
            description.Field("m_Title", &SocialAchievementDescription::m_Title, kFieldPrivate);
            description.Field("m_Image", &SocialAchievementDescription::m_Image, kFieldPrivate);
            description.Field("m_AchievedDescription", &SocialAchievementDescription::m_AchievedDescription, kFieldPrivate);
            description.Field("m_UnachievedDescription", &SocialAchievementDescription::m_UnachievedDescription, kFieldPrivate);
            description.Field("m_Hidden", &SocialAchievementDescription::m_Hidden, kFieldPrivate);
            description.Field("m_Points", &SocialAchievementDescription::m_Points, kFieldPrivate);
            description.Field("m_Id", &SocialAchievementDescription::m_Id, kFieldPrivate);
            // There is a single constructor function here, so no cast is needed to choose it.
            description.InstanceMethod<&SocialAchievementDescription_ctor>(".ctor");
            description.InstanceMethod<&SocialAchievementDescription_ToString>("ToString", kGcVirtual);
            // The image is the only part of a description with a setter, and it is private.
            description.InstanceMethod<&SocialAchievementDescription_SetImage>("SetImage", kMethodPrivate);
            description.InstanceMethod<&SocialAchievementDescription_get_id>("get_id", kGcVirtual);
            description.InstanceMethod<&SocialAchievementDescription_get_title>("get_title", kGcVirtual);
            description.InstanceMethod<&SocialAchievementDescription_get_image>("get_image", kGcVirtual);
            description.InstanceMethod<&SocialAchievementDescription_get_achievedDescription>("get_achievedDescription", kGcVirtual);
            description.InstanceMethod<&SocialAchievementDescription_get_unachievedDescription>("get_unachievedDescription", kGcVirtual);
            description.InstanceMethod<&SocialAchievementDescription_get_hidden>("get_hidden", kGcVirtual);
            description.InstanceMethod<&SocialAchievementDescription_get_points>("get_points", kGcVirtual);

            auto score = DeclareClass<SocialScore>(image, kSocial, "SocialScore", systemObject, kClassPublic);
            score.Implements(iScore.Get());
            score.Field("m_Date", &SocialScore::m_Date, kFieldPrivate);
            score.Field("m_FormattedValue", &SocialScore::m_FormattedValue, kFieldPrivate);
            score.Field("m_UserID", &SocialScore::m_UserID, kFieldPrivate);
            score.Field("m_Rank", &SocialScore::m_Rank, kFieldPrivate);
            score.Field("m_LeaderboardID", &SocialScore::m_LeaderboardID, kFieldPrivate);
            score.Field("m_Value", &SocialScore::m_Value, kFieldPrivate);
            // The short form takes only a string and the 64-bit value; the overload after it adds
            // a formatted text, a date, a user and a rank.
            score.InstanceMethod<static_cast<void (*)(SocialScore*, managed::String*, int64_t)>(&SocialScore_ctor)>(".ctor");
            score.InstanceMethod<static_cast<void (*)(SocialScore*, managed::String*, int64_t, managed::String*, SocialDateTime, managed::String*, int32_t)>(
                &SocialScore_ctor)>(".ctor");
            score.InstanceMethod<&SocialScore_ToString>("ToString", kGcVirtual);
            score.InstanceMethod<&SocialScore_get_leaderboardID>("get_leaderboardID", kGcVirtual);
            score.InstanceMethod<&SocialScore_get_value>("get_value", kGcVirtual);
            score.InstanceMethod<&SocialScore_get_date>("get_date", kGcVirtual);
            score.InstanceMethod<&SocialScore_get_formattedValue>("get_formattedValue", kGcVirtual);
            score.InstanceMethod<&SocialScore_get_userID>("get_userID", kGcVirtual);
            score.InstanceMethod<&SocialScore_get_rank>("get_rank", kGcVirtual);

            auto board = DeclareClass<SocialLeaderboard>(image, kSocial, "SocialLeaderboard", systemObject, kClassPublic);
            board.Implements(iLeaderboard.Get());
            board.Field("m_Loading", &SocialLeaderboard::m_Loading, kFieldPrivate);
            // Typed as ISocialScore, not as the SocialScore class, to agree with what
            // get_localUserScore returns.
            board.FieldOf("m_LocalUserScore", &SocialLeaderboard::m_LocalUserScore, TypeRef{iScore.Get()}, kFieldPrivate);
            board.Field("m_MaxRange", &SocialLeaderboard::m_MaxRange, kFieldPrivate);
            board.FieldOf("m_Scores", &SocialLeaderboard::m_Scores, ArrayOf(iScore.Get()), kFieldPrivate);
            board.Field("m_Title", &SocialLeaderboard::m_Title, kFieldPrivate);
            board.FieldOf("m_UserIDs", &SocialLeaderboard::m_UserIDs, ArrayOf(stringClass), kFieldPrivate);
            board.Field("m_Id", &SocialLeaderboard::m_Id, kFieldPrivate);
            board.Field("m_UserScope", &SocialLeaderboard::m_UserScope, kFieldPrivate);
            board.Field("m_Range", &SocialLeaderboard::m_Range, kFieldPrivate);
            board.Field("m_TimeScope", &SocialLeaderboard::m_TimeScope, kFieldPrivate);
            board.InstanceMethod<&SocialLeaderboard_ctor>(".ctor");
            board.InstanceMethod<&SocialLeaderboard_ToString>("ToString", kGcVirtual);
            board.InstanceMethod<&SocialLeaderboard_get_id>("get_id", kGcVirtual);
            // The set_ methods are public though the interface has only the getters. They cover
            // the four things that describe a query: identifier, user scope, range and time scope.
            board.InstanceMethod<&SocialLeaderboard_set_id>("set_id", kGcVirtual);
            board.InstanceMethod<&SocialLeaderboard_get_userScope>("get_userScope", kGcVirtual);
            board.InstanceMethod<&SocialLeaderboard_set_userScope>("set_userScope", kGcVirtual);
            board.InstanceMethod<&SocialLeaderboard_get_range>("get_range", kGcVirtual);
            board.InstanceMethod<&SocialLeaderboard_set_range>("set_range", kGcVirtual);
            board.InstanceMethod<&SocialLeaderboard_get_timeScope>("get_timeScope", kGcVirtual);
            board.InstanceMethod<&SocialLeaderboard_set_timeScope>("set_timeScope", kGcVirtual);
            // Loading has a getter but no setter, public or private, among these declarations.
            board.InstanceMethod<&SocialLeaderboard_get_loading>("get_loading", kGcVirtual);
            board.InstanceMethod<&SocialLeaderboard_get_localUserScore>("get_localUserScore", kGcVirtual).Returns(iScore.Get());
            board.InstanceMethod<&SocialLeaderboard_get_maxRange>("get_maxRange", kGcVirtual);
            board.InstanceMethod<&SocialLeaderboard_get_scores>("get_scores", kGcVirtual).Returns(ArrayOf(iScore.Get()));
            board.InstanceMethod<&SocialLeaderboard_get_title>("get_title", kGcVirtual);
            // The user filter is not part of ISocialLeaderboard, so this pair needs no virtual
            // flag and is reached only through the class. Both ends use String[].
            board.InstanceMethod<&SocialLeaderboard_SetUserFilter>("SetUserFilter").Param(0, ArrayOf(stringClass), "userIDs");
            board.InstanceMethod<&SocialLeaderboard_GetUserFilter>("GetUserFilter").Returns(ArrayOf(stringClass));
            // Local score, maximum range, scores and title are results, so their setters are
            // private, unlike those of the query values above.
            board.InstanceMethod<&SocialLeaderboard_SetLocalUserScore>("SetLocalUserScore", kMethodPrivate).Param(0, iScore.Get());
            board.InstanceMethod<&SocialLeaderboard_SetMaxRange>("SetMaxRange", kMethodPrivate);
            board.InstanceMethod<&SocialLeaderboard_SetScores>("SetScores", kMethodPrivate).Param(0, ArrayOf(iScore.Get()));
            board.InstanceMethod<&SocialLeaderboard_SetTitle>("SetTitle", kMethodPrivate);

            // ---- The bridge's result records ----
            auto achievementData = DeclareValueType<GcAchievementData>(image, kGameCenter, "GcAchievementData");
            // The bridge's records are value types with plain fields, separate from the Social
            // classes that scripts see. Each has an instance method that makes the matching Social
            // object from its fields.
            achievementData.Field("m_Identifier", &GcAchievementData::m_Identifier);
            achievementData.Field("m_PercentCompleted", &GcAchievementData::m_PercentCompleted);
            achievementData.Field("m_Completed", &GcAchievementData::m_Completed);
            achievementData.Field("m_Hidden", &GcAchievementData::m_Hidden);
            achievementData.Field("m_LastReportedDate", &GcAchievementData::m_LastReportedDate);
            // An instance method on a value type: following the CLI, it receives a pointer to the
            // value and not a boxed object.
            achievementData.InstanceMethod<&GcAchievementData_MakeAchievement>("MakeAchievement");
            auto descriptionData = DeclareValueType<GcAchievementDescriptionData>(image, kGameCenter, "GcAchievementDescriptionData");
            descriptionData.Field("m_Identifier", &GcAchievementDescriptionData::m_Identifier);
            descriptionData.Field("m_Title", &GcAchievementDescriptionData::m_Title);
            descriptionData.Field("m_Image", &GcAchievementDescriptionData::m_Image);
            descriptionData.Field("m_AchievedDescription", &GcAchievementDescriptionData::m_AchievedDescription);
            descriptionData.Field("m_UnachievedDescription", &GcAchievementDescriptionData::m_UnachievedDescription);
            descriptionData.Field("m_Hidden", &GcAchievementDescriptionData::m_Hidden);
            descriptionData.Field("m_Points", &GcAchievementDescriptionData::m_Points);
            descriptionData.InstanceMethod<&GcAchievementDescriptionData_MakeAchievementDescription>("MakeAchievementDescription");
            auto scoreData = DeclareValueType<GcScoreData>(image, kGameCenter, "GcScoreData");
            scoreData.Field("m_Category", &GcScoreData::m_Category);
            // Two fields stand here where SocialScore keeps a single Int64 m_Value.
            scoreData.Field("m_ValueLow", &GcScoreData::m_ValueLow);
            scoreData.Field("m_ValueHigh", &GcScoreData::m_ValueHigh);
            scoreData.Field("m_Date", &GcScoreData::m_Date);
            scoreData.Field("m_FormattedValue", &GcScoreData::m_FormattedValue);
            scoreData.Field("m_PlayerID", &GcScoreData::m_PlayerID);
            scoreData.Field("m_Rank", &GcScoreData::m_Rank);
            scoreData.InstanceMethod<&GcScoreData_MakeScore>("MakeScore");
            auto profileData = DeclareValueType<GcUserProfileData>(image, kGameCenter, "GcUserProfileData");
            profileData.Field("userName", &GcUserProfileData::userName);
            profileData.Field("userID", &GcUserProfileData::userID);
            profileData.Field("isFriend", &GcUserProfileData::isFriend);
            profileData.Field("image", &GcUserProfileData::image);
            profileData.InstanceMethod<&GcUserProfileData_MakeUserProfile>("MakeUserProfile");
            // The array is SocialUserProfile[], the concrete class and not the interface, so this
            // must come after the profile class has been declared.
            profileData.InstanceMethod<&GcUserProfileData_PutIntoArray>("PutIntoArray").Param(0, ArrayOf(profile.Get()), "array");

            // ---- The platform ----
            auto platform = DeclareClass<GameCenterPlatform>(image, kGameCenter, "GameCenterPlatform", systemObject, kClassPublic);
            // Commits the platform to all of ISocialService. The methods that fulfil it are
            // declared further down, after the leaderboard class and the static fields.
            platform.Implements(iService.Get());
            // This class implements no interface. It ties one native leaderboard to one
            // SocialLeaderboard, held in its two fields, and apart from its constructor and
            // finaliser its methods work on that pair.
            auto leaderboard = DeclareClass<GcLeaderboard>(image, kGameCenter, "GcLeaderboard", systemObject, kClassPublic);
            leaderboard.Field("m_InternalLeaderboard", &GcLeaderboard::m_InternalLeaderboard, kFieldPrivate);
            leaderboard.Field("m_GenericLeaderboard", &GcLeaderboard::m_GenericLeaderboard, kFieldPrivate);
            // The constructor is private, as are all the methods here, so scripts can neither
            // create nor drive one of these.
            leaderboard.InstanceMethod<&GcLeaderboard_ctor>(".ctor", kMethodPrivate);
            // Finalize is the name the CLI gives to the method that runs before an object is
            // collected, so the string must not change. DisposeNative below is a separate entry
            // point.
            leaderboard.InstanceMethod<&GcLeaderboardFinalize>("Finalize", kMethodPrivate);
            leaderboard.InstanceMethod<&GcLeaderboard_Wraps>("Wraps", kMethodPrivate);
            // Takes GcScoreData[], the bridge's records and not ISocialScore[], so the score data
            // type has to be declared by now.
            leaderboard.InstanceMethod<&GcLeaderboard_SetScores>("SetScores", kMethodPrivate).Param(0, ArrayOf(scoreData.Get()));
            leaderboard.InstanceMethod<&GcLeaderboard_SetLocalScore>("SetLocalScore", kMethodPrivate);
            leaderboard.InstanceMethod<&GcLeaderboard_SetMaxRange>("SetMaxRange", kMethodPrivate);
            leaderboard.InstanceMethod<&GcLeaderboard_SetTitle>("SetTitle", kMethodPrivate);
            // Only parameters 2 and 5 get an explicit managed type, String[] and Action<bool>. If
            // the C++ function gains or loses a parameter before either, these indexes must move
            // with it.
            leaderboard.InstanceMethod<&GcLeaderboard_StartLoadScores>("StartLoadScores", kMethodPrivate)
                .Param(2, ArrayOf(stringClass))
                .Param(5, delegates.actionBool);
            leaderboard.InstanceMethod<&GcLeaderboard_IsLoading>("IsLoading", kMethodPrivate);
            leaderboard.InstanceMethod<&GcLeaderboard_DisposeNative>("DisposeNative", kMethodPrivate);

            // Needs the platform's class handle, so it cannot move above the platform's
            // declaration.
            DeclareGcAdapter(image, platform.Get(), delegates.actionBool);
            // The two-argument action goes first and Action<bool> second. Both are plain class
            // pointers, so the compiler would not notice a swap.
            DeclareGameCenterStaticFields(platform, delegates.actionBoolText, delegates.actionBool);
            // The C++ function knows nothing of a platform object, so GcOnPlatform supplies the
            // extra leading parameter. The return type is given as ISocialLocalUser because the
            // interface's signature says so.
            platform.InstanceMethod<&GcOnPlatform<&GameCenterPlatform_GetLocalUser>::Call>("GetLocalUser", kGcVirtual).Returns(iLocalUser.Get());
            // The index skips the platform object: 0 is the 64-bit value, 1 the string and 2 the
            // callback, the same order as in ISocialService.
            platform.InstanceMethod<&GcOnPlatform<&GameCenterPlatform_ReportScore>::Call>("ReportScore", kGcVirtual).Param(2, delegates.actionBool);
            platform.InstanceMethod<&GcOnPlatform<&GameCenterPlatform_ShowLeaderboardUI>::Call>("ShowLeaderboardUI", kGcVirtual);
            platform.InstanceMethod<&GcOnPlatform<&GameCenterPlatform_Authenticate>::Call>("Authenticate", kGcVirtual)
                .Param(0, iLocalUser.Get(), "user")
                .Param(1, delegates.actionBool, "callback");
            // A separate C++ function under the same managed name. The callback's type is what
            // tells the two apart, so exchanging actionBool and actionBoolText between them would
            // bind calls to the wrong function.
            platform.InstanceMethod<&GcOnPlatform<&GameCenterPlatform_AuthenticateWithError>::Call>("Authenticate", kGcVirtual)
                .Param(0, iLocalUser.Get(), "user")
                .Param(1, delegates.actionBoolText, "callback");
            platform.InstanceMethod<&GcOnPlatform<&GameCenterPlatform_LoadFriends>::Call>("LoadFriends", kGcVirtual)
                .Param(0, iLocalUser.Get())
                .Param(1, delegates.actionBool);
            // The String[] and the callback both need explicit types here to match the LoadUsers
            // signature in the interface.
            platform.InstanceMethod<&GcOnPlatform<&GameCenterPlatform_LoadUsers>::Call>("LoadUsers", kGcVirtual)
                .Param(0, ArrayOf(stringClass))
                .Param(1, delegates.actionProfiles);
            platform.InstanceMethod<&GcOnPlatform<&GameCenterPlatform_ReportProgress>::Call>("ReportProgress", kGcVirtual).Param(2, delegates.actionBool);
            platform.InstanceMethod<&GcOnPlatform<&GameCenterPlatform_LoadAchievementDescriptions>::Call>("LoadAchievementDescriptions", kGcVirtual)
                .Param(0, delegates.actionDescriptions);
            platform.InstanceMethod<&GcOnPlatform<&GameCenterPlatform_LoadAchievements>::Call>("LoadAchievements", kGcVirtual)
                .Param(0, delegates.actionAchievements);
            // Returns the interface, not SocialAchievement, so callers do not depend on the record
            // class.
            platform.InstanceMethod<&GcOnPlatform<&GameCenterPlatform_NewAchievement>::Call>("NewAchievement", kGcVirtual).Returns(iAchievement.Get());
            platform.InstanceMethod<&GcOnPlatform<&GameCenterPlatform_LoadScores>::Call>("LoadScores", kGcVirtual).Param(1, delegates.actionScores);
            // The overload for a leaderboard object. As with Authenticate, two C++ names become
            // one managed name, separated by parameter types.
            platform.InstanceMethod<&GcOnPlatform<&GameCenterPlatform_LoadScoresForLeaderboard>::Call>("LoadScores", kGcVirtual)
                .Param(0, iLeaderboard.Get())
                .Param(1, delegates.actionBool);
            platform.InstanceMethod<&GcOnPlatform<&GameCenterPlatform_NewLeaderboard>::Call>("NewLeaderboard", kGcVirtual).Returns(iLeaderboard.Get());
            platform.InstanceMethod<&GcOnPlatform<&GameCenterPlatform_ShowAchievementsUI>::Call>("ShowAchievementsUI", kGcVirtual);
            platform.InstanceMethod<&GcOnPlatform<&GameCenterPlatform_IsLeaderboardLoading>::Call>("IsLeaderboardLoading", kGcVirtual)
                .Param(0, iLeaderboard.Get());
            // This and the two after it are not part of ISocialService, so they lack the virtual
            // flag and need a reference typed as GameCenterPlatform. They still go through
            // GcOnPlatform, as they are instance methods to scripts.
            platform.InstanceMethod<&GcOnPlatform<&GameCenterPlatform_ResetAllAchievements>::Call>("ResetAllAchievements").Param(0, delegates.actionBool);
            platform.InstanceMethod<&GcOnPlatform<&GameCenterPlatform_ShowDefaultAchievementBanner>::Call>("ShowDefaultAchievementBanner");
            platform.InstanceMethod<&GcOnPlatform<&GameCenterPlatform_ShowSpecificLeaderboardUI>::Call>("ShowSpecificLeaderboardUI");
            // Method declares a static method, so the function is passed directly, without the
            // wrapper that adds a platform object.
            platform.Method<&GameCenterPlatform_RequireAuthentication>("RequireAuthentication", kMethodPrivate);

            // The methods the bridge calls by name.
            platform.Method<&GameCenterPlatform_AuthenticateCallbackWrapper>("AuthenticateCallbackWrapper", kMethodPrivate);
            // These strings are what the bridge looks up. Renaming one, or its C++ function alone,
            // still compiles, so a mismatch would show only at run time.
            platform.Method<&GameCenterPlatform_PopulateLocalUser>("PopulateLocalUser", kMethodPrivate);
            // Descriptions, friends and users follow one pattern: a Clear method, a Set method,
            // one that sets an image, and a Trigger method that takes the caller's callback.
            platform.Method<&GameCenterPlatform_ClearAchievementDescriptions>("ClearAchievementDescriptions", kMethodPrivate);
            platform.Method<&GameCenterPlatform_SetAchievementDescription>("SetAchievementDescription", kMethodPrivate);
            platform.Method<&GameCenterPlatform_SetAchievementDescriptionImage>("SetAchievementDescriptionImage", kMethodPrivate);
            // This callback receives the loaded descriptions as an array, so its type is
            // Action<ISocialAchievementDescription[]>.
            platform.Method<&GameCenterPlatform_TriggerAchievementDescriptionCallback>("TriggerAchievementDescriptionCallback", kMethodPrivate)
                .Param(0, delegates.actionDescriptions);
            platform.Method<&GameCenterPlatform_ClearFriends>("ClearFriends", kMethodPrivate);
            platform.Method<&GameCenterPlatform_SetFriends>("SetFriends", kMethodPrivate);
            platform.Method<&GameCenterPlatform_SetFriendImage>("SetFriendImage", kMethodPrivate);
            // Friends are reported by a bool alone, as LoadFriends promises. The profiles are not
            // in the callback, unlike those for LoadUsers.
            platform.Method<&GameCenterPlatform_TriggerFriendsCallbackWrapper>("TriggerFriendsCallbackWrapper", kMethodPrivate)
                .Param(0, delegates.actionBool);
            platform.Method<&GameCenterPlatform_ClearUsers>("ClearUsers", kMethodPrivate);
            platform.Method<&GameCenterPlatform_SetUser>("SetUser", kMethodPrivate);
            platform.Method<&GameCenterPlatform_SetUserImage>("SetUserImage", kMethodPrivate);
            // The callback takes ISocialUserProfile[], matching the second parameter of LoadUsers.
            platform.Method<&GameCenterPlatform_TriggerUsersCallbackWrapper>("TriggerUsersCallbackWrapper", kMethodPrivate)
                .Param(0, delegates.actionProfiles);
            // The array is passed by reference, so the method can put another array in the
            // caller's variable as well as change elements. It is SocialUserProfile[], the
            // concrete type.
            platform.Method<&GameCenterPlatform_SafeSetUserImage>("SafeSetUserImage", kMethodPrivate).Param(0, ByRef(ArrayClassOf(profile.Get(), 1)));
            // A managed array cannot change length once made, so resizing means storing a new
            // array through this reference; passed by value, the caller would keep the old one.
            platform.Method<&GameCenterPlatform_ResizeProfileArray>("ResizeProfileArray", kMethodPrivate).Param(0, ByRef(ArrayClassOf(profile.Get(), 1)));
            // Stands between two forms of the same data: the bridge supplies GcAchievementData[],
            // while the script's callback expects ISocialAchievement[].
            platform.Method<&GameCenterPlatform_AchievementCallbackWrapper>("AchievementCallbackWrapper", kMethodPrivate)
                .Param(0, delegates.actionAchievements)
                .Param(1, ArrayOf(achievementData.Get()));
            platform.Method<&GameCenterPlatform_ProgressCallbackWrapper>("ProgressCallbackWrapper", kMethodPrivate).Param(0, delegates.actionBool);
            platform.Method<&GameCenterPlatform_ScoreCallbackWrapper>("ScoreCallbackWrapper", kMethodPrivate).Param(0, delegates.actionBool);
            // The scores take the same route as achievements: GcScoreData[] comes in beside a
            // callback that expects ISocialScore[].
            platform.Method<&GameCenterPlatform_ScoreLoaderCallbackWrapper>("ScoreLoaderCallbackWrapper", kMethodPrivate)
                .Param(0, delegates.actionScores)
                .Param(1, ArrayOf(scoreData.Get()));
            // Reports only a bool, because this form of loading fills the leaderboard object the
            // caller already holds, and the scores are read from there.
            platform.Method<&GameCenterPlatform_LeaderboardCallbackWrapper>("LeaderboardCallbackWrapper", kMethodPrivate).Param(0, delegates.actionBool);
            platform.Method<&GameCenterPlatform_TriggerResetAchievementCallback>("TriggerResetAchievementCallback", kMethodPrivate);

            // ---- The active platform and the facade ----
            auto active = DeclareDerivedClass(image, kSocial, "ActiveSocialPlatform", systemObject, staticClass);
            // The field is typed as ISocialService, so whatever implements the interface can be
            // the active platform.
            DeclareActivePlatformField(active, iService.Get());
            // A static getter for a read-only property; no matching set_ method is declared.
            active.Method<&ActiveSocialPlatform_get_Current>("get_Current").Returns(iService.Get());
            // Lives in the VeltoEngine namespace, one level above the other types here. No C++
            // type is given, as a static class has no instances to lay out.
            auto social = DeclareDerivedClass(image, "VeltoEngine", "SocialApi", systemObject, staticClass);
            social.Method<&SocialApi_GetActivePlatform>("GetActivePlatform").Returns(iService.Get());
            social.Method<&SocialApi_GetLocalUser>("GetLocalUser").Returns(iLocalUser.Get());
            // Keeps the parameter order of ISocialService.ReportScore, so the callback is again at
            // index 2.
            social.Method<&SocialApi_ReportScore>("ReportScore").Param(2, delegates.actionBool);
            social.Method<&SocialApi_ShowLeaderboardUI>("ShowLeaderboardUI");
        }

        // Set once and not cleared here. It is a plain bool, so registration must not be started
        // from two threads at once.
        bool g_GameCenterModuleRegistered = false;
    }
}

// Can be called repeatedly: the first call registers the image and later ones return at once, so
// several modules may each request it.
void RegisterGameCenterModuleImage()
{
    using namespace VeltoEngine::SocialPlatforms::GameCenter;
    if (g_GameCenterModuleRegistered)
        return;
    // Set before the work begins, so a call that comes back here during the core module's
    // registration returns instead of registering twice.
    g_GameCenterModuleRegistered = true;
    RegisterCoreModuleImage();  // Texture2D and Debug come first
    // Pairs the image name with the function that fills the image. That function asks for core
    // classes such as Texture2D, which is why the core image is registered ahead of it.
    managed::RegisterImageContents(VeltoEngine::kGameCenterModuleImageName, &DeclareGameCenterModule);
}
