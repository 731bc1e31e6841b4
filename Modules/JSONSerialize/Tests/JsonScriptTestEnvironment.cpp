// The JSON script-field tests: the script component's environment with the JSON test scripts, the
// managed serialization tables of every kind (the JSON ones included) and the calls the managed
// JsonUtility, curve, gradient and rect-offset classes make.
#include "Modules/JSONSerialize/JSONScriptFields.h"
#include "Modules/JSONSerialize/JsonUtility.h"
#include "Modules/JSONSerialize/Tests/JsonScriptFixtures.h"
#include "Runtime/Export/System/ManagedSystemCalls.h"
#include "Runtime/Misc/ModuleInterfaces.h"
#include "Runtime/Mono/ManagedSerialization/SerializationCommands.h"
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/Objects/NamedObject.h"

namespace
{
    // Objects of the classes a style refers to: its backgrounds' texture and its font.
    template<const TypeRecord* (*kType)()>
    class AssetStandIn : public NamedObject
    {
    public:
        AssetStandIn(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}
        const TypeRecord* GetType() const override { return kType(); }
    };
    const TypeRecord* TextureType() { return TYPEOF(Texture2D); }
    const TypeRecord* FontType() { return TYPEOF(Font); }

    class JsonScriptTestEnvironment : public ScriptComponentTestEnvironment
    {
    protected:
        void BeforeEngineClasses() override
        {
            ScriptComponentTestEnvironment::BeforeEngineClasses();
            ProvideEngineClassImplementation(ClassID::Texture2D, ConcreteClassImplementation<AssetStandIn<&TextureType>>());
            ProvideEngineClassImplementation(ClassID::Font, ConcreteClassImplementation<AssetStandIn<&FontType>>());
        }
        void AfterEngineClasses() override
        {
            ScriptComponentTestEnvironment::AfterEngineClasses();
            json_fixtures::DeclareImages();
            SetIIMGUI(&json_fixtures::GetGUIModuleDouble());
            RegisterManagedSystemCalls();
            RegisterJsonUtilityInternalCalls();
            InstallManagedSerializationLayer();
            InitializeManagedSerialization();
            CreateJSONTransferCallbackTables();
        }
        void TearDown() override
        {
            // The last test's objects were still on the stack at its own collection: their
            // finalisers release the native curves and gradients they own.
            CollectManagedGarbage();
            CleanupManagedSerialization();
            SetIIMGUI(nullptr);
            ScriptComponentTestEnvironment::TearDown();
        }
    };
}

VELTO_TEST_ENVIRONMENT(JsonScriptTestEnvironment);
