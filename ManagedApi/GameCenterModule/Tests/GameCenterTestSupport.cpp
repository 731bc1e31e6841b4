/*
 * Replaces the native side of a Game Center bridge with recording functions, so that managed code
 * can be driven and observed without the real service. Calls coming down from managed code are
 * counted and answered from g_Bridge, some with their arguments written out as text; callbacks
 * going up land in probe methods that append to g_Heard. Delegates made here carry those probes
 * into the code under test. The environment must have started the runtime before classes,
 * delegates or strings are requested, and the fixture then puts the shared state back for each
 * test.
 */
#include "ManagedApi/GameCenterModule/Tests/GameCenterTestSupport.h"

#include "ManagedApi/CoreModule/TextureApi.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Testing/Harness/EngineTestEnvironment.h"

namespace gamecentertests
{
    using managed::Object;
    using managed::String;

    // Holds both directions of the double: the answers a test sets beforehand and the calls and
    // arguments recorded afterwards.
    BridgeDouble g_Bridge;
    std::vector<std::string> g_Log;
    std::vector<std::string> g_Heard;
    // Null before any array callback and also after one that delivered null; g_Heard tells the two
    // apart, since only the latter leaves "array null".
    managed::Array* g_LastArray = nullptr;

    // Adds up the counts of all names, so two calls of Authenticate and one of LoadFriends give 3.
    // Zero means that the bridge was not touched at all.
    int BridgeDouble::CallCount() const
    {
        int total = 0;
        for (const auto& [name, count] : calls)
            total += count;
        return total;
    }

    std::string Text(String* text)
    {
        // A null string gets a visible marker, so an expectation can tell it from an empty one.
        if (text == nullptr)
            return "<null>";
        char* utf8 = managed::StringToUtf8(text);
        // The bytes are copied into the result before FreeText releases the buffer; swapping the
        // two steps would read freed memory.
        std::string result = utf8;
        managed::FreeText(utf8);
        return result;
    }
    // Null stays null rather than becoming an empty string, so tests can pass a missing managed
    // string on purpose.
    String* Str(const char* text) { return text == nullptr ? nullptr : managed::StringNew(text); }

    // Runs the call and turns a managed exception into "Namespace.Class: message" for comparison
    // with a plain string. An empty result means nothing was raised. Only managed::Raised is
    // caught; any other C++ exception passes through to the caller.
    std::string RaisedBy(const std::function<void()>& call)
    {
        try
        {
            call();
        }
        catch (const managed::Raised& raised)
        {
            Object* exception = raised.GetException();
            managed::Class* klass = managed::ObjectGetClass(exception);
            return std::string(managed::ClassGetNamespace(klass)) + "." + managed::ClassGetName(klass) + ": " +
                   Text(managed::ExceptionGetMessage(exception));
        }
        return "";
    }

    namespace
    {
        // Sizes remembered by object address, written on creation and read by the two getters
        // below. The fixture does not clear it; a creation at the same address overwrites the old
        // entry.
        std::map<Object*, std::pair<int32_t, int32_t>> g_TextureSizes;

        // The name has to be the managed one used in the binding table, because tests look counts
        // up by it. A first call creates the entry at zero and raises it to 1.
        void Count(const char* name) { ++g_Bridge.calls[name]; }
        void Argue(const std::string& line) { g_Bridge.arguments.push_back(line); }

