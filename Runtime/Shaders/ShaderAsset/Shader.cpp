/*
 * Turns a stored shader asset into a runtime shader and keeps that usable. Transfer reads the
 * parsed form and unpacks the program blob for the running renderer; AwakeAfterLoad or
 * ParseIfNeeded then builds the runtime shader, frees both inputs and picks the subshader and
 * shadow caster pass. A shader that cannot be built borrows the error shader's runtime shader, a
 * shared object that a single shader must not delete. That fallback is null until
 * LoadDefaultShaders has run. Failures reported later are queued by instance id under a lock and
 * applied when HandleShaderErrors is called.
 */
#include "Runtime/Shaders/ShaderAsset/Shader.h"
#include "Runtime/Shaders/ShaderAsset/PrismRuntimeShader.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "Runtime/Shaders/ShaderAsset/ShaderAssetServices.h"
#include "Runtime/Shaders/ShaderAsset/ShaderBlobEntry.h"

#include <string>

#include "Runtime/Files/DataDamage.h"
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

    // One texture entry in the stored shape of a map element. The strings "pair", "first" and
    // "second" are part of that layout, together with the "map" type string given in
    // Shader::Transfer, so they have to stay as they are even if the members are renamed.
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

namespace
{
    // Borrowed by shaders without a runtime shader of their own. It is the object built for
    // s_ErrorShader, and UnloadDefaultShaders is where it gets deleted; elsewhere ownership is
    // decided by comparing against this pointer.
    Prism::RuntimeShader* s_DefaultRuntimeShader = nullptr;
    Shader* s_ErrorShader = nullptr;
    PPtr<Shader> s_ClearShader;
    bool s_PrismInitialized = false;
    // Covers the two queues below, not the default shader pointers above.
    std::mutex s_QueueLock;
    // Ids rather than pointers, because a shader may be destroyed between being queued and being
    // handled.
    std::vector<int32_t> s_ErrorQueue;
    std::vector<int32_t> s_RecheckQueue;
}

Shader::Shader(MemLabelId label, ObjectCreationMode mode)
    : NamedObject(label, mode)
    , m_ParsedForm(VELTO_NEW(SerializedShader, kMemShader))
    , m_DecompressedBlob(kMemDynamicArray)
    , m_Dependencies(label)
    , m_ShaderIsBaked(false)
{
    InitializePrism();
    m_RuntimeShader = s_DefaultRuntimeShader;
    // Off the main thread the choice of subshader is left out here; AwakeAfterLoad and
    // ParseIfNeeded make it after a build.
    if (mode != kCreateObjectFromNonMainThread)
        SelectSubShaderAndShadowCaster();
}

void InitializePrism()
{
    if (s_PrismInitialized)
        return;
    // Set before the LOD call, so later calls return at once and do not overwrite a global maximum
    // that was lowered in the meantime. 2147483647 is the largest int32_t, which means no limit.
    s_PrismInitialized = true;
    Prism::SetGlobalMaximumLOD(2147483647);
}

Shader::~Shader()
{
    // Clears the static so that GetDefault does not hand out a destroyed shader. The shared
    // runtime shader stays alive, since DestroyOwnRuntimeShader skips it.
    if (s_ErrorShader == this)
        s_ErrorShader = nullptr;
    // After CleanupBeforeDelete both calls find null pointers and do nothing, so the two teardown
    // paths can run one after the other.
    DestroyOwnRuntimeShader();
    ReleaseParsedForm();
}

// Deletes the runtime shader unless it is the shared default, which other shaders may still point
// to. m_ShadowCasterPass points into the deleted object and is not touched here, so a caller that
// goes on using the shader has to reset it.
void Shader::DestroyOwnRuntimeShader()
{
    if (m_RuntimeShader != nullptr && m_RuntimeShader != s_DefaultRuntimeShader)
        VELTO_DELETE(m_RuntimeShader, kMemShader);
    m_RuntimeShader = nullptr;
}

void Shader::SwitchToDefaultRuntimeShader()
{
    DestroyOwnRuntimeShader();
    m_RuntimeShader = s_DefaultRuntimeShader;
    m_ShadowCasterPass = nullptr;
    m_ShadowCasterPassIndex = 0;
}

