// PlayerTests.MasterScript (--driver MasterScript on a --master-server bundle): one side of a
// master-server run, by the environment variable VELTO_TEST_MASTER_ROLE, against the master server at
// 127.0.0.1 on the port in VELTO_TEST_MASTER_PORT.
//   "server": at Awake starts a server for four players on a port the kernel picks and registers it
//     under the game type "velto-test"; logs "MasterScript: registered row <id>" when the master
//     server answered, and quits once the file named by VELTO_TEST_MASTER_STOP exists.
//   "client": at Awake asks for the hosts of "velto-test"; logs "MasterScript: hosts <n>" when the
//     list arrived (event 4), and quits.
// Either side logs "MasterScript: failed to connect <error>", "MasterScript: disconnected <reason>" or,
// after kMasterScriptGiveUpSeconds, "MasterScript: gave up", and quits.
#include "Testing/PlayerScripts/MasterScript.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "ManagedApi/CoreModule/ApplicationApi.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/DebugApi.h"
#include "Modules/Networking/MasterServerInterface.h"
#include "Modules/Networking/NetworkManager.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace PlayerTests
{
    namespace
    {
        constexpr const char* kMasterPrefix = "MasterScript: ";
        constexpr const char* kMasterGameType = "velto-test";
        // Puts the common prefix before each message, so callers pass only the part that differs.
        void MasterScriptLog(const std::string& message) { VeltoEngine::Debug_Log(managed::StringNew((kMasterPrefix + message).c_str())); }

        class MasterScript : public VeltoEngine::MonoBehaviour
        {
        public:
            bool m_Server;
            // Set once a quit was requested; from then on MasterScriptUpdate does nothing.
            bool m_Done;
        };

        // Start of the give-up period, kept outside the managed class and so shared by all
        // instances. The steady clock keeps changes of the system time from shortening or
        // stretching the wait.
        std::chrono::steady_clock::time_point s_MasterAwakeAt;

        // Requests the quit once, however many paths reach it. The master server callbacks do not
        // test m_Done themselves, so one that arrives after the request can still log, but its
        // call here has no effect.
        void MasterScriptQuit(MasterScript* self)
        {
            if (self->m_Done)
                return;
            self->m_Done = true;
            VeltoEngine::Application_Quit();
        }

        // Reads the role and the port, points the master server interface at the local server and
        // sends the one request of this side. The answer comes later through the callbacks below,
        // while MasterScriptUpdate watches the time.
        void MasterScriptAwake(MasterScript* self)
        {
            s_MasterAwakeAt = std::chrono::steady_clock::now();
            // Cleared before the first path that can fail, because MasterScriptQuit returns early
            // when it is set.
            self->m_Done = false;
            const char* role = std::getenv("VELTO_TEST_MASTER_ROLE");
            // Any other value, or an unset variable, makes this side the client.
            self->m_Server = role != nullptr && std::string(role) == "server";
            NetworkManager* manager = GetNetworkManagerPtr();
            MasterServerInterface* master = GetMasterServerInterfacePtr();
            if (manager == nullptr || master == nullptr)
            {
                MasterScriptLog("the bundle has no network manager or master server interface");
                MasterScriptQuit(self);
                return;
            }
            const char* port = std::getenv("VELTO_TEST_MASTER_PORT");
            // atoi gives 0 for text that does not start with a number, so a missing and an
            // unreadable port are both refused by the range test below.
            const int number = port != nullptr ? std::atoi(port) : 0;
            if (number <= 0 || number > 65535 || !master->m_MasterServerAddress.SetBinaryAddress("127.0.0.1"))
            {
                MasterScriptLog("no master server port in VELTO_TEST_MASTER_PORT");
                MasterScriptQuit(self);
                return;
            }
            // The range test makes this cast lossless; without it 70000 would wrap to port 4464.
            // The address must be complete before the query or the registration below uses it.
            master->m_MasterServerAddress.port = uint16_t(number);
            if (!self->m_Server)
            {
                MasterScriptLog("querying");
                master->QueryHostList(kMasterGameType);
                return;
            }
            // Four players and port 0, which leaves the choice of port to the system; the port in
            // use is therefore read back from the manager for the log. The server has to be
            // running before it is registered.
            if (!manager->InitializeServer(4, 0))
            {
                MasterScriptLog("the server did not start");
                MasterScriptQuit(self);
                return;
            }
            MasterScriptLog("registering port " + std::to_string(manager->GetListenPort()));
            master->RegisterHost(kMasterGameType, "MasterScript game", "a process test");
        }

        void MasterScriptUpdate(MasterScript* self)
        {
            if (self->m_Done)
                return;
            // The limit counts from Awake and holds for both roles. A server that registered
            // successfully also gives up here if its stop file has not appeared in time.
            if (std::chrono::steady_clock::now() - s_MasterAwakeAt > std::chrono::seconds(kMasterScriptGiveUpSeconds))
            {
                MasterScriptLog("gave up");
                MasterScriptQuit(self);
                return;
            }
            const char* stop = std::getenv("VELTO_TEST_MASTER_STOP");
            // Only the existence of the file counts, not its content. Without the variable a
            // server runs until the time limit or a failure ends it.
            if (self->m_Server && stop != nullptr && access(stop, F_OK) == 0)
            {
                MasterScriptLog("stopping");
                MasterScriptQuit(self);
            }
        }

        // A successful registration is the one event that keeps the script running, since the
        // server must stay up for clients to find it. A host list, even an empty one ("hosts 0"),
        // ends the run, and so does any other event, which is logged by its number.
        void MasterScriptOnMasterServerEvent(MasterScript* self, int32_t event)
        {
            MasterServerInterface* master = GetMasterServerInterfacePtr();
            if (event == kRegistrationSucceeded && master != nullptr)
                MasterScriptLog("registered row " + std::to_string(master->GetRowID()));
            else if (event == kHostListReceived && master != nullptr)
            {
                MasterScriptLog("hosts " + std::to_string(master->GetHostList().size()));
                MasterScriptQuit(self);
            }
            else
            {
                MasterScriptLog("event " + std::to_string(event));
                MasterScriptQuit(self);
            }
        }

        // Ends the run at once instead of leaving it to wait for the time limit.
        void MasterScriptOnFailedToConnectToMasterServer(MasterScript* self, int32_t error)
        {
            MasterScriptLog("failed to connect " + std::to_string(error));
            MasterScriptQuit(self);
        }

        // Applies to a registered server as well: losing the master server ends its run without
        // the stop file.
        void MasterScriptOnDisconnectedFromMasterServer(MasterScript* self, int32_t reason)
        {
            MasterScriptLog("disconnected " + std::to_string(reason));
            MasterScriptQuit(self);
        }
    }

    void DeclareMasterScript(managed::Image* image)
    {
        using namespace managed;
        auto script = DeclareClass<MasterScript>(image, "PlayerTests", "MasterScript", ClassOf<VeltoEngine::MonoBehaviour>());
        // Neither field is serialized, as Awake sets both before Update reads them.
        script.Field("m_Server", &MasterScript::m_Server, kFieldPrivate | kFieldNotSerialized);
        script.Field("m_Done", &MasterScript::m_Done, kFieldPrivate | kFieldNotSerialized);
        script.InstanceMethod<&MasterScriptAwake>("Awake", kMethodPrivate);
        script.InstanceMethod<&MasterScriptUpdate>("Update", kMethodPrivate);
        // The engine finds messages by these managed names, so they must stay as they are even if
        // the C++ functions are renamed. The int32_t parameter of each callback receives the
        // event, error or reason as a plain number.
        script.InstanceMethod<&MasterScriptOnMasterServerEvent>("OnMasterServerEvent", kMethodPrivate);
        script.InstanceMethod<&MasterScriptOnFailedToConnectToMasterServer>("OnFailedToConnectToMasterServer", kMethodPrivate);
        script.InstanceMethod<&MasterScriptOnDisconnectedFromMasterServer>("OnDisconnectedFromMasterServer", kMethodPrivate);
    }
}
