// PlayerTests.CatalogReadScript: at Start reads the bundle's asset-catalog files through
// System.IO.File as a script does, logs one line per probe and quits:
//   "CatalogReadScript: exists <path> <True|False>" for "res:Greeting" and "res:Missing",
//   "CatalogReadScript: read <path> '<text>'" for "res:Greeting" and "res:/Levels/Two", or
//   "CatalogReadScript: read <path> raised <exception class>: <message>" for what cannot be read
//   ("res:Missing"), and the same for writing "res:Greeting".
#include "Testing/PlayerScripts/CatalogReadScript.h"

#include <string>

#include "ManagedApi/CoreModule/ApplicationApi.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/DebugApi.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedObjects.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace PlayerTests
{
    namespace
    {
        // Needs no fields: every probe runs within the one Start call.
        class CatalogReadScript : public VeltoEngine::MonoBehaviour
        {
        };

        // The UTF-8 buffer belongs to the caller and goes back through FreeText, so the text is
        // copied out first. The copy ends at the first null character.
        std::string CatalogUtf8(managed::String* text)
        {
            char* utf8 = managed::StringToUtf8(text);
            std::string copy(utf8);
            managed::FreeText(utf8);
            return copy;
        }

        void CatalogLog(const std::string& line) { VeltoEngine::Debug_Log(managed::StringNew(("CatalogReadScript: " + line).c_str())); }

        // Names the class of the exception object itself, so a derived exception appears under its
        // own name and not that of a base class.
        std::string CatalogRaised(const managed::Raised& raised)
        {
            managed::Object* exception = raised.GetException();
            return std::string("raised ") + managed::ClassGetName(managed::ObjectGetClass(exception)) + ": " +
                   CatalogUtf8(managed::ExceptionGetMessage(exception));
        }

        // The whole line is built before CatalogLog is called. A read that raises therefore logs
        // nothing from the try block, and each path yields exactly one line, with its text or with
        // the exception.
        void CatalogRead(const char* path)
        {
            try
            {
                CatalogLog(std::string("read ") + path + " '" + CatalogUtf8(managed::FileReadAllText(managed::StringNew(path))) + "'");
            }
            catch (const managed::Raised& raised)
            {
                CatalogLog(std::string("read ") + path + " " + CatalogRaised(raised));
            }
        }

        void CatalogReadScriptStart(CatalogReadScript*)
        {
            for (const char* path : {"res:Greeting", "res:Missing"})
                CatalogLog(std::string("exists ") + path + (managed::FileExists(managed::StringNew(path)) ? " True" : " False"));
            // "res:Missing" is read although the probe above covers it too, to show which
            // exception a failed read raises.
            for (const char* path : {"res:Greeting", "res:/Levels/Two", "res:Missing"})
                CatalogRead(path);
            // The write comes last, so the reads above see the file before any attempt to change
            // it. "done" appears if the write raises nothing; otherwise the exception is logged in
            // the same form as for a read.
            try
            {
                managed::FileWriteAllText(managed::StringNew("res:Greeting"), managed::StringNew("changed"));
                CatalogLog("write res:Greeting done");
            }
            catch (const managed::Raised& raised)
            {
                CatalogLog("write res:Greeting " + CatalogRaised(raised));
            }
            // Reached after failed reads and a failed write as well, because their exceptions are
            // caught and turned into log lines above.
            VeltoEngine::Application_Quit();
        }
    }

    void DeclareCatalogReadScript(managed::Image* image)
    {
        using namespace managed;
        auto script = DeclareClass<CatalogReadScript>(image, "PlayerTests", "CatalogReadScript", ClassOf<VeltoEngine::MonoBehaviour>());
        // The engine calls the method by the name "Start"; it is the script's only entry point.
        script.InstanceMethod<&CatalogReadScriptStart>("Start", kMethodPrivate);
    }
}