void Shader::CleanupBeforeDelete()
{
    // The notification comes first, while the runtime shader still exists. The second argument is
    // true here and false when HandleShaderErrors merely swaps the runtime shader.
    if (GetShaderAssetServices().shaderRuntimeGone != nullptr)
        GetShaderAssetServices().shaderRuntimeGone(this, true);
    DestroyOwnRuntimeShader();
    ReleaseParsedForm();
    NamedObject::CleanupBeforeDelete();
}

void Shader::AfterReload()
{
    NamedObject::AfterReload();
    // A shader on the shared default has nothing of its own to keep, so it drops the borrowed
    // pointer and asks for a new build from the reloaded data. One with its own runtime shader is
    // left alone.
    if (m_RuntimeShader == s_DefaultRuntimeShader)
    {
        m_RuntimeShader = nullptr;
        m_ShadowCasterPass = nullptr;
        m_ShadowCasterPassIndex = 0;
        m_NeedsParsing = true;
    }
}

void Shader::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    NamedObject::AwakeAfterLoad(mode);
    // A null runtime shader forces the build even when no parsing is asked for. This catches
    // shaders constructed before the default existed, which copied a null pointer in the
    // constructor.
    if (!m_NeedsParsing && m_RuntimeShader != nullptr)
        return;
    CreateRuntimeShader();
    SelectSubShaderAndShadowCaster();
}

void Shader::ParseIfNeeded()
{
    if (!m_NeedsParsing)
        return;
    CreateRuntimeShader();
    SelectSubShaderAndShadowCaster();
}

// Builds the runtime shader from the parsed form and gives up that form, so a build can happen
// once per transfer. On return m_RuntimeShader is the new object or, if the build fails, the
// shared default, which can itself still be null. The caller runs SelectSubShaderAndShadowCaster
// afterwards, because the shadow caster is only cleared here.
void Shader::CreateRuntimeShader()
{
    m_NeedsParsing = false;
    if (m_ParsedForm == nullptr)
    {
        // Built already: the parsed form went with the first build.
        if (m_RuntimeShader == nullptr)
            m_RuntimeShader = s_DefaultRuntimeShader;
        return;
    }
    DestroyOwnRuntimeShader();
    // The name has to be saved before ReleaseParsedForm, since the failure message below and later
    // GetPrismName calls read m_ShaderName.
    if (!m_ParsedForm->m_Name.empty())
        m_ShaderName = m_ParsedForm->m_Name;
    m_RuntimeShader = BuildRuntimeShader(*m_ParsedForm, m_Dependencies, m_ShaderIsBaked, *this);
    ReleaseParsedForm();
    // The blob has to last until BuildRuntimeShader returns, because that call receives this
    // shader and GetProgramBlobEntry reads from the blob.
    m_DecompressedBlob.clear_dealloc();
    m_ShadowCasterPass = nullptr;
    m_ShadowCasterPassIndex = 0;
    if (m_RuntimeShader == nullptr)
    {
        LogPrintf("WARNING: Shader ");
        LogPrintf("Unsupported: '%s' - Setting to default shader.\n", m_ShaderName.c_str());
        m_RuntimeShader = s_DefaultRuntimeShader;
    }
}

void Shader::SelectSubShaderAndShadowCaster()
{
    m_ShadowCasterPass = nullptr;
    m_ShadowCasterPassIndex = 0;
    if (m_RuntimeShader == nullptr)
        return;
    m_RuntimeShader->ChooseActiveSubShader(this);
    // Searches the subshaders in list order and keeps the first pass found, whether or not it lies
    // in the active subshader. If subshader 0 has none and subshader 1 has one at pass 2, the
    // result is that pass with index 2. It serves as the fallback for GetShadowCasterPassToUse.
    const int32_t shadowCaster = gShaderPassTypeTagIDs[kPassShadowCaster];
    for (Prism::SubShader* sub : m_RuntimeShader->m_SubShaders)
    {
        const int index = sub->FindFirstPassOfLightMode(shadowCaster);
        if (index >= 0)
        {
            m_ShadowCasterPass = sub->GetPass(index);
            m_ShadowCasterPassIndex = index;
            return;
        }
    }
}

