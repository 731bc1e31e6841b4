/*
 * Turns stored compute kernels into device programs, collects their parameters and dispatches
 * them; it also manages the buffers they work on. Loading picks the variant for the current
 * renderer and builds a slot table per kernel plus one block of constant data shared by all
 * kernels. Values set by callers go into those and leave the pending sets; at each dispatch, names
 * still pending are looked up in the device's built-in values and the context's property sheet.
 * The dispatch goes ahead only when all required slots are filled, and dirty bits limit which
 * constant buffers need sending again.
 */
#include "Runtime/Shaders/Material/ComputeShader.h"

#include <algorithm>
#include <cstring>

#include "Runtime/GfxDevice/ComputeResources.h"
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderAsset/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Utilities/LogMessageOnce.h"
#include "Runtime/Utilities/StringFormat.h"

namespace
{
    // The same text FastPropertyName::GetName gives for -1, so an unset name survives a write and
    // a read.
    const char kNoComputeName[] = "<noninit>";
    // Not a renderer itself: it asks GetVariant to use the one that is running.
    enum { kCurrentRenderer = 24 };

    // These renderers differ in two ways here: variants are also matched by feature level, and
    // parameters are loose uniforms instead of constant buffer members.
    bool IsOpenGLFamily(int renderer) { return renderer == 8 || renderer == 11 || renderer == 17; }

    const char* NameText(int32_t id)
    {
        FastPropertyName name;
        name.index = id;
        return id == -1 ? kNoComputeName : name.GetName();
    }

    // A name id stored as its text ("<noninit>" for none).
    template<class TransferFunction>
    void TransferName(TransferFunction& transfer, int32_t& id, const char* field)
    {
        // Ids are handed out in order of first use and can differ from run to run, so the text is
        // what gets stored.
        core::string text;
        if (!transfer.IsReading())
            text.assign(NameText(id));
        transfer.Transfer(text, field);
        // When the data lacks the field, the id keeps the value it had.
        if (transfer.IsReading() && transfer.DidReadLastProperty())
        {
            // Without this test the placeholder text would be registered as a real name with an id
            // of its own.
            if (std::strcmp(text.c_str(), kNoComputeName) == 0)
                id = -1;
            else
            {
                FastPropertyName name;
                name.Init(text.c_str());
                id = name.index;
            }
        }
    }

    bool HasComputeSupport() { return (GetGraphicsCaps().shaderCaps & kShaderCapsCompute) != 0; }

    // Head of a doubly linked list running through the buffers themselves. The constructor links a
    // buffer in at the front and the destructor takes it out.
    struct ComputeBufferList
    {
        ComputeBuffer* head = nullptr;
    } s_ComputeBuffers;
}

// --- Stored records -----------------------------------------------------------------------------

template<class TransferFunction>
void ComputeShaderResource::Transfer(TransferFunction& transfer)
{
    TransferName(transfer, name, "name");
    TransferName(transfer, generatedName, "generatedName");
    transfer.Transfer(bindPoint, "bindPoint");
}

// Unlike the other resources this one has no name, so it never becomes pending; CreateKernels
// packs both numbers into one word.
template<class TransferFunction>
void ComputeShaderBuiltinSampler::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(sampler, "sampler");
    transfer.Transfer(bindPoint, "bindPoint");
}

// The offset counts bytes from the start of the parameter's own constant buffer. An arraySize of
// zero or less marks a plain value, which SetValueParam sizes differently from an array of one.
template<class TransferFunction>
void ComputeShaderParam::Transfer(TransferFunction& transfer)
{
    TransferName(transfer, name, "name");
    transfer.Transfer(type, "type");
    transfer.Transfer(offset, "offset");
    transfer.Transfer(arraySize, "arraySize");
    transfer.Transfer(rowCount, "rowCount");
    transfer.Transfer(colCount, "colCount");
}

// Belongs to the variant; a kernel refers to it by name through its own cbs list, which carries
// the bind point.
template<class TransferFunction>
void ComputeShaderCB::Transfer(TransferFunction& transfer)
{
    TransferName(transfer, name, "name");
    transfer.Transfer(byteSize, "byteSize");
    transfer.Transfer(params, "params");
    transfer.Align();
}

// The order of these calls and the alignment after each list form the stored layout, so reading
// and writing go through the same sequence.
template<class TransferFunction>
void ComputeShaderKernel::Transfer(TransferFunction& transfer)
{
    TransferName(transfer, name, "name");
    transfer.Transfer(cbs, "cbs");
    transfer.Align();
    transfer.Transfer(textures, "textures");
    transfer.Align();
    transfer.Transfer(builtinSamplers, "builtinSamplers");
    transfer.Align();
    transfer.Transfer(inBuffers, "inBuffers");
    transfer.Align();
    transfer.Transfer(outBuffers, "outBuffers");
    transfer.Align();
    transfer.Transfer(code, "code");
    transfer.Align();
    // Stored as a counted list; a read keeps the first three values.
    dynamic_array<uint32_t> sizes(kMemTempAlloc);
    if (!transfer.IsReading())
        sizes.assign(threadGroupSize, threadGroupSize + 3);
    transfer.TransferWithTypeString(sizes, "threadGroupSize", "staticvector");
    // A shorter list leaves the remaining sizes as they were, and a longer one cannot write past
    // the array.
    if (transfer.IsReading() && transfer.DidReadLastProperty())
        for (size_t i = 0; i < 3 && i < sizes.size(); ++i)
            threadGroupSize[i] = sizes[i];
}

