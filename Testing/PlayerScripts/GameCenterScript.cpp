// PlayerTests.GameCenterScript: at Start it signs the local player in through the social platform
// and logs "GameCenterScript: authenticate <1|0> <error or null>". Signed in, it reports the score
// 1234 to "board1" ("GameCenterScript: report <1|0>"), then loads the board's top score
// ("GameCenterScript: top <value> rank <rank>", or "GameCenterScript: no scores") and quits; a
// failed sign-in quits at once. After kGameCenterScriptTimeoutMs without an answer it logs
// "GameCenterScript: timed out" and quits.
#include "Testing/PlayerScripts/GameCenterScript.h"

#include <chrono>
#include <string>

#include "ManagedApi/CoreModule/ApplicationApi.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/DebugApi.h"
#include "ManagedApi/GameCenterModule/GameCenterPlatform.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace PlayerTests
{
    namespace
    {
        namespace gcs = VeltoEngine::SocialPlatforms;

        void GameCenterScriptLog(const std::string& message) { VeltoEngine::Debug_Log(managed::StringNew(("GameCenterScript: " + message).c_str())); }

        // Holds only the instance's own flag; the rest of the state is in the statics below,
        // because the answers arrive in static methods that get no instance.
        class GameCenterScript : public VeltoEngine::MonoBehaviour
        {
        public:
            bool m_Finished;
        };

        // Set in Start and read by Update for the timeout. These statics serve one run at a time:
        // another Start overwrites them.
        std::chrono::steady_clock::time_point s_GameCenterStartedAt;
        bool s_GameCenterFinished = false;
        // The class in which GameCenterDelegate looks up the handlers. Start has to set it before
        // the first delegate is made.
        managed::Class* s_GameCenterScriptClass = nullptr;

        // A null text becomes the word "null", which is how a sign-in without an error is logged.
        // Other text is copied before its buffer is freed.
        std::string GameCenterText(managed::String* text)
        {
            if (text == nullptr)
                return "null";
            char* utf8 = managed::StringToUtf8(text);
            std::string result = utf8;
            managed::FreeText(utf8);
            return result;
        }

        // The common end of the failed sign-in, the scores and the timeout. The flag keeps later
        // Updates from logging a timeout while the player is quitting.
        void GameCenterFinish()
        {
            s_GameCenterFinished = true;
            VeltoEngine::Application_Quit();
        }

        // Builds the callback for a static handler from its argument classes: {Boolean, String}
        // with "OnAuthenticated" gives an Action`2 bound to the method of that name with two
        // parameters. Only one or two arguments fit, and the name has to match one declared at the
        // end of the file.
        managed::Delegate* GameCenterDelegate(std::initializer_list<managed::Class*> arguments, const char* method)
        {
            const char* generic = arguments.size() == 1 ? "Action`1" : "Action`2";
            managed::Class* action = managed::ClassInflate(managed::GetCoreClass("System", generic), arguments.begin(), int(arguments.size()));
            return managed::DelegateNew(action, nullptr, managed::ClassGetMethodFromName(s_GameCenterScriptClass, method, int(arguments.size())));
        }

        // Last link of the chain; it ends the run whether or not there are scores.
        void GameCenterOnScores(managed::Array* scores)
        {
            if (managed::ArrayGetLengthOrZero(scores) == 0)
                GameCenterScriptLog("no scores");
            else
            {
                // The first element is taken as the top score. The array is typed by the interface
                // ISocialScore, and the cast relies on its elements being SocialScore objects.
                auto* top = static_cast<gcs::SocialScore*>(managed::ArrayGetRef(scores, 0));
                GameCenterScriptLog("top " + std::to_string(gcs::SocialScore_get_value(top)) + " rank " + std::to_string(gcs::SocialScore_get_rank(top)));
            }
            GameCenterFinish();
        }

        // Loads the scores even when the report failed, so the log shows both answers.
        void GameCenterOnReported(bool success)
        {
            GameCenterScriptLog(std::string("report ") + (success ? "1" : "0"));
            // The delegate needs the class of an array of ISocialScore, which is found by name in
            // the module's image and then wrapped as a one-dimensional array.
            managed::Class* score = managed::ClassFromName(managed::ImageFromName(VeltoEngine::kGameCenterModuleImageName), "VeltoEngine.SocialPlatforms",
                                                           "ISocialScore");
            gcs::GameCenter::GameCenterPlatform_LoadScores(managed::StringNew("board1"), GameCenterDelegate({managed::ArrayClassOf(score, 1)}, "OnScores"));
        }

        void GameCenterOnAuthenticated(bool success, managed::String* error)
        {
            GameCenterScriptLog(std::string("authenticate ") + (success ? "1 " : "0 ") + GameCenterText(error));
            if (!success)
            {
                GameCenterFinish();
                return;
            }
            // The board's name has to be the same as the one OnReported loads.
            VeltoEngine::SocialApi_ReportScore(1234, managed::StringNew("board1"), GameCenterDelegate({managed::GetCoreClass("System", "Boolean")}, "OnReported"));
        }

        void GameCenterScriptStart(GameCenterScript* self)
        {
            s_GameCenterScriptClass = managed::ObjectGetClass(self);
            s_GameCenterStartedAt = std::chrono::steady_clock::now();
            s_GameCenterFinished = false;
            self->m_Finished = false;
            // Comes last because the handler uses the class and the flag set above, and an answer
            // could arrive before this call returns.
            gcs::GameCenter::GameCenterPlatform_AuthenticateWithError(
                nullptr, GameCenterDelegate({managed::GetCoreClass("System", "Boolean"), managed::GetCoreClass("System", "String")}, "OnAuthenticated"));
        }

        // Only watches the time; the answers drive everything else. The limit covers the whole
        // chain from Start, not each request, and the steady clock keeps changes of the system
        // time out of it.
        void GameCenterScriptUpdate(GameCenterScript* self)
        {
            if (self->m_Finished || s_GameCenterFinished)
                return;
            const auto waited = std::chrono::steady_clock::now() - s_GameCenterStartedAt;
            if (waited > std::chrono::milliseconds(kGameCenterScriptTimeoutMs))
            {
                self->m_Finished = true;
                GameCenterScriptLog("timed out");
                GameCenterFinish();
            }
        }
    }

    void DeclareGameCenterScript(managed::Image* image)
    {
        using namespace managed;
        auto script = DeclareClass<GameCenterScript>(image, "PlayerTests", "GameCenterScript", ClassOf<VeltoEngine::MonoBehaviour>());
        script.Field("m_Finished", &GameCenterScript::m_Finished, kFieldPrivate | kFieldNotSerialized);
        script.InstanceMethod<&GameCenterScriptStart>("Start", kMethodPrivate);
        script.InstanceMethod<&GameCenterScriptUpdate>("Update", kMethodPrivate);
        // The three handlers are declared with Method and take no self, which matches the null
        // target in GameCenterDelegate.
        script.Method<&GameCenterOnAuthenticated>("OnAuthenticated", kMethodPrivate);
        script.Method<&GameCenterOnReported>("OnReported", kMethodPrivate);
        // The parameter is declared as System.Array, the base of all arrays, so the handler can
        // take the array of ISocialScore that the delegate passes.
        script.Method<&GameCenterOnScores>("OnScores", kMethodPrivate).Param(0, GetCoreClass("System", "Array"));
    }
}