int Shader::GetActiveSubShaderIndex() const { return m_RuntimeShader != nullptr ? m_RuntimeShader->m_ActiveSubShaderIndex : 0; }

Prism::Pass* Shader::GetShadowCasterPassToUse(int subShaderIndex, int& outPassIndex) const
{
    outPassIndex = 0;
    if (m_RuntimeShader == nullptr || subShaderIndex < 0 || subShaderIndex >= m_RuntimeShader->GetSubShaderCount())
        return nullptr;
    const Prism::SubShader& sub = m_RuntimeShader->GetSubShader(subShaderIndex);
    if (!sub.m_CanCastShadows)
        return nullptr;
    // A subshader's own shadow caster wins. Otherwise the shader-wide one is returned, and
    // outPassIndex then counts within the subshader that pass came from, which need not be
    // subShaderIndex.
    if (sub.m_ShadowCasterPassIndex >= 0)
    {
        outPassIndex = sub.m_ShadowCasterPassIndex;
        return sub.GetPass(sub.m_ShadowCasterPassIndex);
    }
    outPassIndex = m_ShadowCasterPassIndex;
    return m_ShadowCasterPass;
}

int Shader::FindSubShaderWithTag(int32_t tagName, int32_t tagValue) const
{
    if (m_RuntimeShader == nullptr)
        return -1;
    for (int i = 0; i < m_RuntimeShader->GetSubShaderCount(); ++i)
    {
        const ShaderTagMap& tags = m_RuntimeShader->GetSubShader(i).m_Tags;
        auto it = tags.find(tagName);
        if (it != tags.end() && it->second == tagValue)
            return i;
    }
    return -1;
}

void Shader::SetMaximumLOD(int32_t lod)
{
    if (m_RuntimeShader != nullptr)
        m_RuntimeShader->SetMaximumLOD(this, lod);
}

// Before the build the name lives in the parsed form, afterwards in m_ShaderName. The result is a
// reference, so one taken before the build dangles once the parsed form is released; copy it if it
// must last.
const core::string& Shader::GetPrismName() const
{
    if (m_ParsedForm != nullptr && !m_ParsedForm->m_Name.empty())
        return m_ParsedForm->m_Name;
    return m_ShaderName;
}

Shader* Shader::GetDefault() { return s_ErrorShader; }
Shader* Shader::GetClearShader() { return s_ClearShader; }
Prism::RuntimeShader* Shader::GetDefaultRuntimeShader() { return s_DefaultRuntimeShader; }
int32_t Shader::GetGlobalMaximumLOD() { return Prism::GetGlobalMaximumLOD(); }

// Can be called again: shaders already found are kept and just the missing ones are looked up. The
// error shader comes first so that its runtime shader is in place as the fallback when the clear
// shader is parsed. The return value is true once both shaders exist.
bool Shader::LoadDefaultShaders(BuiltinShaderLookup lookup)
{
    InitializePrism();
    if (s_ErrorShader == nullptr && lookup != nullptr)
    {
        s_ErrorShader = lookup("Internal-ErrorShader.shader");
        if (s_ErrorShader != nullptr)
        {
            s_ErrorShader->ParseIfNeeded();
            if (s_ErrorShader->m_RuntimeShader != nullptr)
                s_DefaultRuntimeShader = s_ErrorShader->m_RuntimeShader;
        }
    }
    if (static_cast<Shader*>(s_ClearShader) == nullptr && lookup != nullptr)
    {
        Shader* clear = lookup("Internal-Clear.shader");
        if (clear != nullptr)
            clear->ParseIfNeeded();
        s_ClearShader = clear;
    }
    return s_ErrorShader != nullptr && static_cast<Shader*>(s_ClearShader) != nullptr;
}

void Shader::UnloadDefaultShaders()
{
    if (s_DefaultRuntimeShader != nullptr)
        VELTO_DELETE(s_DefaultRuntimeShader, kMemShader);
    s_DefaultRuntimeShader = nullptr;
    // The error shader points to the object just deleted. With s_DefaultRuntimeShader now null,
    // its destructor would no longer recognise the pointer as shared and would delete it a second
    // time, so it is cleared here.
    if (s_ErrorShader != nullptr)
        s_ErrorShader->m_RuntimeShader = nullptr;
    s_ErrorShader = nullptr;
    // Makes the next InitializePrism set the global maximum LOD afresh.
    s_PrismInitialized = false;
    s_ClearShader = PPtr<Shader>();
}

