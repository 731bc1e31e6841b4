/*
 * Gives the settings tests three tools: objects written to a serialized file and read back, a
 * capture of the printed log, and a double that records service calls as text. The read-back
 * helpers bring up the file system and the async read manager for one read and take them down
 * again. The log capture and the double keep their state in process-wide statics, so both are
 * reset when a recorder or a test starts. The fixture saves the installed service records first,
 * then installs the double, and puts the records back at the end.
 */
#include "Runtime/Misc/Settings/Tests/SettingsTestSupport.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/Settings/SettingsLayer.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/Serialize/Persistent/SerializedFile.h"
#include "Runtime/Serialize/TypeTreeReadTransfer.h"
#include "Testing/SerializedWriter/SerializedFileReadBack.h"
#include "Testing/Harness/Objects/ObjectModelTestEnvironment.h"

namespace
{
    class SettingsTestEnvironment : public ObjectModelTestEnvironment
    {
    protected:
        // Runs ahead of the engine classes' own set-up, so the conversions and class
        // implementations are in place by the time those classes are built.
        void BeforeEngineClasses() override
        {
            RegisterAllConversions();
            ProvideSettingsClassImplementations();
            ProvideTimeManagerClassImplementation();  // the managers' load is tested with the time manager too
        }
    };

    // Shared by all recorders: the hook is a plain function and has no recorder object to write
    // to.
    std::string s_SettingsPrinted;
    bool RecordSettingsPrint(int, const char* format, va_list args)
    {
        // vsnprintf cuts a longer print to 4095 characters plus the terminator, so text beyond
        // that is not found by Count.
        char buffer[4096];
        vsnprintf(buffer, sizeof(buffer), format, args);
        s_SettingsPrinted += buffer;
        return false;
    }

    // Common end of the round trips. It reads local id 1, so the object added to the writer must
    // carry that id.
    bool ReadFileBack(serializedwriter::SerializedFileWriter& writer, Object& target)
    {
        CreateFileSystem();
        CreateAsyncReadManager();
        const bool read = serializedwriter::WriteAndReadBack(writer, 1, target);
        // Only a target that was really filled is checked; after a failed read it is left as it
        // is.
        if (read)
            target.CheckConsistency();
        // Taken down in reverse order of creation, and on failure too, so the next read can create
        // both again.
        DestroyAsyncReadManager();
        DestroyFileSystem();
        return read;
    }
}

VELTO_TEST_ENVIRONMENT(SettingsTestEnvironment);

bool WriteAndReadBack(Object& written, Object& target, bool typeTrees)
{
    serializedwriter::SerializedFileWriter writer;
    writer.options.typeTrees = typeTrees;
    writer.AddObject(written, 1);
    return ReadFileBack(writer, target);
}

// raw.localID has to be 1, as MakeRawObject sets it, because that is the id read back.
bool ReadRawBack(const serializedwriter::RawObject& raw, Object& target)
{
    serializedwriter::SerializedFileWriter writer;
    writer.AddRawObject(raw);
    return ReadFileBack(writer, target);
}

bool ReadFileBytesBack(const std::vector<uint8_t>& file, Object& target)
{
    // A writable array and not a pointer to a literal, because mkstemp replaces the X characters
    // in place.
    char path[] = "/tmp/velto-settings-XXXXXX";
    const int descriptor = mkstemp(path);
    if (descriptor < 0)
        return false;
    // Only the unique name is needed from here on; the bytes are written and read through the
    // path.
    close(descriptor);
    CreateFileSystem();
    CreateAsyncReadManager();
    // The && skips the read when the bytes could not be written, so a partial file is not parsed.
    const bool read = serializedwriter::WriteBytes(path, file) && serializedwriter::ReadBack(path, 1, target);
    if (read)
        target.CheckConsistency();
    DestroyAsyncReadManager();
    DestroyFileSystem();
    // Reached whether or not the read worked, so no temporary file stays behind.
    unlink(path);
    return read;
}

