/*
 * Records a stretch of client commands as bytes and replays them with fresh shader values.
 * BeginRecording switches the client to a second context, AddRecordedValuePatches notes there
 * where values stand in the stream, and EndRecording moves bytes and patches into a list and calls
 * it once. Each call looks the values up on the client and packs them into a patch block, which is
 * either sent through the command stream or applied at once; the worker side copies it over the
 * list's bytes and runs them. Sizing, writing and applying a block walk the patches in the same
 * order, so the three must change together.
 */
#include "Runtime/GfxDevice/Threaded/ThreadedDisplayList.h"

#include <algorithm>
#include <cstring>

#include "Runtime/GfxDevice/ShaderPropertyLookup.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Threads/ThreadedStreamBuffer.h"

namespace
{
    // Bytes per element, indexed by value kind: 0 float, 1 vector, 2 matrix.
    const size_t kDisplayListElementSize[3] = {4, 16, 64};
    const size_t kDisplayListBindingSize = 16;

    ShaderPropertyLookupResult DisplayListLookupValue(int kind, const ShaderPropertySheet* properties, int32_t name, const BuiltinShaderParamValues& builtins)
    {
        if (kind == 0)
            return LookupFloat(nullptr, properties, name, builtins);
        if (kind == 1)
            return LookupVector(nullptr, properties, name, builtins);
        return LookupMatrix(nullptr, properties, name, builtins);
    }

    // Any other source counts as missing, which makes the block writer fall back to its defaults
    // instead of copying from the result.
    bool DisplayListValueFound(const ShaderPropertyLookupResult& found)
    {
        return found.source == kShaderPropertySourceLocal || found.source == kShaderPropertySourceGlobal || found.source == kShaderPropertySourceBuiltin;
    }
}

// ---- Patches ---------------------------------------------------------------------------------------

void DisplayListPatches::Clear()
{
    for (int kind = 0; kind < 3; ++kind)
    {
        lists.values[kind].clear();
        // The totals go with the vectors: the block size comes from the totals while the writer
        // walks the vectors, so the two must agree.
        lists.valueTotals[kind] = 0;
    }
    lists.textures.clear();
    lists.buffers.clear();
    lists.textureCount = 0;
    lists.bufferCount = 0;
    textureFlags.clear();
}

bool DisplayListPatches::Empty() const
{
    return lists.values[0].empty() && lists.values[1].empty() && lists.values[2].empty() && lists.textures.empty() && lists.buffers.empty();
}

// The totals count elements, not patches. A float array of 3, one matrix and one texture binding
// take 3 * 4 + 64 + 16 = 92 bytes.
size_t GetDisplayListPatchBlockSize(const DisplayListPatches& patches)
{
    size_t size = 0;
    for (int kind = 0; kind < 3; ++kind)
        size += size_t(patches.lists.valueTotals[kind]) * kDisplayListElementSize[kind];
    return size + patches.lists.textures.size() * kDisplayListBindingSize + patches.lists.buffers.size() * 4;
}