// Renderer and level are the key GetVariant searches by; resourcesResolved is passed on to the
// device when the programs are made.
template<class TransferFunction>
void ComputeShaderVariant::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(targetRenderer, "targetRenderer");
    transfer.Transfer(targetLevel, "targetLevel");
    transfer.Transfer(kernels, "kernels");
    transfer.Align();
    transfer.Transfer(constantBuffers, "constantBuffers");
    transfer.Align();
    transfer.Transfer(resourcesResolved, "resourcesResolved");
    transfer.Align();
}

template<class TransferFunction>
void ComputeShader::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    // The variants hold names, numbers and code but no object references, so a pass that only
    // remaps references has nothing to do in them.
    if (transfer.IsRemapPPtrTransfer())
        return;
    transfer.SetVersion(1);
    transfer.Transfer(m_Variants, "variants");
    transfer.Align();
}

VELTO_IMPLEMENT_OBJECT_TRANSFERS(ComputeShader)

// --- Kernel states ------------------------------------------------------------------------------

ComputeShaderKernelState::ComputeShaderKernelState()
    : looseUniforms(kMemDynamicArray)
{
    // A bind point of -1 means the kernel does not use that constant buffer, which
    // ClearDirtyConstantBuffers relies on. Zero would look like a real slot.
    for (int i = 0; i < kComputeMaxSlots; ++i)
    {
        cbBindPoints[i] = -1;
        textureDimensions[i] = 2;
        outputTextureDimensions[i] = 2;
    }
}

ComputeShader::ComputeShader(MemLabelId label, ObjectCreationMode mode)
    : NamedObject(label, mode)
    , m_Variants(kMemDynamicArray)
{
}

// Frees memory only. The device's programs and constant buffers are given back in
// CleanupBeforeDelete, which therefore has to run first.
ComputeShader::~ComputeShader() { ReleaseKernelData(); }

void ComputeShader::CleanupBeforeDelete()
{
    DestroyKernels();
    NamedObject::CleanupBeforeDelete();
}

// The order matters on a repeated load: DestroyKernels needs the counts and arrays that
// ReleaseKernelData clears, and CreateKernels expects them empty. Values set earlier are lost, and
// the names are pending again.
void ComputeShader::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    NamedObject::AwakeAfterLoad(mode);
    DestroyKernels();
    ReleaseKernelData();
    CreateKernels();
}

// Finds the variant for a renderer and adds an empty one when none fits, so there is a result in
// every case. The reference points into m_Variants and is good only until that list grows, which a
// later call with an unmatched renderer can cause.
ComputeShaderVariant& ComputeShader::GetVariant(int renderer, int level)
{
    bool allowFallback = false;
    if (renderer == kCurrentRenderer)
    {
        // Without a device the capabilities supply the renderer, so a variant can still be chosen.
        renderer = GetGfxDevicePointer() != nullptr ? int(GetGfxDevice().GetRenderer()) : int(GetGraphicsCaps().renderer);
        if (IsOpenGLFamily(renderer))
        {
            // For the running renderer the level passed in is replaced by the device's own, and
            // lower levels become acceptable.
            level = GetGraphicsCaps().glesFeatureLevel;
            allowFallback = true;
        }
    }
    if (IsOpenGLFamily(renderer))
    {
        // Levels 1 to 4 and 5 to 12 are separate ranges, and a fallback stays inside its own.
        // Level 4 with variants at 1, 3 and 6 picks 3; level 8 with variants at 3 and 6 picks 6.
        const bool mobileRange = level >= 1 && level <= 4;
        ComputeShaderVariant* best = nullptr;
        for (ComputeShaderVariant& variant : m_Variants)
        {
            if (variant.targetRenderer != renderer)
                continue;
            if (variant.targetLevel == level)
                return variant;
            // An explicit request for a renderer and level accepts an exact match only; a variant
            // above the wanted level is not used in either case.
            if (!allowFallback || variant.targetLevel >= level)
                continue;
            const bool sameRange = mobileRange ? variant.targetLevel >= 1 && variant.targetLevel <= 4 : variant.targetLevel >= 5 && variant.targetLevel <= 12;
            if (sameRange && (best == nullptr || variant.targetLevel > best->targetLevel))
                best = &variant;
        }
        if (best != nullptr)
            return *best;
    }
    else
    {
        // Outside that family the level plays no part: the first variant of the renderer is taken.
        for (ComputeShaderVariant& variant : m_Variants)
            if (variant.targetRenderer == renderer)
                return variant;
    }
    // The new variant has no kernels, so every kernel index is out of range for it and FindKernel
    // reports its names as not found.
    ComputeShaderVariant empty;
    empty.targetRenderer = renderer;
    empty.targetLevel = level;
    m_Variants.push_back(empty);
    return m_Variants.back();
}