void Shader::QueueForErrorShader(const Shader* shader)
{
    std::lock_guard<std::mutex> lock(s_QueueLock);
    s_ErrorQueue.push_back(shader != nullptr ? shader->GetInstanceID() : 0);
}

void Shader::QueueForSubShaderRecheck(const Shader* shader)
{
    std::lock_guard<std::mutex> lock(s_QueueLock);
    s_RecheckQueue.push_back(shader != nullptr ? shader->GetInstanceID() : 0);
}

// Applies the queued work: rechecks first, then errors. A shader that loses its last subshader in
// the first loop is added to the local error list and so gets the default within the same call.
// Ids that yield no shader are skipped, and a repeated error id does nothing the second time
// because the shader is already on the default.
void Shader::HandleShaderErrors()
{
    std::vector<int32_t> recheck, errors;
    {
        std::lock_guard<std::mutex> lock(s_QueueLock);
        if (s_ErrorQueue.empty() && s_RecheckQueue.empty())
            return;
        // Swapping the queues out keeps the lock short and releases it before the calls below.
        // std::mutex is not recursive, so a callback that queued another shader while it was held
        // would hang.
        recheck.swap(s_RecheckQueue);
        errors.swap(s_ErrorQueue);
    }
    for (int32_t id : recheck)
    {
        Shader* shader = PPtr<Shader>(id);
        if (shader == nullptr || shader->m_RuntimeShader == nullptr || shader->m_RuntimeShader == s_DefaultRuntimeShader)
            continue;
        shader->m_RuntimeShader->MoveUnsupportedSubShaders();
        if (shader->m_ShadowCasterPass != nullptr)
        {
            // The first shadow caster may have gone with a removed subshader.
            shader->m_ShadowCasterPass = nullptr;
            shader->m_ShadowCasterPassIndex = 0;
            const int32_t shadowCaster = gShaderPassTypeTagIDs[kPassShadowCaster];
            for (Prism::SubShader* sub : shader->m_RuntimeShader->m_SubShaders)
            {
                const int index = sub->FindFirstPassOfLightMode(shadowCaster);
                if (index >= 0)
                {
                    shader->m_ShadowCasterPass = sub->GetPass(index);
                    shader->m_ShadowCasterPassIndex = index;
                    break;
                }
            }
        }
        // With no subshader left there is nothing to choose from, so the shader joins the error
        // list instead.
        if (shader->m_RuntimeShader->m_SubShaders.empty())
            errors.push_back(id);
        else
            shader->m_RuntimeShader->ChooseActiveSubShader(shader);
    }
    for (int32_t id : errors)
    {
        Shader* shader = PPtr<Shader>(id);
        if (shader == nullptr || shader->m_RuntimeShader == s_DefaultRuntimeShader)
            continue;
        // The switch comes before the notification, so the callback already sees the default
        // runtime shader in place.
        shader->SwitchToDefaultRuntimeShader();
        if (GetShaderAssetServices().shaderRuntimeGone != nullptr)
            GetShaderAssetServices().shaderRuntimeGone(shader, false);
    }
}

void Shader::ReleaseParsedForm()
{
    if (m_ParsedForm != nullptr)
        VELTO_DELETE(m_ParsedForm, kMemShader);
    m_ParsedForm = nullptr;
}

int32_t Shader::GetShaderCompilerPlatform(int renderer)
{
    // Renderer ids outside the table give the same answer as unsupported ones. Id 8 gives 5, ids 2
    // and 18 both give 4, and -1 or 24 gives 21.
    if (renderer < 0 || renderer >= int(sizeof(kPlatformOfRenderer) / sizeof(kPlatformOfRenderer[0])))
        return kNoShaderCompilerPlatform;
    return kPlatformOfRenderer[renderer];
}

int Shader::GetRunningRenderer() { return QueryRendererId(); }