        // ---- The bridge's calls ----
        void Authenticate() { Count("Authenticate"); }
        bool GetAuthenticated()
        {
            Count("GetAuthenticated");
            return g_Bridge.signedIn;
        }
        String* UserName()
        {
            Count("Internal_UserName");
            return Str(g_Bridge.userName.c_str());
        }
        String* UserID()
        {
            Count("Internal_UserID");
            return Str(g_Bridge.userId.c_str());
        }
        bool GetIsUnderage()
        {
            Count("GetIsUnderage");
            return g_Bridge.underage;
        }
        VeltoEngine::Texture2D* GetUserImage()
        {
            Count("GetUserImage");
            return g_Bridge.userImage;
        }
        // Here and in the other loaders the object argument is dropped, so nothing is ever called
        // back from the double; a request is merely counted.
        void LoadFriends(Object*) { Count("LoadFriends"); }
        void LoadDescriptions(Object*) { Count("InternalLoadAchievementDescriptions"); }
        void LoadAchievements(Object*) { Count("InternalLoadAchievements"); }
        void ReportProgress(String* id, double progress, Object*)
        {
            Count("InternalReportProgress");
            // std::to_string writes a double with six decimals, so id "a" at 50.5 is recorded as
            // "progress a 50.500000".
            Argue("progress " + Text(id) + " " + std::to_string(progress));
        }
        void ReportScore(int64_t score, String* board, Object*)
        {
            Count("InternalReportScore");
            Argue("score " + std::to_string(score) + " " + Text(board));
        }
        void LoadScores(String* board, Object*)
        {
            Count("InternalLoadScores");
            Argue("scores " + Text(board));
        }
        void ShowAchievementsUI() { Count("Internal_ShowAchievementsUI"); }
        void ShowLeaderboardUI() { Count("Internal_ShowLeaderboardUI"); }
        void LoadUsers(managed::Array* ids, Object*)
        {
            Count("Internal_LoadUsers");
            Argue("users " + std::to_string(managed::ArrayGetLengthOrZero(ids)));
        }
        void ResetAll() { Count("ResetAllAchievements"); }
        void ShowBanner(bool value)
        {
            Count("ShowDefaultAchievementBanner");
            Argue(std::string("banner ") + (value ? "true" : "false"));
        }
        void ShowSpecific(String* board, int32_t scope)
        {
            Count("ShowSpecificLeaderboardUI");
            Argue("specific " + Text(board) + " " + std::to_string(scope));
        }
        intptr_t BoardLoadScores(gc::GcLeaderboard* wrapper, String* id, int32_t first, int32_t count, managed::Array* filter, int32_t userScope,
                                 int32_t timeScope, Object*)
        {
            Count("GcLeaderboard_LoadScores");
            // Fields are joined by single spaces in parameter order. Id "b", first 1, count 10, no
            // filter, scopes 0 and 2 and a wrapper give "board b 1 10 null 0 2 wrapper". A null
            // filter is spelled out before its length is asked for, which keeps it distinct from
            // an empty one, written as 0.
            Argue("board " + Text(id) + " " + std::to_string(first) + " " + std::to_string(count) + " " +
                  (filter == nullptr ? std::string("null") : std::to_string(managed::ArrayGetLength(filter))) + " " + std::to_string(userScope) +
                  " " + std::to_string(timeScope) + (wrapper != nullptr ? " wrapper" : " no wrapper"));
            // The post-increment hands out the current value and moves on, so consecutive loads
            // get different handles.
            return g_Bridge.nextHandle++;
        }
        bool BoardLoading(intptr_t handle)
        {
            Count("GcLeaderboard_Loading");
            // Looked up by handle, so boards loaded one after another can report different states.
            return g_Bridge.loading[handle];
        }
        // Counts only: the handle is not retired and its loading state stays as the test set it.
        void BoardDispose(intptr_t) { Count("GcLeaderboard_Dispose"); }

        // ---- Textures and the log ----
        int32_t TextureCreate(Object* texture, int32_t width, int32_t height, int32_t, int32_t, int32_t, intptr_t)
        {
            // The size is all that is kept of the request; format and the remaining parameters are
            // ignored, and no native texture is made.
            g_TextureSizes[texture] = {width, height};
            return 1;
        }
        // A texture that was never created here reads as 0 by 0, because operator[] inserts an
        // empty pair.
        int32_t TextureWidth(Object* texture) { return g_TextureSizes[texture].first; }
        int32_t TextureHeight(Object* texture) { return g_TextureSizes[texture].second; }
        // The message arrives by reference, hence the extra dereference. Level and context object
        // are dropped, so g_Log holds bare text.
        void InternalLog(int32_t, String* const* message, Object*) { g_Log.push_back(Text(*message)); }

