// Binding a script component to its script: changing scripts, refusing a scriptable-object script
// on a game object, clones, the warnings while playing, and the script asset's stored form.
#include <cstdlib>
#include <unistd.h>

#include "Runtime/Misc/AnimationModuleInterface.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoServices.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/GameCode/GameCodeServices.h"
#include "Runtime/Serialize/CachedTransferStream.h"
#include "Runtime/Serialize/MemoryCacheStreams.h"
#include "Runtime/Serialize/ObjectCopy.h"
#include "Runtime/Serialize/Persistent/SerializedFile.h"
#include "Runtime/Serialize/StreamWriteTransfer.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeGenerateTransfer.h"
#include "Testing/SerializedWriter/SerializedFileWriter.h"

using Messages = std::vector<std::string>;

// The log is compared as a whole, so it fixes more than the order of the two messages.
// ThrowingAwake has an Awake that records itself and Lifecycle has an OnDestroy, and neither may
// appear: swapping the script of a live component sends the old instance OnDisable and the new one
// OnEnable, nothing else.
TEST_F(ScriptComponentTest, ChangingAnEnabledBehavioursScriptDisablesTheOldAndEnablesTheNewInstance)
{
    MonoScript* lifecycle = CreateMonoScriptForClass(classes.lifecycle);
    MonoScript* throwing = CreateMonoScriptForClass(classes.throwingAwake);
    GameObject* go = NewGameObject("Player");
    MonoBehaviour* behaviour = CreateObjectOfType<MonoBehaviour>();
    go->AddComponentInternal(behaviour);
    behaviour->SetScript(lifecycle->GetInstanceID());
    behaviour->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    RunFrame();
    // Drops what the first script recorded while it woke and ran its frame, so that only messages
    // caused by the swap are compared.
    Log().clear();
    behaviour->SetScript(throwing->GetInstanceID());
    EXPECT_EQ(Log(), (Messages{"Lifecycle.OnDisable", "ThrowingAwake.OnEnable"}));
    EXPECT_EQ(behaviour->GetScript(), throwing);
    // Assigning the same script again rebuilds nothing.
    ScriptingObjectPtr instance = behaviour->GetInstance();
    behaviour->SetScript(throwing->GetInstanceID());
    EXPECT_EQ(behaviour->GetInstance(), instance);
}

// Game.Settings derives from ScriptableObject. The component is attached before the script is
// assigned, so the assignment already sees a game object; a refusal must leave neither a script
// reference (instance ID 0) nor a managed instance behind.
TEST_F(ScriptComponentTest, AScriptComponentOnAGameObjectRefusesAScriptableObjectScript)
{
    MonoScript* settings = CreateMonoScriptForClass(classes.settings);
    MonoBehaviour* behaviour = CreateObjectOfType<MonoBehaviour>();
    NewGameObject("Holder")->AddComponentInternal(behaviour);
    behaviour->SetScript(settings->GetInstanceID());
    EXPECT_EQ(behaviour->GetScriptInstanceID(), 0);
    EXPECT_EQ(behaviour->GetInstance(), nullptr);
}

// The script cache is shared per class, while the managed instance belongs to one component: the
// clone must end up with the same cache pointer but an instance of its own.
TEST_F(ScriptComponentTest, ACloneGetsItsSourcesScript)
{
    MonoBehaviour* source = AddScript(NewGameObject("Source"), classes.lifecycle);
    MonoBehaviour* clone = CreateObjectOfType<MonoBehaviour>();
    NewGameObject("Clone")->AddComponentInternal(clone);
    // The copy goes through a replaceable service pointer, so the test stops here when none is
    // installed instead of calling through null.
    ASSERT_NE(GetGameCodeServices().copyScript, nullptr);
    GetGameCodeServices().copyScript(*source, *clone);
    EXPECT_EQ(clone->GetClass(), classes.lifecycle);
    EXPECT_EQ(clone->GetScriptCache(), source->GetScriptCache());
    EXPECT_NE(clone->GetInstance(), nullptr);
    EXPECT_NE(clone->GetInstance(), source->GetInstance());
}

// The player's world always plays: the warnings are always given.
TEST_F(ScriptComponentTest, UnusableAndMissingScriptsWarnWithTheirNames)
{
    // Only messages logged while the capture lives are collected, so it has to exist before the
    // first component is given its class.
    ScriptLogCapture log;
    AddScript(NewGameObject("Loud"), classes.abstractScript);
    EXPECT_EQ(log.Count("The class named 'Game.AbstractScript' is abstract. The script class can't be abstract!"), 1);
    MonoBehaviour* missing = CreateObjectOfType<MonoBehaviour>();
    NewGameObject("Lost")->AddComponentInternal(missing);
    // With a null class there is no script name to report, so the warning identifies the component
    // by its game object, 'Lost'.
    missing->SetScriptClass(nullptr);
    EXPECT_EQ(log.Count("The referenced script on this Behaviour (Game Object 'Lost') is missing!"), 1);
}