void WriteDisplayListPatchBlock(const DisplayListPatches& patches, const ShaderPropertySheet* properties, const BuiltinShaderParamValues& builtins, uint8_t* block)
{
    // Every value is looked up by name in the replay's sheet: the recording's sheet positions say
    // nothing about another sheet, whose layout may differ or lack the property.
    for (int kind = 0; kind < 3; ++kind)
    {
        const size_t elementSize = kDisplayListElementSize[kind];
        for (const ParameterPatch& patch : patches.lists.values[kind])
        {
            // A negative declared count is taken as zero, as it is in the totals, so the writer
            // never runs past the computed size.
            const size_t count = size_t(std::max<int16_t>(patch.declared, 0));
            const ShaderPropertyLookupResult found = DisplayListLookupValue(kind, properties, patch.name, builtins);
            // A found value has at least one element, and no more than the recording declared are
            // copied. With 4 vectors declared and 2 in the sheet, 32 bytes are copied and elements
            // 2 and 3 are filled below.
            const size_t copied = DisplayListValueFound(found) ? std::min(count, size_t(std::max(found.count, 1))) : 0;
            if (copied != 0)
                std::memcpy(block, found.value, copied * elementSize);
            // What the sheet lacks is zero, and matrices the identity.
            for (size_t element = copied; element < count; ++element)
            {
                if (kind == 2)
                    std::memcpy(block + element * elementSize, &Matrix4x4f::identity, elementSize);
                else
                    std::memset(block + element * elementSize, 0, elementSize);
            }
            block += count * elementSize;
        }
    }
    for (size_t index = 0; index < patches.lists.textures.size(); ++index)
    {
        const ParameterPatch& patch = patches.lists.textures[index];
        const ShaderTextureLookupResult found = LookupTexture(nullptr, properties, patch.name, kShaderLookupAnyDimension, 0, builtins);
        const int32_t flags = index < patches.textureFlags.size() ? patches.textureFlags[index] : 0;
        // The first three words repeat what was recorded; only the texture ID is looked up anew.
        // The flags stand in the third word, at byte 8, where AddRecordedValuePatches reads them.
        const int32_t words[4] = {patch.wordA, patch.samplerIndex, flags, found.textureID};
        std::memcpy(block, words, sizeof(words));
        block += kDisplayListBindingSize;
    }
    for (const ParameterPatch& patch : patches.lists.buffers)
    {
        const ShaderPropertyLookupResult found = LookupBuffer(nullptr, properties, patch.name);
        // A buffer the sheet does not hold becomes handle 0.
        const int32_t handle = found.value != nullptr && found.source != kShaderPropertySourceNotFound ? *found.AsBuffer() : 0;
        std::memcpy(block, &handle, 4);
        block += 4;
    }
}

// The values go into the list's own bytes and stay there until the next block overwrites them, so
// a block has to be applied before the run it is meant for.
void ApplyDisplayListPatchBlock(ThreadedDisplayList& list, const uint8_t* block)
{
    uint8_t* bytes = list.bytes.data();
    const size_t size = list.bytes.size();
    // The position is compared with the size first, so that the subtraction for the remaining
    // length cannot wrap around.
    auto place = [&](uint64_t position, size_t length) {
        // A patch outside the recorded bytes cannot come from a recording; it is never written.
        if (position <= size && length <= size - size_t(position))
            std::memcpy(bytes + position, block, length);
        // The block advances even when the copy was skipped, so that the patches after it still
        // read their own values.
        block += length;
    };
    for (int kind = 0; kind < 3; ++kind)
        for (const ParameterPatch& patch : list.patches.lists.values[kind])
            place(patch.position, size_t(std::max<int16_t>(patch.declared, 0)) * kDisplayListElementSize[kind]);
    for (const ParameterPatch& patch : list.patches.lists.textures)
        place(patch.position, kDisplayListBindingSize);
    for (const ParameterPatch& patch : list.patches.lists.buffers)
        place(patch.position, 4);
}

// ---- The list --------------------------------------------------------------------------------------

ThreadedDisplayList::ThreadedDisplayList(GfxDeviceClient& owner) : GfxDisplayList(kMemGfxDevice), client(&owner) {}

ThreadedDisplayList::~ThreadedDisplayList()
{
    // Gives back the reference CallDisplayList took when it entered the list here.
    for (ThreadedDisplayList* called : calledLists)
        called->Release();
}

void ThreadedDisplayList::Call(const ShaderPropertySheet* properties) { client->CallDisplayList(*this, properties); }

// ---- Client side -----------------------------------------------------------------------------------

bool GfxDeviceClient::BeginRecording()
{
    // One recording context besides the main one: recordings do not nest.
    if (m_RecordingDepth != 0)
        return false;
    // Taken before the depth changes: the recording starts with the stages that are active in the
    // context it interrupts.
    const RecordingContext& previous = *m_CurrentContext;
    ++m_RecordingDepth;
    RecordingContext& context = m_Contexts[m_RecordingDepth];
    std::copy(previous.stageActive, previous.stageActive + kShaderStageCount, context.stageActive);
    context.shadersSet = false;
    context.stencilRef = 0;
    m_CurrentContext = &context;
    m_CurrentStream = context.stream;
    m_IsRecording = true;
    // Forces calls into the stream for the length of the recording, even on a client that
    // otherwise runs lists directly on the worker.
    m_Serialize = true;
    return true;
}