        // The function's address is stored without its type, so the compiler cannot check it
        // against the managed declaration. Parameters and return type must be kept in step by
        // hand.
        struct Binding
        {
            const char* name;
            const void* function;
        };
// Joins adjacent string literals at compile time, so the argument must be a literal and not a
// variable.
#define GC_PLATFORM(name) "VeltoEngine.SocialPlatforms.GameCenter.GameCenterPlatform::" name
#define GC_BOARD(name) "VeltoEngine.SocialPlatforms.GameCenter.GcLeaderboard::" name
        // One row per bridge call. The part after "::" equals the name passed to Count in the
        // function bound to it; change both together. Texture and log calls are left out, so they
        // stay bound when the bridge is unbound.
        const Binding kBridgeBindings[] = {
            {GC_PLATFORM("Authenticate"), reinterpret_cast<const void*>(&Authenticate)},
            {GC_PLATFORM("GetAuthenticated"), reinterpret_cast<const void*>(&GetAuthenticated)},
            {GC_PLATFORM("Internal_UserName"), reinterpret_cast<const void*>(&UserName)},
            {GC_PLATFORM("Internal_UserID"), reinterpret_cast<const void*>(&UserID)},
            {GC_PLATFORM("GetIsUnderage"), reinterpret_cast<const void*>(&GetIsUnderage)},
            {GC_PLATFORM("GetUserImage"), reinterpret_cast<const void*>(&GetUserImage)},
            {GC_PLATFORM("LoadFriends"), reinterpret_cast<const void*>(&LoadFriends)},
            {GC_PLATFORM("InternalLoadAchievementDescriptions"), reinterpret_cast<const void*>(&LoadDescriptions)},
            {GC_PLATFORM("InternalLoadAchievements"), reinterpret_cast<const void*>(&LoadAchievements)},
            {GC_PLATFORM("InternalReportProgress"), reinterpret_cast<const void*>(&ReportProgress)},
            {GC_PLATFORM("InternalReportScore"), reinterpret_cast<const void*>(&ReportScore)},
            {GC_PLATFORM("InternalLoadScores"), reinterpret_cast<const void*>(&LoadScores)},
            {GC_PLATFORM("Internal_ShowAchievementsUI"), reinterpret_cast<const void*>(&ShowAchievementsUI)},
            {GC_PLATFORM("Internal_ShowLeaderboardUI"), reinterpret_cast<const void*>(&ShowLeaderboardUI)},
            {GC_PLATFORM("Internal_LoadUsers"), reinterpret_cast<const void*>(&LoadUsers)},
            {GC_PLATFORM("ResetAllAchievements"), reinterpret_cast<const void*>(&ResetAll)},
            {GC_PLATFORM("ShowDefaultAchievementBanner"), reinterpret_cast<const void*>(&ShowBanner)},
            {GC_PLATFORM("ShowSpecificLeaderboardUI"), reinterpret_cast<const void*>(&ShowSpecific)},
            {GC_BOARD("GcLeaderboard_LoadScores"), reinterpret_cast<const void*>(&BoardLoadScores)},
            {GC_BOARD("GcLeaderboard_Loading"), reinterpret_cast<const void*>(&BoardLoading)},
            {GC_BOARD("GcLeaderboard_Dispose"), reinterpret_cast<const void*>(&BoardDispose)},
        };
#undef GC_PLATFORM
#undef GC_BOARD

        // ---- The probes ----
        std::string LocalUserIdNow() { return Text(gc::GameCenterPlatform_GetLocalUser()->m_ID); }
        // Reads the local user's id while the callback is running, which shows whether the user
        // was already updated by then. For id "7" and success the line is "bool true as 7".
        void ProbeBool(bool value) { g_Heard.push_back(std::string("bool ") + (value ? "true" : "false") + " as " + LocalUserIdNow()); }
        // A failure without a message is heard as "text false <null>".
        void ProbeText(bool value, String* error) { g_Heard.push_back(std::string("text ") + (value ? "true " : "false ") + Text(error)); }
        void ProbeArray(managed::Array* array)
        {
            g_LastArray = array;
            g_Heard.push_back(array == nullptr ? std::string("array null") : "array " + std::to_string(managed::ArrayGetLength(array)));
        }
        // Null until DeclareProbes runs; the delegate makers below depend on it.
        managed::Class* g_ProbeClass = nullptr;

        void DeclareProbes(managed::Image* image)
        {
            using namespace managed;
            auto probes = DeclareDerivedClass(image, "GameCenterTests", "Probes", GetCoreClass("System", "Object"), kClassPublic | kClassAbstract);
            g_ProbeClass = probes.Get();
            probes.Method<&ProbeBool>("OnBool");
            probes.Method<&ProbeText>("OnText");
            // Declared as the base type System.Array, so one probe can serve delegates over arrays
            // of different element types.
            probes.Method<&ProbeArray>("OnArray").Param(0, GetCoreClass("System", "Array"));
        }

        // Brings the runtime up with the module image, the probe image and the few engine calls
        // the tests lean on, all registered ahead of Startup.
        class GameCenterEnvironment : public EngineTestEnvironment
        {
        public:
            void SetUp() override
            {
                RegisterGameCenterModuleImage();
                managed::RegisterImageContents("GameCenterTests.dll", &DeclareProbes);
                managed::AddInternalCall("VeltoEngine.Texture2D::Internal_CreateImpl", reinterpret_cast<const void*>(&TextureCreate));
                managed::AddInternalCall("VeltoEngine.Texture::GetDataWidth", reinterpret_cast<const void*>(&TextureWidth));
                managed::AddInternalCall("VeltoEngine.Texture::GetDataHeight", reinterpret_cast<const void*>(&TextureHeight));
                managed::AddInternalCall("VeltoEngine.DebugLogHandler::Internal_Log", reinterpret_cast<const void*>(&InternalLog));
                const char* arguments[] = {"VeltoManagedGameCenterApiTests"};
                managed::StartupOptions options;
                options.argumentCount = 1;
                options.arguments = arguments;
                ASSERT_TRUE(managed::Startup(options));
            }
            void TearDown() override { managed::Shutdown(); }
        };