// Expects the state ReleaseKernelData leaves behind, because it overwrites the array pointers and
// adds to the dirty mask and the pending values. Without a device the tables are still built, but
// the programs stay null.
void ComputeShader::CreateKernels()
{
    ComputeShaderVariant& variant = GetVariant(kCurrentRenderer, 0);
    m_CurrentVariant = &variant;
    GfxDevice* device = GetGfxDevicePointer();
    const int renderer = device != nullptr ? int(device->GetRenderer()) : int(GetGraphicsCaps().renderer);
    // With the list empty, m_CBCount becomes 0 and SetValueParam goes on to the loose uniforms of
    // each kernel.
    if (IsOpenGLFamily(renderer))
        variant.constantBuffers.clear();  // every parameter is a loose uniform there

    m_KernelCount = int(variant.kernels.size());
    m_Kernels = m_KernelCount > 0 ? new ComputeShaderKernelState[size_t(m_KernelCount)] : nullptr;
    m_PendingResources = m_KernelCount > 0 ? new std::set<ComputeShaderPendingParam>[size_t(m_KernelCount)] : nullptr;
    for (int k = 0; k < m_KernelCount; ++k)
    {
        ComputeShaderKernel& kernel = variant.kernels[size_t(k)];
        ComputeShaderKernelState& state = m_Kernels[k];
        if (device != nullptr)
        {
            const core::string debugName = Format("%s.%s", GetName(), NameText(kernel.name));
            state.program = device->CreateComputeProgram(kernel.code.data(), kernel.code.size(), debugName.c_str());
            // A kernel whose program the device could not make is left out (each dispatch of it is
            // refused): said once, as a graphics program that does not compile is.
            if (state.program == nullptr && HasComputeSupport())
                LogPrintf("Note: Creation of compute kernel '%s' failed.\n", debugName.c_str());
            ComputeConstantBuffers loose;
            loose.looseUniforms = &state.looseUniforms;
            // Comes before the loops below, which copy bind points and device data out of the
            // kernel as this call leaves them. It also receives the list that SetValueParam later
            // searches for loose uniforms.
            device->ResolveComputeProgramResources(state.program, &kernel, &loose, nullptr, variant.resourcesResolved ? 1 : 0);
        }
        // The index is the buffer's position in the variant, not in the kernel's list, since all
        // kernels share one set of buffers. With buffers A and B and a kernel using only B at bind
        // point 0, the table reads -1, 0.
        for (const ComputeShaderResource& cb : kernel.cbs)
            for (size_t i = 0; i < variant.constantBuffers.size() && i < size_t(kComputeMaxSlots); ++i)
                if (variant.constantBuffers[i].name == cb.name)
                    state.cbBindPoints[i] = cb.bindPoint;
        // The state's arrays have a fixed size, so entries past kComputeMaxSlots are dropped; the
        // same cap applies to each list below.
        state.textureCount = int(std::min<size_t>(kernel.textures.size(), kComputeMaxSlots));
        for (int i = 0; i < state.textureCount; ++i)
        {
            state.textureBindPoints[i] = kernel.textures[size_t(i)].bindPoint;
            // Kind 3 marks a texture and 4 a buffer; PrepareDispatch uses it to choose which type
            // of property to look for.
            m_PendingResources[k].insert({kernel.textures[size_t(i)].name, 3, 1});
        }
        state.builtinSamplerCount = int(std::min<size_t>(kernel.builtinSamplers.size(), kComputeMaxSlots));
        // Bind point in the low 16 bits, sampler above them: sampler 3 at bind point 2 becomes
        // 0x30002. The bind point has to fit into 16 bits.
        for (int i = 0; i < state.builtinSamplerCount; ++i)
            state.builtinSamplers[i] = uint32_t(kernel.builtinSamplers[size_t(i)].bindPoint) | (kernel.builtinSamplers[size_t(i)].sampler << 16);
        state.inputCount = int(std::min<size_t>(kernel.inBuffers.size(), kComputeMaxSlots));
        for (int i = 0; i < state.inputCount; ++i)
        {
            state.inputBindPoints[i] = kernel.inBuffers[size_t(i)].bindPoint;
            std::memcpy(state.inputDeviceData[i], kernel.inBuffers[size_t(i)].deviceData, 8);
            m_PendingResources[k].insert({kernel.inBuffers[size_t(i)].name, 4, 1});
        }
        state.outputCount = int(std::min<size_t>(kernel.outBuffers.size(), kComputeMaxSlots));
        for (int i = 0; i < state.outputCount; ++i)
        {
            // Kept unsigned because one bit is borrowed to tell whether the slot holds a texture
            // or a buffer.
            state.outputBindPoints[i] = uint32_t(kernel.outBuffers[size_t(i)].bindPoint);
            std::memcpy(state.outputDeviceData[i], kernel.outBuffers[size_t(i)].deviceData, 8);
            // Outputs are pending as buffers, so the sheet is searched for a buffer of that name,
            // not for an output texture.
            m_PendingResources[k].insert({kernel.outBuffers[size_t(i)].name, 4, 1});
        }
    }

    m_CBCount = int(std::min<size_t>(variant.constantBuffers.size(), kComputeMaxSlots));
    uint32_t offset = 0;
    // Lays the buffers end to end in one block. Sizes 64, 16 and 32 give offsets 0, 64 and 80 and
    // a total of 112; a negative stored size counts as 0.
    for (int i = 0; i < m_CBCount; ++i)
    {
        m_CBOffsets[i] = offset;
        m_CBSizes[i] = uint32_t(std::max(0, variant.constantBuffers[size_t(i)].byteSize));
        offset += m_CBSizes[i];
        // All buffers start dirty, so their zeroed contents are sent even if no value is ever set.
        m_DirtyMask |= 1u << i;
    }
    m_CBTotalSize = int32_t(offset);
    if (offset > 0)
    {
        m_CBData = new uint8_t[offset];
        std::memset(m_CBData, 0, offset);
    }
    if (device != nullptr && m_CBCount > 0)
        device->CreateComputeConstantBuffers(m_CBCount, m_CBSizes, m_CBHandles);
    // One column gives kind 0 (float), otherwise one row gives 1 (vector), and the rest 2
    // (matrix): 1 x 4 is a vector, 4 x 4 a matrix. The count is at least 1, also for values that
    // are not arrays.
    for (int i = 0; i < m_CBCount; ++i)
        for (const ComputeShaderParam& param : variant.constantBuffers[size_t(i)].params)
            m_PendingValues.insert({param.name, param.colCount == 1 ? 0 : param.rowCount == 1 ? 1 : 2, std::max(1, param.arraySize)});
}