bool GfxDeviceClient::EndRecording(GfxDisplayList** outList, const ShaderPropertySheet* properties)
{
    *outList = nullptr;
    if (m_RecordingDepth == 0)
        return false;
    RecordingContext& context = *m_CurrentContext;
    // The end command has to be in the stream before the bytes are copied below, so that each
    // replay finds it.
    WriteCommand(kGfxCmd_DisplayListEnd);
    SubmitCommands();

    ThreadedDisplayList* list = VELTO_NEW(ThreadedDisplayList, kMemGfxDevice, *this);
    const uint8_t* recorded = static_cast<const uint8_t*>(context.stream->GetBuffer());
    // The bytes are copied because the context's stream is rewound below and serves the next
    // recording.
    list->bytes.assign(recorded, recorded + context.stream->GetCurrentSize());
    list->patches = context.patches;
    // The swap hands the references over with the pointers, so no count changes here.
    list->calledLists.swap(context.calledLists);
    list->shadersSet = context.shadersSet;
    std::copy(context.stageActive, context.stageActive + kShaderStageCount, list->stageActive);
    // The stencil reference the recorded calls left behind.
    list->stencilRef = GetStencilRefOnly();
    // Kept aside because the context's flag is reset before the decision at the end.
    const bool notReplayable = context.notReplayable;

    context.stream->ResetWritePosition();
    context.patches.Clear();
    context.calledLists.clear();
    context.notReplayable = false;
    context.shadersSet = false;
    std::fill(context.stageActive, context.stageActive + kShaderStageCount, false);
    context.stencilRef = 0;

    --m_RecordingDepth;
    m_IsRecording = m_RecordingDepth != 0;
    // Outside a recording, commands are serialized only on a threaded client whose ownership count
    // is zero; otherwise calls go to the worker object directly.
    m_Serialize = m_RecordingDepth != 0 || (m_Threaded && m_OwnershipCount == 0);
    m_CurrentContext = &m_Contexts[m_RecordingDepth];
    m_CurrentStream = m_CurrentContext->stream;

    // Nothing recorded has run yet: ending the recording performs it once.
    list->Call(properties);
    // The commands have been performed by the call above even so; only the list is withheld. If
    // that call was serialized, its own reference keeps the list alive until the worker has run
    // it.
    if (notReplayable)
    {
        list->Release();
        return false;
    }
    *outList = list;
    return true;
}

// The sheet is read only here, on the calling side; the worker gets the list's address, a size and
// the finished values. The scratch block is resized on each call and serves all lists of this
// client.
void GfxDeviceClient::CallDisplayList(ThreadedDisplayList& list, const ShaderPropertySheet* properties)
{
    const size_t size = GetDisplayListPatchBlockSize(list.patches);
    m_PatchBlockScratch.resize(size);
    if (size != 0)
        WriteDisplayListPatchBlock(list.patches, properties, m_BuiltinParamValues, m_PatchBlockScratch.data());
    if (m_Serialize)
    {
        // One reference for the list's run: inside a recording the outer list keeps it for as long
        // as it lives (it may be replayed many times), otherwise the worker drops it after the run.
        list.AddRef();
        if (m_RecordingDepth != 0)
            m_CurrentContext->calledLists.push_back(&list);
        // ExecuteCallDisplayList reads address, size and block back in this order. An empty block
        // is not written, and the reader skips it by the same size test.
        WriteCommand(kGfxCmd_CallDisplayList);
        WriteA8(&list);
        Write(uint64_t(size));
        if (size != 0)
            WriteBufferData(m_PatchBlockScratch.data(), size, false);
        SubmitCommands(m_RecordingDepth == 0);
    }
    else
    {
        // Without serialization the list is patched and run before this returns, so no extra
        // reference is taken.
        if (size != 0)
            ApplyDisplayListPatchBlock(list, m_PatchBlockScratch.data());
        m_Worker->RunDisplayList(list);
    }
    // The client's view of the state must match what the replay leaves behind. The stage flags
    // change only if the recording set shaders, the stencil reference in either case.
    if (list.shadersSet)
        std::copy(list.stageActive, list.stageActive + kShaderStageCount, m_CurrentContext->stageActive);
    SetStencilRefOnly(list.stencilRef);
}