// Returns the position of the running renderer's platform in the stored list. With platforms {4,
// 9} and renderer 11, the table gives 9 and the result is 1. A result of 0 does not prove a match:
// the null renderer and a platform that is not listed give it too, the latter with an error
// logged.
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

// Upper bound for a stored decompressed length: 10 compressed bytes allow at most 2550, or the
// fixed cap if that is lower. The product is formed in 64 bits because a large 32-bit length times
// 255 would wrap.
uint64_t Shader::MaxDecompressedProgramLength(uint32_t compressedLength)
{
    // One LZ4 byte never stands for more than 255 output bytes.
    return std::min<uint64_t>(uint64_t(compressedLength) * 255u, kMaxDecompressedProgramBlob);
}

namespace
{
    // A shader whose program data does not read is damage of the file it came from: the start (or
    // the running player) ends on it as on any data file that does not read.
    void NoteDamagedShaderData(const char* fileName, const char* shaderName, const char* problem)
    {
        if (fileName == nullptr || fileName[0] == '\0')
            return;
        NoteDamagedDataFile(fileName, (std::string("the program data of shader '") + shaderName + "' " + problem).c_str());
    }
}

void Shader::DecompressPlatformBlob(IDecompressor& decompressor, const dynamic_array<uint8_t>& compressedBlob, dynamic_array<uint8_t>& destination,
                                    uint32_t decompressedLength, uint32_t compressedLength, uint32_t offset, const char* shaderName, const char* fileName)
{
    // Nothing to decode: destination keeps what it had, unlike the failures below, which clear it.
    if (compressedLength == 0 || decompressedLength == 0 || offset >= compressedBlob.size())
        return;
    // The sum is taken in 64 bits. With offset 100 and length 4294967290, a 32-bit sum would wrap
    // to 94 and pass the check.
    if (uint64_t(offset) + compressedLength > compressedBlob.size())
    {
        destination.clear();
        ErrorStringFormat("Shader '%s' in file '%s': its program data (compressedLengths: %u bytes at offsets: %u) runs past the end of the compressed blob "
                          "(%u bytes); no programs were loaded",
                          shaderName, fileName, compressedLength, offset, (unsigned)compressedBlob.size());
        NoteDamagedShaderData(fileName, shaderName, "runs past the end of its compressed blob");
        return;
    }
    // The stored length comes from the file: it must be one the compressed bytes can decode to
    // before anything is sized from it.
    if (decompressedLength > MaxDecompressedProgramLength(compressedLength))
    {
        destination.clear();
        ErrorStringFormat("Shader '%s' in file '%s': decompressedLengths gives %u bytes, more than its %u compressed bytes can hold (at most %llu); "
                          "no programs were loaded",
                          shaderName, fileName, decompressedLength, compressedLength, (unsigned long long)MaxDecompressedProgramLength(compressedLength));
        NoteDamagedShaderData(fileName, shaderName, "states more bytes than its compressed bytes can hold");
        return;
    }
    destination.clear();
    // Reserving first turns a failed allocation into a message instead of a write to missing
    // memory. It is not noted as file damage, since the data itself may be sound.
    if (!destination.reserve(decompressedLength))
    {
        ErrorStringFormat("Shader '%s' in file '%s': no memory for its %u bytes of program data (decompressedLengths); no programs were loaded", shaderName,
                          fileName, decompressedLength);
        return;
    }
    destination.resize_uninitialized(decompressedLength);
    size_t sourceSize = compressedLength;
    size_t destinationSize = decompressedLength;
    const bool decoded = decompressor.DecompressMemory(compressedBlob.data() + offset, &sourceSize, destination.data(), &destinationSize);
    // The decoder reports through destinationSize how much it produced. A short result counts as a
    // failure too, because the tail of the uninitialized buffer would otherwise be taken for
    // program data.
    if (!decoded || destinationSize != decompressedLength)
    {
        destination.clear();
        ErrorStringFormat("Shader '%s' in file '%s': its program data could not be decompressed (%u of %u bytes); no programs were loaded", shaderName,
                          fileName, decoded ? (unsigned)destinationSize : 0u, decompressedLength);
        NoteDamagedShaderData(fileName, shaderName, "could not be decompressed");
    }
}

