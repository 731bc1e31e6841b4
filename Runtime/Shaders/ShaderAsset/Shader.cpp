#include "Runtime/Shaders/ShaderAsset/Shader.h"
#include "Runtime/Shaders/ShaderAsset/PrismRuntimeShader.h"

#include "Runtime/Shaders/ShaderAsset/ShaderBlobEntry.h"

#include "Runtime/Files/Decompressor.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/Serialize/ObjectTransfer.h"

namespace
{
    // Renderer id -> shader compiler platform; 21 is none.
    const int32_t kPlatformOfRenderer[] = {21, 21, 4, 21, 21, 21, 21, 21, 5, 21, 21, 9, 10, 11, 12, 21, 14, 15, 4, 16, 21, 18, 19, 20};
    const int32_t kNoShaderCompilerPlatform = 21;

    struct TextureEntry
    {
        core::string first;
        TextureReference second;
        static const char* GetTypeString() { return "pair"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(first, "first");
            transfer.Transfer(second, "second");
        }
    };
}

Shader::Shader(MemLabelId label, ObjectCreationMode mode)
    : NamedObject(label, mode)
    , m_ParsedForm(VELTO_NEW(SerializedShader, kMemShader))
    , m_DecompressedBlob(kMemDynamicArray)
    , m_Dependencies(label)
    , m_ShaderIsBaked(false)
{
}

Shader::~Shader()
{
    if (m_RuntimeShader != nullptr)
        VELTO_DELETE(m_RuntimeShader, kMemShader);
    ReleaseParsedForm();
}

void Shader::CreateRuntimeShader()
{
    if (m_RuntimeShader != nullptr || m_ParsedForm == nullptr)
        return;
    m_RuntimeShader = BuildRuntimeShader(*m_ParsedForm, m_Dependencies, m_ShaderIsBaked, *this);
    if (m_RuntimeShader != nullptr)
        m_RuntimeShader->ChooseActiveSubShader(this);
    ReleaseParsedForm();
    m_DecompressedBlob.clear_dealloc();
}

const core::string& Shader::GetPrismName() const
{
    static const core::string kEmpty;
    if (m_RuntimeShader != nullptr)
        return m_RuntimeShader->m_Name;
    return m_ParsedForm != nullptr ? m_ParsedForm->m_Name : kEmpty;
}

void Shader::ReleaseParsedForm()
{
    if (m_ParsedForm != nullptr)
        VELTO_DELETE(m_ParsedForm, kMemShader);
    m_ParsedForm = nullptr;
}

int32_t Shader::GetShaderCompilerPlatform(int renderer)
{
    if (renderer < 0 || renderer >= int(sizeof(kPlatformOfRenderer) / sizeof(kPlatformOfRenderer[0])))
        return kNoShaderCompilerPlatform;
    return kPlatformOfRenderer[renderer];
}

int Shader::GetRunningRenderer() { return QueryRendererId(); }

uint32_t Shader::FindPlatformBlobIndex(const uint32_t* platforms, size_t count, int renderer)
{
    if (renderer == kGfxRendererNull)
        return 0;
    const uint32_t platform = uint32_t(GetShaderCompilerPlatform(renderer));
    for (size_t i = 0; i < count; ++i)
        if (platforms[i] == platform)
            return uint32_t(i);
    ErrorStringFormat("Desired shader compiler platform %u is not available in shader blob", platform);
    return 0;
}

void Shader::DecompressPlatformBlob(IDecompressor& decompressor, const dynamic_array<uint8_t>& compressedBlob, dynamic_array<uint8_t>& destination,
                                    uint32_t decompressedLength, uint32_t compressedLength, uint32_t offset, const char* shaderName)
{
    if (compressedLength == 0 || decompressedLength == 0 || offset >= compressedBlob.size())
        return;
    if (uint64_t(offset) + compressedLength > compressedBlob.size())
    {
        destination.clear();
        ErrorStringFormat("Shader '%s': its program data (%u bytes at %u) runs past the end of the compressed blob (%u bytes); no programs were loaded",
                          shaderName, compressedLength, offset, (unsigned)compressedBlob.size());
        return;
    }
    destination.resize_uninitialized(decompressedLength);
    size_t sourceSize = compressedLength;
    size_t destinationSize = decompressedLength;
    const bool decoded = decompressor.DecompressMemory(compressedBlob.data() + offset, &sourceSize, destination.data(), &destinationSize);
    if (!decoded || destinationSize != decompressedLength)
    {
        destination.clear();
        ErrorStringFormat("Shader '%s': its program data could not be decompressed (%u of %u bytes); no programs were loaded", shaderName,
                          decoded ? (unsigned)destinationSize : 0u, decompressedLength);
    }
}