// Moves the patches gathered in m_PatchScratch into the current recording, turning their offsets
// in the value scratch into offsets in the recorded stream.
void GfxDeviceClient::AddRecordedValuePatches(const uint8_t* const scratchStarts[kShaderStageCount], const size_t streamOffsets[kShaderStageCount])
{
    DisplayListPatches& target = m_CurrentContext->patches;
    const uint8_t* scratch = m_ValueScratch.data();
    // A patch belongs to the stage whose value stream holds its scratch position.
    auto remap = [&](const ParameterPatch& patch, ParameterPatch& out) {
        // The last stage that starts at or before the position wins, which relies on the starts
        // rising with the stage number; a null start marks a stage to skip. With starts 0 and 64
        // and stream offsets 100 and 300, position 80 belongs to the second stage and becomes 300
        // + (80 - 64) = 316.
        int owner = -1;
        for (int stage = 0; stage < kShaderStageCount; ++stage)
            if (scratchStarts[stage] != nullptr && size_t(scratchStarts[stage] - scratch) <= patch.position)
                owner = stage;
        if (owner < 0)
            return false;
        out = patch;
        out.position = streamOffsets[owner] + (patch.position - size_t(scratchStarts[owner] - scratch));
        return true;
    };
    for (int kind = 0; kind < 3; ++kind)
        for (const ParameterPatch& patch : m_PatchScratch.values[kind])
        {
            ParameterPatch placed;
            if (!remap(patch, placed))
                continue;
            target.lists.values[kind].push_back(placed);
            target.lists.valueTotals[kind] += uint64_t(std::max<int16_t>(patch.declared, 0));
        }
    for (const ParameterPatch& patch : m_PatchScratch.textures)
    {
        ParameterPatch placed;
        if (!remap(patch, placed))
            continue;
        int32_t flags = 0;
        // Reads the third word of the recorded binding at the scratch position, not the remapped
        // one; a binding that would end outside the scratch keeps flags 0.
        if (patch.position + 12 <= m_ValueScratch.size())
            std::memcpy(&flags, scratch + patch.position + 8, 4);
        target.lists.textures.push_back(placed);
        ++target.lists.textureCount;
        // Pushed together with the texture patch, since the block writer pairs the two by index.
        target.textureFlags.push_back(flags);
    }
    for (const ParameterPatch& patch : m_PatchScratch.buffers)
    {
        ParameterPatch placed;
        if (!remap(patch, placed))
            continue;
        target.lists.buffers.push_back(placed);
        ++target.lists.bufferCount;
    }
    // Emptied whether or not a patch found its stage, so that the next call does not add the same
    // patches again.
    for (int kind = 0; kind < 3; ++kind)
    {
        m_PatchScratch.values[kind].clear();
        m_PatchScratch.valueTotals[kind] = 0;
    }
    m_PatchScratch.textures.clear();
    m_PatchScratch.buffers.clear();
    m_PatchScratch.textureCount = m_PatchScratch.bufferCount = 0;
}

// ---- Worker side -----------------------------------------------------------------------------------

void GfxDeviceWorker::RunDisplayList(ThreadedDisplayList& list)
{
    ThreadedStreamBuffer reader(list.bytes.data(), uint32_t(list.bytes.size()));
    // A non-zero depth tells ExecuteCallDisplayList that a call it meets was read from a list and
    // not from the main queue.
    ++m_DisplayListDepth;
    RunCommandLoop(reader);
    --m_DisplayListDepth;
}

void GfxDeviceWorker::ExecuteCallDisplayList(ThreadedStreamBuffer& stream)
{
    ThreadedDisplayList* list = nullptr;
    std::memcpy(&list, stream.GetReadDataPointer(sizeof(list), 8), sizeof(list));
    uint64_t size = 0;
    std::memcpy(&size, stream.GetReadDataPointer(sizeof(size), 4), sizeof(size));
    if (size != 0)
    {
        // The block is copied into the list before the stream's data is released, because the
        // pointer is not used past that point.
        const uint8_t* block = ReadBufferData(stream, size_t(size), false);
        ApplyDisplayListPatchBlock(*list, block);
        ReleaseBufferData(stream);
    }
    // A call read from a list belongs to that list, which holds the reference; a call from the
    // main queue brought one reference for this run.
    const bool ownsReference = m_DisplayListDepth == 0;
    // The release must follow the run: it may drop the last reference and with it the bytes being
    // read.
    RunDisplayList(*list);
    if (ownsReference)
        list->Release();
}