// Gives back what the device holds but keeps the counts and arrays for ReleaseKernelData. Programs
// and handles are set to null, so a second call does not destroy them again.
void ComputeShader::DestroyKernels()
{
    GfxDevice* device = GetGfxDevicePointer();
    for (int k = 0; k < m_KernelCount; ++k)
    {
        if (device != nullptr && m_Kernels[k].program != nullptr)
            device->DestroyComputeProgram(m_Kernels[k].program);
        m_Kernels[k].program = nullptr;
        m_Kernels[k].looseUniforms.clear();
    }
    if (device != nullptr && m_CBCount > 0)
        device->DestroyComputeConstantBuffers(m_CBCount, m_CBHandles);
    std::fill(m_CBHandles, m_CBHandles + kComputeMaxSlots, nullptr);
}

// Resets everything CreateKernels builds in memory. Called without DestroyKernels before it, the
// last pointers to the device's programs would be lost.
void ComputeShader::ReleaseKernelData()
{
    delete[] m_Kernels;
    m_Kernels = nullptr;
    delete[] m_PendingResources;
    m_PendingResources = nullptr;
    m_KernelCount = 0;
    delete[] m_CBData;
    m_CBData = nullptr;
    m_CBTotalSize = 0;
    m_CBCount = 0;
    m_DirtyMask = 0;
    m_PendingValues.clear();
}

// The index counts the kernels of the current variant, the same order as m_Kernels, so it can be
// passed straight to the setters and to a dispatch.
int ComputeShader::FindKernel(int32_t name)
{
    if (m_CurrentVariant != nullptr)
        for (size_t i = 0; i < m_CurrentVariant->kernels.size(); ++i)
            if (m_CurrentVariant->kernels[i].name == name)
                return int(i);
    ErrorStringObject(Format("Kernel '%s' not found", NameText(name)).c_str(), GetInstanceID());
    return -1;
}

// --- Values and resources -----------------------------------------------------------------------