namespace
{
    // A script asset as stored by type-tree version 1: an assembly identifier in place of the
    // assembly name and namespace.
    struct OldScriptForm
    {
        core::string name{"OldScript"};
        int32_t executionOrder = 0;
        ScriptPropertiesHash hash;
        core::string className{"Lifecycle"};
        core::string identifier;
        bool isEditorScript = false;

        // The stored type name is that of the real asset, not of this struct.
        static const char* GetTypeString() { return "MonoScript"; }
        // Runs twice for each form: once to write the bytes and once to generate the type tree
        // that describes them. Both come from the same calls, so a changed order, name or
        // alignment changes data and tree together. The strings vary in length, hence the Align
        // after each of them.
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(1);
            transfer.Transfer(name, "m_Name");
            transfer.Align();
            transfer.Transfer(executionOrder, "m_ExecutionOrder");
            transfer.Transfer(hash, "m_PropertiesHash");
            transfer.Transfer(className, "m_ClassName");
            transfer.Align();
            transfer.Transfer(identifier, "m_AssemblyIdentifier");
            transfer.Align();
            transfer.Transfer(isEditorScript, "m_IsEditorScript");
        }
    };

    // Writes the old form as object 1 of a serialized file and reads it into a new script asset.
    MonoScript* ReadOldScript(OldScriptForm& form)
    {
        dynamic_array<uint8_t> data;
        MemoryCacheWriter sink(data);
        CachedWriter cached;
        cached.InitWrite(sink);
        {
            // The block ends the lifetime of the stream writer and the transfer before Finish is
            // called on the cached writer beneath them.
            CachedTransferStreamWriter stream(cached);
            StreamWriteTransfer transfer(stream, 0, -2, 0);  // the current platform
            TransferRoot(transfer, form);
        }
        // Failures are reported with EXPECT because the ASSERT macros return without a value and
        // so cannot be used in a function that returns a pointer.
        EXPECT_TRUE(cached.Finish());
        TypeTree tree;
        GenerateTypeTreeOf(form, tree);
        serializedwriter::RawObject raw;
        // This ID is the one asked for in ReadObject below; the two must stay equal.
        raw.localID = 1;
        raw.classID = ClassID::MonoScript;
        raw.data.assign(data.begin(), data.end());
        // Only the address is stored, so the tree has to outlive the WriteFile call.
        raw.tree = &tree;
        serializedwriter::SerializedFileWriter writer;
        writer.AddRawObject(raw);

        // A writable array, since mkstemp replaces the six X characters in place with the name it
        // chose.
        char path[] = "/tmp/velto-oldscript-XXXXXX";
        const int descriptor = mkstemp(path);
        EXPECT_GE(descriptor, 0);
        // mkstemp both creates and opens the file. Just the unique name is needed, as the writer
        // and the reader take the path.
        close(descriptor);
        EXPECT_TRUE(writer.WriteFile(path));
        SerializedFile* file = VELTO_NEW(SerializedFile, kMemSerialization, kMemSerialization);
        ResourceImageGroup images;
        EXPECT_EQ(file->InitializeRead(core::string(path), images, 7168, false, 0, 0, -1), kSerializedFileLoadOK);
        MonoScript* script = CreateObjectOfType<MonoScript>();
        file->ReadObject(1, 0, true, nullptr, nullptr, *script);
        file->Release();
        unlink(path);
        // The caller owns the new asset and deletes it.
        return script;
    }
}

TEST_F(ScriptComponentTest, AnOldScriptAssetReadsItsAssemblyIdentifierAsAssemblyAndNamespace)
{
    // Both services are needed for reading a real file and are set up for this test alone; they
    // are taken down in reverse order at the end.
    CreateFileSystem();
    CreateAsyncReadManager();
    struct Case
    {
        const char* identifier;
        const char* assembly;
        const char* nameSpace;
    } cases[] = {
        {"Velto Engine Special", "VeltoEngine.dll", "VeltoEngine"},
        {"Velto Editor Special", "VeltoEditor.dll", "VeltoEditor"},
        {"Game", "Assembly - Game.dll", ""},
    };
    // The two special identifiers give an engine assembly and a namespace of the same name.
    // Another identifier is wrapped into an assembly name and leaves the namespace empty: "Game"
    // becomes "Assembly - Game.dll". The class name is stored separately and comes through
    // unchanged in each case.
    for (const Case& c : cases)
    {
        OldScriptForm form;
        form.identifier = c.identifier;
        MonoScript* script = ReadOldScript(form);
        EXPECT_EQ(script->GetAssemblyName(), c.assembly);
        EXPECT_EQ(script->GetNameSpace(), c.nameSpace);
        EXPECT_EQ(script->GetScriptClassName(), "Lifecycle");
        DeleteEngineObject(script);
    }
    DestroyAsyncReadManager();
    DestroyFileSystem();
}