        // Closes a one-parameter generic over the given class; the address of the argument serves
        // as an array of length one. Two-parameter delegates need a real array, as in TextProbe.
        managed::Class* ActionOf(managed::Class* argument, const char* name = "Action`1")
        {
            return managed::ClassInflate(managed::GetCoreClass("System", name), &argument, 1);
        }
        // The probe names are distinct, so the name alone selects the method.
        managed::Method* ProbeMethod(const char* name) { return managed::ClassGetMethodFromName(g_ProbeClass, name, -1); }
    }

    // Asks through the engine's own getters instead of reading g_TextureSizes directly.
    std::pair<int32_t, int32_t> TextureSize(VeltoEngine::Texture2D* texture)
    {
        return {VeltoEngine::Texture_get_width(texture), VeltoEngine::Texture_get_height(texture)};
    }

    // With false, null is registered under every bridge name. The change is global and lasts until
    // the next call, which is why the fixture binds again on both sides of a test.
    void BindBridge(bool bound)
    {
        for (const Binding& binding : kBridgeBindings)
            managed::AddInternalCall(binding.name, bound ? binding.function : nullptr);
    }

    managed::Class* ModuleClass(const char* nameSpace, const char* name)
    {
        return managed::ClassFromName(managed::ImageFromName(VeltoEngine::kGameCenterModuleImageName), nameSpace, name);
    }
    managed::Class* PlatformClass() { return ModuleClass("VeltoEngine.SocialPlatforms.GameCenter", "GameCenterPlatform"); }

    managed::Delegate* BoolProbe()
    {
        // The delegate has no target object, since the probes take no instance.
        return managed::DelegateNew(ActionOf(managed::GetCoreClass("System", "Boolean")), nullptr, ProbeMethod("OnBool"));
    }
    managed::Delegate* TextProbe()
    {
        // The order must match the parameters of ProbeText: the flag, then the error text.
        managed::Class* arguments[] = {managed::GetCoreClass("System", "Boolean"), managed::GetCoreClass("System", "String")};
        return managed::DelegateNew(managed::ClassInflate(managed::GetCoreClass("System", "Action`2"), arguments, 2), nullptr, ProbeMethod("OnText"));
    }
    managed::Delegate* ArrayProbe(const char* interfaceName)
    {
        // For an interface X the delegate type becomes Action<X[]>, with an array of rank 1.
        managed::Class* element = ModuleClass("VeltoEngine.SocialPlatforms", interfaceName);
        return managed::DelegateNew(ActionOf(managed::ArrayClassOf(element, 1)), nullptr, ProbeMethod("OnArray"));
    }

    void CallPlatform(const char* method, std::vector<void*> args)
    {
        // The number of arguments takes part in the lookup, so two entries in args find the
        // two-parameter overload.
        managed::Method* found = managed::ClassGetMethodFromName(PlatformClass(), method, int(args.size()));
        // A failed assertion leaves only this helper; the calling test carries on.
        ASSERT_NE(nullptr, found) << method;
        (void)managed::RuntimeInvoke(found, nullptr, args.data(), nullptr);
    }
    // Works like CallPlatform, but passes the wrapper as the instance the method runs on.
    void CallWrapper(gc::GcLeaderboard* wrapper, const char* method, std::vector<void*> args)
    {
        managed::Method* found = managed::ClassGetMethodFromName(ModuleClass("VeltoEngine.SocialPlatforms.GameCenter", "GcLeaderboard"), method,
                                                                 int(args.size()));
        ASSERT_NE(nullptr, found) << method;
        (void)managed::RuntimeInvoke(found, wrapper, args.data(), nullptr);
    }

    VeltoEngine::Texture2D* NewTexture(int32_t width, int32_t height) { return VeltoEngine::Texture2D_New(width, height); }

    void GameCenterTest::SetUp()
    {
        // Comes before the double is replaced, so any bridge call recorded during the reset is
        // wiped with the rest.
        gc::GameCenterPlatform_ResetStaticState();
        // A fresh object resets answers, counts, arguments and the next handle in one step,
        // including fields added later.
        g_Bridge = BridgeDouble{};
        g_Log.clear();
        g_Heard.clear();
        g_LastArray = nullptr;
        BindBridge(true);
    }
    // Restores the bridge after a test that unbound it, so the null entries do not outlive that
    // test.
    void GameCenterTest::TearDown() { BindBridge(true); }
}

using gamecentertests::GameCenterEnvironment;
VELTO_TEST_ENVIRONMENT(GameCenterEnvironment);