bool ComputeShader::SetValueParam(int32_t name, int byteCount, const void* data, bool fromGlobals)
{
    // From here on the value belongs to the caller and dispatches no longer refresh it from the
    // properties. Erasing with kind and count 0 works only while pending entries are ordered by
    // name alone.
    if (!fromGlobals)
        m_PendingValues.erase({name, 0, 0});
    if (m_CurrentVariant == nullptr || byteCount <= 0 || data == nullptr)
        return true;
    for (int cb = 0; cb < m_CBCount; ++cb)
    {
        for (const ComputeShaderParam& param : m_CurrentVariant->constantBuffers[size_t(cb)].params)
        {
            if (param.name != name)
                continue;
            const void* bytes = data;
            int32_t converted = 0;
            // Properties hold floats, while these three types are integers in the buffer. Copying
            // the bits of 3.0 would store 0x40400000, so the number itself is converted, and 3.7
            // becomes 3. Data from callers is taken as it is.
            if (fromGlobals && param.colCount == 1 && param.rowCount == 1 && param.arraySize <= 0 && byteCount >= 4 &&
                (param.type == 1 || param.type == 4 || param.type == 5))
            {
                float value;
                std::memcpy(&value, data, 4);
                if (param.type == 5)
                {
                    const uint32_t unsignedValue = uint32_t(value);
                    std::memcpy(&converted, &unsignedValue, 4);
                }
                else
                    converted = int32_t(value);
                bytes = &converted;
                byteCount = 4;
            }
            int size;
            // Each matrix column and each array element fills a 16-byte register: a 4 x 4 matrix
            // takes 64 bytes, an array of five floats 80, and a plain vector of three just 12.
            if (param.rowCount >= 2)
                size = param.colCount * 16 * (param.arraySize > 0 ? param.arraySize : 1);
            else if (param.arraySize > 0)
                size = param.arraySize * 16;
            else
                size = param.colCount * 4;
            // Short data changes only the front of the parameter, and surplus data is cut off.
            const int length = std::min(size, byteCount);
            const uint32_t at = m_CBOffsets[cb] + uint32_t(param.offset);
            // A write must stay inside its own buffer, because the next one follows directly in
            // the shared block. One that would cross the end is ignored, and the call still
            // returns true.
            if (length <= 0 || at + uint32_t(length) > m_CBOffsets[cb] + m_CBSizes[cb])
                return true;
            uint8_t* destination = m_CBData + at;
            // An unchanged value does not mark the buffer, which saves sending it again. If the
            // buffer is already dirty the comparison would gain nothing and is skipped.
            if ((m_DirtyMask & (1u << cb)) != 0 || std::memcmp(destination, bytes, size_t(length)) != 0)
            {
                std::memcpy(destination, bytes, size_t(length));
                m_DirtyMask |= 1u << cb;
            }
            // The first buffer that declares the name ends the search; loose uniforms are reached
            // only when no buffer has it.
            return true;
        }
    }
    GfxDevice* device = GetGfxDevicePointer();
    if (device == nullptr)
        return true;
    for (int k = 0; k < m_KernelCount; ++k)
    {
        const dynamic_array<int32_t>& uniforms = m_Kernels[k].looseUniforms;
        // A record is six integers: the name, then five that are handed to the device. The loop
        // bound leaves out an incomplete record at the end. These values go to the program at
        // once, with no copy kept here.
        for (size_t i = 0; i + 6 <= uniforms.size(); i += 6)
            if (uniforms[i] == name)
                device->SetComputeUniform(m_Kernels[k].program, &uniforms[i + 1], size_t(byteCount), data);
    }
    return true;
}

bool ComputeShader::SetTextureParam(int kernel, int32_t name, TextureID texture, int dimension, bool fromGlobals)
{
    // A valid index also means that CreateKernels has run, so the variant and the state array used
    // below exist.
    if (kernel < 0 || kernel >= m_KernelCount)
        return false;
    if (!fromGlobals)
        m_PendingResources[kernel].erase({name, 0, 0});
    const ComputeShaderKernel& stored = m_CurrentVariant->kernels[size_t(kernel)];
    ComputeShaderKernelState& state = m_Kernels[kernel];
    // Every input slot with this name gets the texture, whereas the output loop stops at its first
    // match.
    for (int i = 0; i < state.textureCount; ++i)
        if (stored.textures[size_t(i)].name == name)
        {
            state.textures[i] = texture;
            state.textureDimensions[i] = dimension;
        }
    for (int i = 0; i < state.outputCount; ++i)
        if (stored.outBuffers[size_t(i)].name == name)
        {
            state.outputTextures[i] = texture;
            state.outputTextureDimensions[i] = dimension;
            // Marks the slot as holding a texture, so CheckAllParamsSet looks at outputTextures.
            // SetBufferParam clears the bit again, and whichever was set last counts.
            state.outputBindPoints[i] |= kComputeOutputTextureBit;
            break;
        }
    return true;
}

bool ComputeShader::SetBufferParam(int kernel, int32_t name, ComputeBufferID buffer, bool fromGlobals)
{
    if (kernel < 0 || kernel >= m_KernelCount)
    {
        ErrorStringObject(Format("Kernel index (%i) out of range", kernel).c_str(), GetInstanceID());
        return false;
    }
    if (!fromGlobals)
        m_PendingResources[kernel].erase({name, 0, 0});
    const ComputeShaderKernel& stored = m_CurrentVariant->kernels[size_t(kernel)];
    ComputeShaderKernelState& state = m_Kernels[kernel];
    for (int i = 0; i < state.inputCount; ++i)
        if (stored.inBuffers[size_t(i)].name == name)
        {
            state.inputBuffers[i] = buffer;
            break;
        }
    // The same name may be both an input and an output, so this loop runs even after a match
    // above.
    for (int i = 0; i < state.outputCount; ++i)
        if (stored.outBuffers[size_t(i)].name == name)
        {
            state.outputBuffers[i] = buffer;
            state.outputBindPoints[i] &= ~uint32_t(kComputeOutputTextureBit);
            break;
        }
    return true;
}

