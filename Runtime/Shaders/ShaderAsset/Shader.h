#pragma once
// Shader (class 48): the shader asset as it is loaded. It holds the parsed form, the decompressed
// program blob of the running graphics device's shader compiler platform, the shaders it depends on
// and the named textures carried with it. Building and answering from the runtime shader comes later;
// here the object holds what its stored form fills.
#include <cstdint>
#include <map>

#include "Runtime/Objects/Core/PPtr.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Shaders/ShaderAsset/SerializedShader.h"
#include "Runtime/Utilities/dynamic_array.h"

class IDecompressor;
namespace Prism
{
    class RuntimeShader;
    class Pass;
}

// The class record a texture reference names (the texture classes come with the textures module).
struct TextureReferenceType
{
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(Texture); }
};
typedef PPtr<TextureReferenceType> TextureReference;

class Shader : public NamedObject
{
public:
    Shader(MemLabelId label, ObjectCreationMode mode);
    ~Shader() override;

    const TypeRecord* GetType() const override { return TYPEOF(Shader); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(Shader); }
    bool AnswersBaseQuery() const override { return true; }

    // The runtime shader is built here after a read (once; a second awake does nothing).
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    // After a read: a shader on the default runtime shader must be built anew at its awake.
    void AfterReload() override;
    void CleanupBeforeDelete() override;
    const char* GetName() const override { return GetPrismName().c_str(); }
    void SetName(const char* name) override { m_ShaderName = name != nullptr ? name : ""; }

    VELTO_DECLARE_OBJECT_TRANSFERS()
    // After "m_Name": the parsed form, the five blob arrays (the running platform's entry is
    // decompressed right after "compressedBlob"), the dependencies, the named textures and the baked
    // flag. The streamed write writes the blob arrays empty and the baked flag as 1.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The shader compiler platform of a renderer id (21 for a renderer without one).
    static int32_t GetShaderCompilerPlatform(int renderer);
    // The entry of the platforms to decompress on the renderer: the running platform's first entry;
    // on the null renderer, and (with an error naming the platform) when no entry is that platform,
    // the first.
    static uint32_t FindPlatformBlobIndex(const uint32_t* platforms, size_t count, int renderer);
    // Fills the destination with one entry of the compressed blob. Nothing for a zero length or an
    // offset outside the blob. A range past the blob's end, a decompressed length beyond what the
    // compressed bytes can hold (MaxDecompressedProgramLength), a failed allocation or decompression
    // or an output shorter than the entry's length leaves the destination empty, with an error naming
    // the shader, the file and the field.
    static void DecompressPlatformBlob(IDecompressor& decompressor, const dynamic_array<uint8_t>& compressedBlob, dynamic_array<uint8_t>& destination,
                                       uint32_t decompressedLength, uint32_t compressedLength, uint32_t offset, const char* shaderName,
                                       const char* fileName);
    // The most program data a platform's compressed bytes may decompress to: LZ4's largest ratio
    // (255) times the compressed length, and never more than kMaxDecompressedProgramBlob.
    static uint64_t MaxDecompressedProgramLength(uint32_t compressedLength);
    static constexpr uint64_t kMaxDecompressedProgramBlob = 128u * 1024u * 1024u;
    // The renderer whose platform a read selects: the created device's (the null renderer before one).
    static int GetRunningRenderer();

    SerializedShader* GetParsedForm() { return m_ParsedForm; }
    const SerializedShader* GetParsedForm() const { return m_ParsedForm; }
    // Destroys the parsed form (the member becomes null).
    void ReleaseParsedForm();
    const dynamic_array<uint8_t>& GetDecompressedBlob() const { return m_DecompressedBlob; }
    dynamic_array<uint8_t>& GetDecompressedBlob() { return m_DecompressedBlob; }
    // Entry `index` of the decompressed program blob; false when there is none, and when the blob's
    // table places it outside the blob.
    [[nodiscard]] bool GetProgramBlobEntry(uint32_t index, const uint8_t*& outData, uint32_t& outLength) const;
    dynamic_array<PPtr<Shader>>& GetDependencies() { return m_Dependencies; }
    std::map<core::string, TextureReference, CoreStringLess>& GetNonModifiableTextures() { return m_NonModifiableTextures; }
    bool IsBaked() const { return m_ShaderIsBaked; }