// Clears the text before hooking in, so a recorder does not see what an earlier one caught.
SettingsLogRecorder::SettingsLogRecorder()
{
    s_SettingsPrinted.clear();
    SetLogPrintHook(RecordSettingsPrint);
}
// Sets the hook to null instead of restoring an earlier one, so recorders must not be nested: the
// end of the inner one would also stop the outer one.
SettingsLogRecorder::~SettingsLogRecorder() { SetLogPrintHook(nullptr); }
size_t SettingsLogRecorder::Count(const std::string& text) const
{
    size_t count = 0;
    // Moves on by one character after a hit, so overlapping hits count: "aa" is found twice in
    // "aaa".
    for (size_t at = s_SettingsPrinted.find(text); at != std::string::npos; at = s_SettingsPrinted.find(text, at + 1))
        ++count;
    return count;
}
const std::string& SettingsLogRecorder::Text() const { return s_SettingsPrinted; }

std::vector<std::string> StoredFieldsOf(Object& object)
{
    TypeTree tree;
    GenerateTypeTree(object, tree, 0);
    std::vector<std::string> fields;
    // Walks the direct children only; a nested struct appears as one entry with its type name,
    // without its own fields.
    for (TypeTreeIterator it = tree.Root().Children(); !it.IsNull(); it = it.Next())
        fields.push_back(std::string(it.Name()) + ":" + it.Type());
    return fields;
}

// ---------------------------------------------------------------------------------------------------
// The services double

#include "Runtime/Math/MathServices.h"
#include "Runtime/Misc/Settings/SettingsServices.h"
#include "Runtime/PlayerLoop/PlayerLoopServices.h"
#include "Runtime/SceneLoading/LoadingServices.h"

namespace
{
    SettingsServicesDouble& D() { return SettingsServicesDouble::Get(); }
    // Calls of all services go into one list, so a test can check their order across services as
    // well as their arguments.
    void Call(const std::string& text) { D().calls.push_back(text); }

    // entry.first is a std::string, so the key is compared by its text and not by its address.
    int32_t DoublePrefsGet(const char* key, int32_t fallback)
    {
        for (const auto& entry : D().preferences)
            if (entry.first == key)
                return entry.second;
        return fallback;
    }
    void DoublePrefsSet(const char* key, int32_t value)
    {
        Call("pref-set " + std::string(key) + " " + std::to_string(value));
        // Overwrites an existing entry, so a key set twice is stored once while both calls stay in
        // the log.
        for (auto& entry : D().preferences)
            if (entry.first == key)
            {
                entry.second = value;
                return;
            }
        D().preferences.emplace_back(key, value);
    }
    int32_t DoubleShaderPasses(int32_t shader)
    {
        for (const auto& entry : D().shaderPasses)
            if (entry.first == shader)
                return entry.second;
        // Stands for a shader that does not resolve; 0 would be a shader that exists without
        // passes.
        return -1;
    }
    int32_t DoubleCreateMaterial(int32_t shader, int32_t hideFlags)
    {
        // With the default start, the first material of a test is 500 and the second 501.
        const int id = D().nextMaterial++;
        D().materialShaders.emplace_back(id, shader);
        Call("create-material " + std::to_string(shader) + " " + std::to_string(hideFlags));
        return id;
    }
    int32_t DoubleMaterialShader(int32_t material)
    {
        for (const auto& entry : D().materialShaders)
            if (entry.first == material)
                return entry.second;
        return 0;
    }
    // The call is recorded even for an unknown material, but no entry is added for it, so its
    // shader still reads as 0.
    void DoubleSetMaterialShader(int32_t material, int32_t shader)
    {
        Call("set-material-shader " + std::to_string(material) + " " + std::to_string(shader));
        for (auto& entry : D().materialShaders)
            if (entry.first == material)
                entry.second = shader;
    }
    int32_t DoubleShaderPlatform() { return D().shaderPlatform; }
}

SettingsServicesDouble& SettingsServicesDouble::Get()
{
    static SettingsServicesDouble instance;
    return instance;
}