// --- Dispatch -----------------------------------------------------------------------------------

bool ComputeShader::CheckAllParamsSet(int kernel)
{
    const ComputeShaderKernel& stored = m_CurrentVariant->kernels[size_t(kernel)];
    const ComputeShaderKernelState& state = m_Kernels[kernel];
    // Uses -2 for nothing missing, because -1 is a possible name id. Each loop stops once a name
    // is found, so only the first gap is reported.
    int32_t missing = -2;
    for (int i = 0; i < state.textureCount && missing == -2; ++i)
        if (!state.textures[i].IsValid())
            missing = stored.textures[size_t(i)].name;
    for (int i = 0; i < state.inputCount && missing == -2; ++i)
        if (!state.inputBuffers[i].IsValid())
            missing = stored.inBuffers[size_t(i)].name;
    for (int i = 0; i < state.outputCount && missing == -2; ++i)
    {
        const bool isTexture = (state.outputBindPoints[i] & kComputeOutputTextureBit) != 0;
        const char* name = NameText(stored.outBuffers[size_t(i)].name);
        // A buffer slot whose name contains "_counterBuf" may stay empty; other empty output slots
        // stop the dispatch.
        if (isTexture ? !state.outputTextures[i].IsValid() : (!state.outputBuffers[i].IsValid() && std::strstr(name, "_counterBuf") == nullptr))
            missing = stored.outBuffers[size_t(i)].name;
    }
    if (missing == -2)
        return true;
    // Logged once, since a shader dispatched every frame would otherwise repeat the message each
    // time.
    PostLogMessageOnce(Format("Property (%s) at kernel index (%i) is not set", NameText(missing), kernel).c_str(), int(kScriptingError) | int(kLogModeError),
                       GetInstanceID());
    return false;
}