    // Builds the runtime shader from the parsed form (the parsed form and the program blob are
    // released then). A shader none of whose subshaders can run says so on the console and draws
    // with the default runtime shader (the error shader's).
    void CreateRuntimeShader();
    // Builds the runtime shader and chooses its subshader when a read left it to be built.
    void ParseIfNeeded();
    bool NeedsParsing() const { return m_NeedsParsing; }
    // Chooses the active subshader and finds the first shadow-caster pass over all subshaders.
    void SelectSubShaderAndShadowCaster();
    // The runtime shader to draw with (the default one for an unsupported shader; null before the
    // error shader is loaded).
    Prism::RuntimeShader* GetRuntimeShader() const { return m_RuntimeShader; }
    bool IsSupported() const { return m_RuntimeShader != GetDefaultRuntimeShader(); }
    int GetActiveSubShaderIndex() const;
    // The subshader's shadow-caster pass: none when it may not cast shadows, its own when it has one,
    // else the shader's first.
    Prism::Pass* GetShadowCasterPassToUse(int subShaderIndex, int& outPassIndex) const;
    int FindSubShaderWithTag(int32_t tagName, int32_t tagValue) const;
    void SetMaximumLOD(int32_t lod);
    // The parsed form's name when it has one, else the name set on the shader.
    const core::string& GetPrismName() const;

    // --- The engine's default shaders and the deferred handling of draw-time failures ------------
    // The error shader (null until LoadDefaultShaders found it) and its runtime shader.
    static Shader* GetDefault();
    static Shader* GetCurrentDefault() { return GetDefault(); }
    static Shader* GetClearShader();
    static Prism::RuntimeShader* GetDefaultRuntimeShader();
    static int32_t GetGlobalMaximumLOD();
    // The built-in shader of a name through the caller's built-in resource lookup.
    typedef Shader* (*BuiltinShaderLookup)(const char* name);
    // Loads "Internal-ErrorShader.shader" (its runtime shader becomes the default one) and
    // "Internal-Clear.shader". True when both were found.
    [[nodiscard]] static bool LoadDefaultShaders(BuiltinShaderLookup lookup);
    // Frees the default runtime shader and forgets both default shaders.
    static void UnloadDefaultShaders();
    // Draw-time failures, safe from any thread: the shader is switched to the default runtime
    // shader, or its unsupported subshaders removed, at the next HandleShaderErrors.
    static void QueueForErrorShader(const Shader* shader);
    static void QueueForSubShaderRecheck(const Shader* shader);
    static void HandleShaderErrors();
    void SetBaked(bool baked) { m_ShaderIsBaked = baked; }

private:
    template<class TransferFunction>
    void SelectPlatformBlob(TransferFunction& transfer, const dynamic_array<uint32_t>& platforms, const dynamic_array<uint32_t>& offsets,
                            const dynamic_array<uint32_t>& compressedLengths, const dynamic_array<uint32_t>& decompressedLengths,
                            const dynamic_array<uint8_t>& compressedBlob);

    SerializedShader* m_ParsedForm;
    dynamic_array<uint8_t> m_DecompressedBlob;
    dynamic_array<PPtr<Shader>> m_Dependencies;
    std::map<core::string, TextureReference, CoreStringLess> m_NonModifiableTextures;
    bool m_ShaderIsBaked;
    Prism::RuntimeShader* m_RuntimeShader = nullptr;
    Prism::Pass* m_ShadowCasterPass = nullptr;
    int m_ShadowCasterPassIndex = 0;
    core::string m_ShaderName;
    bool m_NeedsParsing = false;

    void DestroyOwnRuntimeShader();
    void SwitchToDefaultRuntimeShader();
};

// The player's built-in shader steps: the one-time shader initialisation (global level of detail).
void InitializePrism();

// Hands the class's factory to the object model; call before the engine classes are registered.
void ProvideShaderClassImplementation();
