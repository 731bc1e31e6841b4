#include "Runtime/Misc/Assets/Tests/AssetsTestSupport.h"

#include <cstdarg>
#include <cstdio>

#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/Assets/ResourceManager.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Utilities/CoreServices.h"

VELTO_IMPLEMENT_OBJECT_TRANSFERS(ReferencingAsset)
VELTO_IMPLEMENT_OBJECT_TRANSFERS(RendererDouble)

namespace
{
    ScriptingClassPtr s_AssetHolderClass = nullptr;
    ScriptingClassPtr s_AsyncOperationClass = nullptr;
    // Not reset by SetUp. CompletionEventCount returns a reference, so a test can zero it before
    // counting.
    int s_CompletionEvents = 0;

    // VeltoEngine.AsyncOperation: the native operation's address in its first field.
    class FixtureAsyncOperation : public managed::Object
    {
    public:
        void* m_Ptr;
    };
    // Stands in for the managed event method and only counts its calls.
    void FixtureInvokeCompletionEvent(managed::Object*) { ++s_CompletionEvents; }

    void DeclareAsyncOperation(managed::Image* image)
    {
        auto operation = managed::DeclareClass<FixtureAsyncOperation>(image, "VeltoEngine", "AsyncOperation");
        operation.Field("m_Ptr", &FixtureAsyncOperation::m_Ptr, managed::kFieldPrivate);
        // The method name is the one InvokeAsyncOperationCompletionEvent is documented to call, so
        // it must stay in step with it.
        operation.InstanceMethod<&FixtureInvokeCompletionEvent>("InvokeCompletionEvent");
        s_AsyncOperationClass = operation.Get();
    }

    void DeclareAssetHolder(managed::Image* image)
    {
        auto holder = managed::DeclareDerivedClass(image, "Game", "AssetHolder", mono_fixtures::GetClasses().monoBehaviour);
        // The field has the engine's base object type, so a test can point a holder at a wrapper
        // of any engine class.
        holder.FieldAt("target", managed::TypeRef{mono_fixtures::GetClasses().object});
        s_AssetHolderClass = holder.Get();
    }

    class AssetsTestEnvironment : public MonoTestEnvironment
    {
    protected:
        void BeforeEngineClasses() override
        {
            MonoTestEnvironment::BeforeEngineClasses();
            // Material, Texture2D and MeshRenderer are played by small test classes, while the
            // resource manager below is the real one.
            ProvideEngineClassImplementation(ClassID::Material, ConcreteClassImplementation<ReferencingAsset>());
            ProvideEngineClassImplementation(ClassID::Texture2D, ConcreteClassImplementation<PlainAsset>());
            ProvideEngineClassImplementation(ClassID::MeshRenderer, ConcreteClassImplementation<RendererDouble>());
            ProvideResourceManagerClassImplementation();
        }
        void AfterEngineClasses() override
        {
            // The base class goes first, because DeclareAssetHolder derives its class from the
            // fixture classes.
            MonoTestEnvironment::AfterEngineClasses();
            // The core module is declared by now: the holder's contents run at once.
            managed::RegisterImageContents("Assembly-CSharp.dll", &DeclareAssetHolder);
            managed::RegisterImageContents("VeltoEngine.CoreModule.dll", &DeclareAsyncOperation);
        }
    };

    std::string s_AssetsPrinted;
    bool RecordAssetsPrint(int, const char* format, va_list args)
    {
        // A message longer than 2047 characters is cut off, so a test should not look for text
        // beyond that in a single print.
        char buffer[2048];
        vsnprintf(buffer, sizeof(buffer), format, args);
        s_AssetsPrinted += buffer;
        return false;
    }

    // Supplies the engine's base object class and answers null for other members.
    void* EngineObjectClassOnly(CoreScriptingMember member)
    {
        return member == kCoreEngineObjectClass ? mono_fixtures::GetClasses().object : nullptr;
    }
}

VELTO_TEST_ENVIRONMENT(AssetsTestEnvironment);

ScriptingClassPtr AssetHolderClass() { return s_AssetHolderClass; }
ScriptingClassPtr AsyncOperationClass() { return s_AsyncOperationClass; }
int& CompletionEventCount() { return s_CompletionEvents; }

void SetHolderTarget(ScriptingObjectPtr holder, ScriptingObjectPtr target)
{
    // Looked up on the holder's own class and not checked, so the holder must have a "target"
    // field. The reference is then written straight to the field's offset inside the object.
    ScriptingFieldPtr field = ScriptingClassGetFieldFromName(ScriptingObjectGetClass(holder), "target");
    *reinterpret_cast<ScriptingObjectPtr*>(reinterpret_cast<char*>(holder) + ScriptingFieldGetOffset(field)) = target;
}

void AssetsTest::SetUp()
{
    MonoTest::SetUp();
    // Copies of the records are taken before the test body runs, so a test may install its own
    // doubles freely.
    m_SavedAssets = GetAssetsServices();
    m_SavedLoading = GetLoadingServices();
    m_SavedLoop = GetPlayerLoopServices();
    m_SavedObjects = GetObjectServices();
    // Changes one member of a copy of the current record, which keeps the others as they were.
    ScriptingServices scripting = GetScriptingServices();
    scripting.getCoreMember = &EngineObjectClassOnly;
    InstallScriptingServices(scripting);
    // Cleared before the hook is set, so Printed holds only this test's output.
    s_AssetsPrinted.clear();
    m_SavedPrintHook = GetCoreServices().logPrintHook;
    SetLogPrintHook(&RecordAssetsPrint);
}

void AssetsTest::TearDown()
{
    // The hook and records go back before the base class tears down, so that step runs without
    // this test's doubles.
    SetLogPrintHook(m_SavedPrintHook);
    InstallObjectServices(m_SavedObjects);
    InstallPlayerLoopServices(m_SavedLoop);
    InstallLoadingServices(m_SavedLoading);
    InstallAssetsServices(m_SavedAssets);
    MonoTest::TearDown();
}

const std::string& AssetsTest::Printed() const { return s_AssetsPrinted; }