template<class TransferFunction>
void Shader::SelectPlatformBlob(TransferFunction&, const dynamic_array<uint32_t>& platforms, const dynamic_array<uint32_t>& offsets,
                                const dynamic_array<uint32_t>& compressedLengths, const dynamic_array<uint32_t>& decompressedLengths,
                                const dynamic_array<uint8_t>& compressedBlob)
{
    if (platforms.empty())
        return;
    IDecompressor* decompressor = CreateDecompressor(kCompressionLz4HC, kMemTempAlloc);
    if (decompressor == nullptr)
        return;
    const uint32_t index = FindPlatformBlobIndex(platforms.data(), platforms.size(), GetRunningRenderer());
    if (index < decompressedLengths.size() && index < compressedLengths.size() && index < offsets.size())
    {
        const char* name = GetName();
        if (name[0] == 0 && m_ParsedForm != nullptr)
            name = m_ParsedForm->m_Name.c_str();
        DecompressPlatformBlob(*decompressor, compressedBlob, m_DecompressedBlob, decompressedLengths[index], compressedLengths[index], offsets[index], name);
    }
    DestroyDecompressor(decompressor, kMemTempAlloc);
}

template<class TransferFunction>
void Shader::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    if (!transfer.IsRemapPPtrTransfer())
    {
        if (m_ParsedForm == nullptr)
            m_ParsedForm = VELTO_NEW(SerializedShader, kMemShader);
        transfer.Transfer(*m_ParsedForm, "m_ParsedForm");

        // The compressed entries live only for the transfer; a write leaves them empty.
        dynamic_array<uint32_t> platforms(kMemTempAlloc), offsets(kMemTempAlloc), compressedLengths(kMemTempAlloc), decompressedLengths(kMemTempAlloc);
        dynamic_array<uint8_t> compressedBlob(kMemTempAlloc);
        transfer.Transfer(platforms, "platforms");
        transfer.Align();
        transfer.Transfer(offsets, "offsets");
        transfer.Align();
        transfer.Transfer(compressedLengths, "compressedLengths");
        transfer.Align();
        transfer.Transfer(decompressedLengths, "decompressedLengths");
        transfer.Align();
        transfer.Transfer(compressedBlob, "compressedBlob");
        transfer.Align();
        SelectPlatformBlob(transfer, platforms, offsets, compressedLengths, decompressedLengths, compressedBlob);
    }

    transfer.Transfer(m_Dependencies, "m_Dependencies");
    transfer.Align();

    dynamic_array<TextureEntry> textures(kMemTempAlloc);
    if (!transfer.IsReading() && !transfer.IsGeneratingTypeTree())
        for (const auto& entry : m_NonModifiableTextures)
            textures.push_back(TextureEntry{entry.first, entry.second});
    transfer.TransferWithTypeString(textures, "m_NonModifiableTextures", "map");
    if (transfer.IsRemapPPtrTransfer())
    {
        size_t i = 0;
        for (auto& entry : m_NonModifiableTextures)
            entry.second = textures[i++].second;
    }
    else if (transfer.IsReading() && transfer.DidReadLastProperty())
    {
        m_NonModifiableTextures.clear();
        for (const TextureEntry& entry : textures)
            m_NonModifiableTextures.emplace(entry.first, entry.second);  // a repeated key keeps its first value
    }

    if (transfer.IsRemapPPtrTransfer())
        return;
    bool baked = transfer.IsWriting() ? true : m_ShaderIsBaked;
    transfer.Transfer(baked, "m_ShaderIsBaked");
    if (transfer.IsReading() && transfer.DidReadLastProperty())
        m_ShaderIsBaked = baked;
    transfer.Align();
}

VELTO_IMPLEMENT_OBJECT_TRANSFERS(Shader)

void ProvideShaderClassImplementation()
{
    ProvideEngineClassImplementation(ClassID::Shader, ConcreteClassImplementation<Shader>());
}

bool Shader::GetProgramBlobEntry(uint32_t index, const uint8_t*& outData, uint32_t& outLength) const
{
    return FindProgramBlobEntry(m_DecompressedBlob.data(), m_DecompressedBlob.size(), index, outData, outLength);
}