// Shared first half of both kinds of dispatch: checks the kernel, fills pending values and
// resources, then hands constant data and slots to the device. On false nothing may be dispatched,
// and an error entry has been requested.
bool ComputeShader::PrepareDispatch(int kernel, const ShaderPassContext* context)
{
    if (!HasComputeSupport())
    {
        ErrorStringObject("Platform does not support compute shaders", GetInstanceID());
        return false;
    }
    if (kernel < 0 || kernel >= m_KernelCount)
    {
        ErrorStringObject(Format("Kernel index (%i) out of range", kernel).c_str(), GetInstanceID());
        return false;
    }
    ComputeShaderKernelState& state = m_Kernels[kernel];
    // The kernel exists in the variant, but the device made no program for it.
    if (state.program == nullptr)
    {
        ErrorStringObject(Format("Kernel at index (%i) is invalid", kernel).c_str(), GetInstanceID());
        return false;
    }
    GfxDevice& device = GetGfxDevice();
    device.SetComputeProgram(state.program);
    // If there is no global context either, the sheet stays null: built-in values still arrive,
    // and the rest keeps what it had.
    if (context == nullptr)
        context = GetGlobalPassContext();
    const ShaderPropertySheet* sheet = context != nullptr ? &context->properties : nullptr;

    // Values no script has set come from the properties at every dispatch.
    const std::set<ComputeShaderPendingParam> pendingValues = m_PendingValues;
    // These calls pass fromGlobals as true, so the names stay pending and are read afresh at the
    // next dispatch.
    for (const ComputeShaderPendingParam& pending : pendingValues)
    {
        FastPropertyName name;
        name.index = pending.name;
        // Built-in values live in the device and are found by index, so they need no sheet. A
        // vector is 16 bytes and a matrix 64.
        if (name.IsBuiltinVector())
        {
            (void)SetValueParam(pending.name, 16, &device.GetBuiltinParamValues().GetVector(name.BuiltinIndex()), true);
            continue;
        }
        if (name.IsBuiltinMatrix())
        {
            (void)SetValueParam(pending.name, 64, &device.GetBuiltinParamValues().GetMatrix(name.BuiltinIndex()), true);
            continue;
        }
        if (sheet == nullptr)
            continue;
        int kind = pending.kind;
        int index = sheet->FindPropertyIndex(pending.name, kind == 0 ? kShaderPropertyFloat : kind == 1 ? kShaderPropertyVector : kShaderPropertyMatrix);
        // A vector parameter may be fed from a matrix of the same name. An array of four vectors
        // then takes one matrix: the count is min(4, 1) = 1, which makes 64 bytes, the same as 4 x
        // 16.
        if (index < 0 && kind == 1)
        {
            index = sheet->FindPropertyIndex(pending.name, kShaderPropertyMatrix);
            kind = 2;
        }
        if (index < 0)
            continue;
        const int available = std::max(1, ShaderPropertySheet::GetArraySize(sheet->GetDescriptor(index)));
        // Never reads past what the sheet holds. An array of 8 fed from a property of 4 gets four
        // elements, and the others keep their old contents.
        const int count = std::min(pending.count, available);
        if (kind == 1)
            (void)SetValueParam(pending.name, count * 16, sheet->GetVectorValue(index), true);
        else if (kind == 2)
            (void)SetValueParam(pending.name, count * 64, sheet->GetMatrixValue(index), true);
        else if (count == 1)
            (void)SetValueParam(pending.name, 4, sheet->GetFloatValue(index), true);
        else
        {
            // The sheet stores floats side by side, but the buffer wants one per 16-byte register.
            // The values 1, 2, 3 become 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, which is 48 bytes.
            dynamic_array<float> slots(size_t(count) * 4, 0.0f, kMemTempAlloc);
            for (int i = 0; i < count; ++i)
                slots[size_t(i) * 4] = sheet->GetFloatValue(index)[i];
            (void)SetValueParam(pending.name, count * 16, slots.data(), true);
        }
    }
    if (sheet != nullptr)
    {
        const std::set<ComputeShaderPendingParam> pendingResources = m_PendingResources[kernel];
        // A name the sheet lacks leaves its slot alone, so a resource found at an earlier dispatch
        // stays in use and CheckAllParamsSet does not report it.
        for (const ComputeShaderPendingParam& pending : pendingResources)
        {
            if (pending.kind == 4)
            {
                const int index = sheet->FindPropertyIndex(pending.name, kShaderPropertyBuffer);
                if (index >= 0)
                {
                    ComputeBufferID buffer;
                    buffer.id = uint32_t(*sheet->GetBufferValue(index));
                    (void)SetBufferParam(kernel, pending.name, buffer, true);
                }
            }
            else
            {
                const int index = sheet->FindPropertyIndex(pending.name, kShaderPropertyTexture);
                if (index >= 0)
                {
                    TextureID texture;
                    texture.id = uint32_t(sheet->GetTextureValue(index)->textureID);
                    (void)SetTextureParam(kernel, pending.name, texture, sheet->GetTextureValue(index)->dimension, true);
                }
            }
        }
    }
    // Placed after the pending names are filled in, since those may close the gaps, and before
    // anything is uploaded.
    if (!CheckAllParamsSet(kernel))
        return false;
    if (m_CBCount > 0)
        device.UpdateComputeConstantBuffers(m_CBCount, m_CBHandles, m_DirtyMask, m_CBData, m_CBSizes, m_CBOffsets, state.cbBindPoints);
    // The structure only points into the kernel's state and copies no slots.
    ComputeBufferResources resources;
    resources.textureCount = state.textureCount;
    resources.textures = state.textures;
    resources.textureDimensions = state.textureDimensions;
    resources.textureBindPoints = state.textureBindPoints;
    resources.builtinSamplerCount = state.builtinSamplerCount;
    resources.builtinSamplers = state.builtinSamplers;
    resources.inputCount = state.inputCount;
    resources.inputBuffers = state.inputBuffers;
    resources.inputBindPoints = state.inputBindPoints;
    resources.inputDeviceData = state.inputDeviceData;
    resources.outputCount = state.outputCount;
    resources.outputBuffers = state.outputBuffers;
    resources.outputTextures = state.outputTextures;
    resources.outputTextureDimensions = state.outputTextureDimensions;
    resources.outputBindPoints = state.outputBindPoints;
    resources.outputDeviceData = state.outputDeviceData;
    device.UpdateComputeResources(resources);
    return true;
}

// Clears the bits of the buffers this kernel binds; the others stay dirty for a kernel that uses
// them. With mask 3 and bind points -1, 0, bit 1 goes and bit 0 remains.
void ComputeShader::ClearDirtyConstantBuffers(int kernel)
{
    for (int i = 0; i < m_CBCount; ++i)
        if (m_Kernels[kernel].cbBindPoints[i] >= 0)
            m_DirtyMask &= ~(1u << i);
}

bool ComputeShader::DispatchComputeShader(int kernel, int x, int y, int z, const ShaderPassContext* context)
{
    if (!PrepareDispatch(kernel, context))
        return false;
    // Returns before the dirty bits are cleared, so the next dispatch passes the same buffers as
    // dirty again.
    if (x <= 0)
    {
        ErrorStringObject("Thread group size must be above zero", GetInstanceID());
        return false;
    }
    GetGfxDevice().DispatchComputeProgram(m_Kernels[kernel].program, x, y, z);
    ClearDirtyConstantBuffers(kernel);
    return true;
}

// The group counts come from the arguments buffer at the given offset, so there is no size to
// check here.
bool ComputeShader::DispatchComputeShaderIndirect(int kernel, ComputeBufferID arguments, uint32_t offset, const ShaderPassContext* context)
{
    if (!PrepareDispatch(kernel, context))
        return false;
    GetGfxDevice().DispatchComputeProgramIndirect(m_Kernels[kernel].program, arguments, offset);
    ClearDirtyConstantBuffers(kernel);
    return true;
}