namespace
{
    // The file a transfer reads from, for messages.
    template<class TransferFunction>
    core::string TransferFileName(TransferFunction& transfer)
    {
        // Decided at compile time for each transfer type: those whose stream has a path report it,
        // and for the others the call is never compiled, so they need no such member.
        if constexpr (requires { transfer.GetStream().GetPath(); })
            return transfer.GetStream().GetPath();
        else
            return core::string("<no file>");
    }
}

template<class TransferFunction>
void Shader::SelectPlatformBlob(TransferFunction& transfer, const dynamic_array<uint32_t>& platforms, const dynamic_array<uint32_t>& offsets,
                                const dynamic_array<uint32_t>& compressedLengths, const dynamic_array<uint32_t>& decompressedLengths,
                                const dynamic_array<uint8_t>& compressedBlob)
{
    // A write passes empty arrays, so it ends here and leaves m_DecompressedBlob as it was.
    if (platforms.empty())
        return;
    IDecompressor* decompressor = CreateDecompressor(kCompressionLz4HC, kMemTempAlloc);
    if (decompressor == nullptr)
        return;
    const uint32_t index = FindPlatformBlobIndex(platforms.data(), platforms.size(), GetRunningRenderer());
    // The three arrays are stored separately and need not be equally long, so the index is checked
    // against each one. If one is too short, no programs are unpacked and the decompressor is
    // still destroyed below.
    if (index < decompressedLengths.size() && index < compressedLengths.size() && index < offsets.size())
    {
        const char* name = GetName();
        // The object's own name can be empty during a read, so messages fall back to the name in
        // the parsed form that was transferred just before.
        if (name[0] == 0 && m_ParsedForm != nullptr)
            name = m_ParsedForm->m_Name.c_str();
        const core::string file = TransferFileName(transfer);
        DecompressPlatformBlob(*decompressor, compressedBlob, m_DecompressedBlob, decompressedLengths[index], compressedLengths[index], offsets[index], name,
                               file.c_str());
    }
    DestroyDecompressor(decompressor, kMemTempAlloc);
}

// One function for reading, writing, type tree generation and reference remapping; the order of
// the calls is the stored layout. Remapping skips the parsed form and the blob arrays, which hold
// no object references, and stops before the baked flag.
template<class TransferFunction>
void Shader::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    if (!transfer.IsRemapPPtrTransfer())
    {
        // The form is gone after a build, so a later transfer gets a fresh one. Writing at that
        // point stores an empty form, not the one that was built from.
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
    // Reading starts from an empty list. Writing and remapping need the current entries, while a
    // type tree describes the layout and needs none.
    if (!transfer.IsReading() && !transfer.IsGeneratingTypeTree())
        for (const auto& entry : m_NonModifiableTextures)
            textures.push_back(TextureEntry{entry.first, entry.second});
    transfer.TransferWithTypeString(textures, "m_NonModifiableTextures", "map");
    if (transfer.IsRemapPPtrTransfer())
    {
        size_t i = 0;
        // Entries are matched by position. That holds because the map is not changed between
        // filling the list and this loop, so both loops visit it in the same order.
        for (auto& entry : m_NonModifiableTextures)
            entry.second = textures[i++].second;
    }
    else if (transfer.IsReading() && transfer.DidReadLastProperty())
    {
        // The map is replaced only if the property was present in the data; otherwise the existing
        // textures stay.
        m_NonModifiableTextures.clear();
        for (const TextureEntry& entry : textures)
            m_NonModifiableTextures.emplace(entry.first, entry.second);  // a repeated key keeps its first value
    }

    if (transfer.IsRemapPPtrTransfer())
        return;
    // A write stores true whatever the member says, and the member itself is not changed. A read
    // of data without this property keeps the current value.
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

// Looks in the decompressed blob, which is filled by a transfer and freed by CreateRuntimeShader.
// Entries have to be fetched between the two, and the bytes copied if they are needed after the
// build.
bool Shader::GetProgramBlobEntry(uint32_t index, const uint8_t*& outData, uint32_t& outLength) const
{
    return FindProgramBlobEntry(m_DecompressedBlob.data(), m_DecompressedBlob.size(), index, outData, outLength);
}