void SettingsServicesDouble::Install()
{
    // Assigns over the one instance instead of replacing it, so references to the double stay
    // valid while its lists, ids and flags return to their defaults.
    Get() = SettingsServicesDouble();
    SettingsServices services;
    services.playerPrefsGetInt = &DoublePrefsGet;
    services.playerPrefsSetInt = &DoublePrefsSet;
    // The lambdas capture nothing and reach the double through Call and D().
    services.setAnisoLimit = [](int32_t mode) { Call("aniso " + std::to_string(mode)); };
    services.setMasterTextureLimit = [](int32_t limit) { Call("texture-limit " + std::to_string(limit)); };
    // Floats are logged with six decimals: a bias of 2 gives "lod-bias 2.000000".
    services.setLODBias = [](float bias) { Call("lod-bias " + std::to_string(bias)); };
    services.setMaximumLODLevel = [](int32_t level) { Call("max-lod " + std::to_string(level)); };
    services.requestResolutionFromPending = []() { Call("request-resolution"); };
    services.setAllowedOrientation = [](int32_t mask, bool allowed) {
        Call("allow " + std::to_string(mask) + " " + (allowed ? "1" : "0"));
    };
    services.requestOrientation = [](int32_t orientation) { Call("orientation " + std::to_string(orientation)); };
    // Read at the time of the call, so a test can change graphicsReady after Install.
    services.isGraphicsDeviceReady = []() { return D().graphicsReady; };
    services.setDefaultCursor = [](int32_t texture, float x, float y) {
        Call("cursor " + std::to_string(texture) + " " + std::to_string(x) + " " + std::to_string(y));
    };
    services.createRenderManager = []() { Call("create-render-manager"); };
    services.destroyRenderManager = []() { Call("destroy-render-manager"); };
    services.createLightHalos = []() { Call("create-light-halos"); };
    services.destroyLightHalos = []() { Call("destroy-light-halos"); };
    services.recomputeLightColors = [](bool linear) { Call(linear ? "recompute-lights 1" : "recompute-lights 0"); };
    services.getShaderPassCount = &DoubleShaderPasses;
    services.createMaterial = &DoubleCreateMaterial;
    services.getMaterialShader = &DoubleMaterialShader;
    services.setMaterialShader = &DoubleSetMaterialShader;
    services.warmUpShaderVariantCollection = [](int32_t id) { Call("warm-up " + std::to_string(id)); };
    services.getRenderPipelineDefaultMaterial = [](int32_t pipeline, int32_t kind) {
        Call("pipeline-material " + std::to_string(pipeline) + " " + std::to_string(kind));
        return D().pipelineMaterial;
    };
    services.getShaderCompilerPlatform = &DoubleShaderPlatform;
    InstallSettingsServices(services);
}

size_t SettingsServicesDouble::Count(const std::string& prefix) const
{
    size_t count = 0;
    // Matches at the start of the text only. "create-material 5" also counts "create-material 50
    // 0"; a trailing space in the prefix pins the number.
    for (const std::string& call : calls)
        if (call.compare(0, prefix.size(), prefix) == 0)
            ++count;
    return count;
}

// The member initialisers copy the current records at the moment a Saved is constructed. The stack
// trace types have no such initialiser and are filled in by SetUp.
struct SettingsServicesFixture::Saved
{
    SettingsServices settings = GetSettingsServices();
    MathServices math = GetMathServices();
    PlayerLoopServices loop = GetPlayerLoopServices();
    LoadingServices loading = GetLoadingServices();
    StackTraceLogType stackTraces[6];
};

void SettingsServicesFixture::SetUp()
{
    // Must come before Install; otherwise the double itself would be saved and later restored as
    // the original services.
    m_Saved = new Saved();
    for (int i = 0; i < 6; ++i)
        m_Saved->stackTraces[i] = GetStackTraceLogType(LogType(i));
    SettingsServicesDouble::Install();
}

// Restores more than the settings services, because installing the settings layer in a test also
// changes the math and player loop records.
void SettingsServicesFixture::TearDown()
{
    InstallSettingsServices(m_Saved->settings);
    InstallMathServices(m_Saved->math);
    InstallPlayerLoopServices(m_Saved->loop);
    InstallLoadingServices(m_Saved->loading);
    for (int i = 0; i < 6; ++i)
        SetStackTraceLogType(LogType(i), m_Saved->stackTraces[i]);
    delete m_Saved;
    m_Saved = nullptr;
}