// --- Compute buffers ----------------------------------------------------------------------------

ComputeBuffer::ComputeBuffer(uint64_t count, uint64_t stride, int32_t type)
    : m_Count(count)
    , m_Stride(stride)
    , m_Type(type)
{
    // The new buffer becomes the head, and the old head, if there is one, must point back to it.
    m_Next = s_ComputeBuffers.head;
    if (m_Next != nullptr)
        m_Next->m_Previous = this;
    s_ComputeBuffers.head = this;
    InitBuffer();
}

// Gives the device buffer back, then unlinks. No previous element means this one is the head, so
// the head moves on instead.
ComputeBuffer::~ComputeBuffer()
{
    ReleaseBuffer();
    if (m_Previous != nullptr)
        m_Previous->m_Next = m_Next;
    else
        s_ComputeBuffers.head = m_Next;
    if (m_Next != nullptr)
        m_Next->m_Previous = m_Previous;
}

// Without a device buffer the result is a default id, which keeps callers from following a null
// pointer.
ComputeBufferID ComputeBuffer::GetBufferID() const { return m_Buffer != nullptr ? m_Buffer->GetDesc().computeBufferID : ComputeBufferID(); }

// Without compute support or a device m_Buffer stays null, and the data and counter methods then
// do nothing.
void ComputeBuffer::InitBuffer()
{
    if (!HasComputeSupport() || GetGfxDevicePointer() == nullptr)
        return;
    int target = 0;
    if (m_Type & 1)
        target |= 0x08;
    if (m_Type & 2)
        target |= 0x10;
    if (m_Type & 4)
        target |= 0x20;
    if (m_Type & 0x100)
        target |= 0x40;
    // Added when neither bit 1 nor bit 0x100 is set, so plain buffers get a target too: type 0
    // gives 0x04, type 2 gives 0x14 and type 1 gives 0x08 alone.
    if ((m_Type & 0x101) == 0)
        target |= 0x04;
    GfxBufferDesc desc;
    desc.size = size_t(m_Count * m_Stride);
    desc.target = target;
    desc.usage = 0;
    desc.stride = int(m_Stride);
    // The id travels inside the description, from which GetBufferID later reads it back.
    desc.computeBufferID = GetRealGfxDevice().CreateComputeBufferID();
    m_Buffer = GetGfxDevice().CreateBuffer(desc, nullptr, 0);
}

// The pointer is dropped even when the device is already gone, so a second call has nothing to
// delete.
void ComputeBuffer::ReleaseBuffer()
{
    if (m_Buffer != nullptr && GetGfxDevicePointer() != nullptr)
        GetGfxDevice().DeleteBuffer(m_Buffer);
    m_Buffer = nullptr;
}

void ComputeBuffer::SetData(GfxDevice& device, bool, const void* data, size_t byteCount, size_t destinationOffset)
{
    if (data == nullptr || byteCount == 0 || m_Buffer == nullptr || !GetBufferID().IsValid() || m_Stride == 0)
        return;
    const uint64_t total = m_Count * m_Stride;
    // Writes start on an element boundary inside the buffer; any other offset is ignored without a
    // message.
    if (destinationOffset >= total || destinationOffset % m_Stride != 0)
        return;
    // Cuts the write to the space left and then to whole elements. With stride 16 and 10 elements,
    // 50 bytes at offset 128 become 32, and 20 bytes at offset 0 become 16.
    size_t bytes = std::min<size_t>(byteCount, size_t(total - destinationOffset));
    bytes -= bytes % size_t(m_Stride);
    if (bytes == 0)
        return;
    device.SetComputeBufferData(m_Buffer, data, bytes, destinationOffset);
}

void ComputeBuffer::SetCounterValue(uint32_t value)
{
    // Only types with bit 2 or 4 have a counter; for others the call does nothing.
    if (m_Buffer != nullptr && GetBufferID().IsValid() && (m_Type & 6) != 0)
        GetGfxDevice().SetComputeBufferCounterValue(m_Buffer, value);
}

void ComputeBuffer::CopyCount(ComputeBuffer* source, ComputeBuffer* destination, uint32_t destinationOffset)
{
    if (source == nullptr || destination == nullptr || source->m_Buffer == nullptr || destination->m_Buffer == nullptr || !source->GetBufferID().IsValid() ||
        !destination->GetBufferID().IsValid())
        return;
    // A warning only: the copy below is still made with the offset as given.
    if (destinationOffset % 4 != 0)
        WarningString("dstOffsetBytes must be a multiple of 4");
    // The source must be of a type with a counter, while the destination may be of any type.
    if ((source->m_Type & 6) != 0)
        GetGfxDevice().CopyComputeBufferCount(source->m_Buffer, destination->m_Buffer, destinationOffset);
}

void ProvideComputeShaderClassImplementation() { ProvideEngineClassImplementation(ClassID::ComputeShader, ConcreteClassImplementation<ComputeShader>()); }