TEST_F(ScriptComponentTest, TheEnabledAnimationBindingSwitchesOutsideAThousandth)
{
    const AnimationBindingRecord& record = RegisteredAnimationBinding();
    ASSERT_NE(record.binding, nullptr);
    EXPECT_EQ(record.type, TYPEOF(MonoBehaviour));
    EXPECT_EQ(record.kind, 24);
    GenericPropertyBindingRecord binding;
    // Both conditions must hold for a binding: "m_Enabled" is refused when the flag is true, and
    // "m_Name" is refused when it is false.
    EXPECT_FALSE(record.binding->GenerateBinding("m_Enabled", true, binding));
    EXPECT_FALSE(record.binding->GenerateBinding("m_Name", false, binding));
    ASSERT_TRUE(record.binding->GenerateBinding("m_Enabled", false, binding));

    MonoBehaviour* behaviour = AddScript(NewGameObject("Animated"), classes.lifecycle);
    BoundCurve bound;
    bound.targetObject = behaviour;
    EXPECT_EQ(TYPEOF_BUILTIN(bool), record.binding->BindValue(*behaviour, binding, bound.customIndex));
    struct Case
    {
        float value;
        bool enabled;
    } cases[] = {{0.0f, false}, {0.0011f, true}, {0.001f, false}, {-0.0011f, true}, {-0.001f, false}, {1.0f, true}};
    // The limit is exclusive and applies to the magnitude: 0.001 and -0.001 mean disabled, 0.0011
    // and -0.0011 mean enabled. The expected states alternate, so from the second case on each
    // value has to change the state left by the one before.
    for (const Case& c : cases)
    {
        record.binding->SetFloatValue(bound, c.value);
        EXPECT_EQ(behaviour->GetEnabled(), c.enabled) << c.value;
        // Reading gives the state and not the number written: after 0.0011 the curve value is 1.
        EXPECT_EQ(record.binding->GetFloatValue(bound), c.enabled ? 1.0f : 0.0f);
    }
}

namespace
{
    struct FieldTransferCall
    {
        int kind;
        ScriptingObjectPtr instance;
    };
    std::vector<FieldTransferCall> g_FieldTransfers;
    // Stands in for the service that transfers a script's own fields. It notes the call and moves
    // no data, so the stream holds just what the component itself writes. The list is global
    // because the service is a plain function pointer.
    void RecordFieldTransfer(Object&, ScriptingObjectPtr instance, MonoScriptCache*, int kind, void*) { g_FieldTransfers.push_back({kind, instance}); }
}

TEST_F(ScriptComponentTest, AStreamedScriptComponentReadsBackItsScriptAndBuildsTheInstance)
{
    // The whole table is saved and one entry replaced in a copy, so the other services keep
    // working and the last line can put the old table back.
    const MonoServices saved = GetMonoServices();
    MonoServices services = saved;
    services.transferScriptFields = &RecordFieldTransfer;
    InstallMonoServices(services);
    g_FieldTransfers.clear();

    MonoScript* script = CreateMonoScriptForClass(classes.lifecycle);
    // Neither component is put on a game object or woken; setting or reading the script must be
    // enough to build the instance.
    MonoBehaviour* source = CreateObjectOfType<MonoBehaviour>();
    source->SetScript(script->GetInstanceID());
    source->SetName("Stored");
    dynamic_array<uint8_t> data;
    WriteObjectToVector(*source, data);

    MonoBehaviour* read = CreateObjectOfType<MonoBehaviour>();
    ReadObjectFromVector(*read, data);
    EXPECT_EQ(read->GetScriptInstanceID(), script->GetInstanceID());
    EXPECT_STREQ(read->GetName(), "Stored");
    EXPECT_EQ(read->GetClass(), classes.lifecycle);
    EXPECT_NE(read->GetInstance(), nullptr);
    EXPECT_NE(read->GetInstance(), source->GetInstance());
    // The script's own fields follow, written from the source's instance and read into the new one.
    ASSERT_EQ(g_FieldTransfers.size(), 2u);
    // Kind 3 marks the call made while writing and kind 1 the call made while reading.
    EXPECT_EQ(g_FieldTransfers[0].kind, 3);
    EXPECT_EQ(g_FieldTransfers[0].instance, source->GetInstance());
    EXPECT_EQ(g_FieldTransfers[1].kind, 1);
    EXPECT_EQ(g_FieldTransfers[1].instance, read->GetInstance());
    InstallMonoServices(saved);
}
