/*
 * Turns plain shader descriptions into the serialized form of an engine Shader, and defines the
 * descriptions of several built-in and sample shaders. A description takes two routes that must
 * stay in step: FillSerializedShader writes the properties, states and sub-program records, while
 * the blob builders write the program entries that those records point to by index. Both walk
 * sub-shaders, passes and variants in the same order. WriteShaderObjectData joins the two into
 * object bytes for a file, and CreateShaderObject joins them in a live Shader. The Make functions
 * at the end only build descriptions, with GLSL text and, for some, Metal stages.
 */
#include "Testing/ContentBuilder/ShaderAssetWriter.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Serialize/TransferStream.h"
#include "Runtime/Shaders/ShaderAsset/SerializedShader.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Testing/ArchiveWriter/ArchiveWriter.h"
#include "Testing/ContentBuilder/MetalProgramTranslator.h"
#include "Testing/ContentBuilder/ShadowSampleWriter.h"

namespace contentbuilder
{
    namespace
    {
        // Both the tag name and its value are stored as registry ids. When a name occurs twice,
        // the later value replaces the earlier one.
        void FillTags(const ShaderTagList& tags, SerializedTagMap& out)
        {
            for (const auto& tag : tags)
                out.tags[ShaderTagRegistry::GetID(tag.first.c_str())] = ShaderTagRegistry::GetID(tag.second.c_str());
        }

        // Builds the record the engine reads to find and bind one program. blobIndex must be the
        // position of the matching entry in the program blob; the record itself holds no program
        // text.
        SerializedSubProgram MakeSubProgram(const ShaderVariantDescription& variant, uint32_t blobIndex)
        {
            SerializedSubProgram sub;
            sub.m_BlobIndex = blobIndex;
            // The default is the type of the combined text program. FillSerializedShader
            // overwrites it afterwards for the Metal vertex and fragment records.
            sub.m_GpuProgramType = int32_t(kShaderBlobProgramType);
            sub.m_ShaderHardwareTier = variant.tier;
            sub.m_ShaderRequirements = variant.requirements;
            for (const std::string& keyword : variant.keywords)
                sub.m_KeywordSet.Enable(ShaderKeywordMap::Create(keyword.c_str()));
            for (const auto& channel : variant.channels)
            {
                sub.m_Channels.m_Channels.push_back(ShaderBindChannel{channel.first, channel.second});
                // One bit for each source channel: sources 0, 1 and 4 give 1 + 2 + 16 = 19.
                // BuildEntry computes the same mask for the blob, and the two should agree.
                sub.m_Channels.m_SourceMap |= 1 << channel.first;
            }
            for (const ShaderParameterDescription& parameter : variant.parameters)
            {
                // A row count other than 0 marks a matrix; vectors and single floats have 0 rows
                // and give their size in components.
                if (parameter.rows != 0)
                {
                    MatrixParameter matrix;
                    matrix.m_Name.assign(parameter.name.c_str());
                    matrix.m_Index = parameter.location;
                    // These records describe the parameter as a single value. parameter.arraySize
                    // is written for Metal alone, through WriteParameter.
                    matrix.m_ArraySize = 0;
                    matrix.m_RowCount = int8_t(parameter.rows);
                    sub.m_MatrixParams.push_back(matrix);
                }
                else
                {
                    VectorParameter vector;
                    vector.m_Name.assign(parameter.name.c_str());
                    vector.m_Index = parameter.location;
                    vector.m_ArraySize = 0;
                    vector.m_Dim = int8_t(parameter.components);
                    sub.m_VectorParams.push_back(vector);
                }
            }
            for (const ShaderTextureDescription& texture : variant.textures)
            {
                TextureParameter parameter;
                parameter.m_Name.assign(texture.name.c_str());
                // Texture and sampler share one slot number.
                parameter.m_Index = texture.slot;
                parameter.m_SamplerIndex = texture.slot;
                parameter.m_Dim = texture.dimension;
                sub.m_TextureParams.push_back(parameter);
            }
            return sub;
        }

        // Growing byte buffer for the blob format. Word adds 4 bytes and Bytes pads to a multiple
        // of 4, so a buffer written through these two stays 4-byte aligned after each call.
        class EntryWriter
        {
        public:
            // Copies the value in the byte order of the machine that runs the builder. memcpy
            // avoids writing a uint32_t through a byte pointer.
            void Word(uint32_t value)
            {
                const size_t at = bytes.size();
                bytes.resize(at + 4);
                std::memcpy(bytes.data() + at, &value, 4);
            }
            // Writes the unpadded length, the bytes, then zeros up to the next multiple of 4.
            // "_Color" becomes the word 6, six characters and two zeros, 12 bytes in total. Zero
            // bytes inside the text are kept, which binary Metal program data relies on.
            void Bytes(const std::string& text)
            {
                Word(uint32_t(text.size()));
                bytes.insert(bytes.end(), text.begin(), text.end());
                while (bytes.size() % 4 != 0)
                    bytes.push_back(0);
            }
            std::vector<uint8_t> bytes;
        };

        // Writes one entry for a program whose text holds both stages. The format has no field
        // names, so a reader depends on this exact order: header, keywords, program, channels,
        // constant buffers, structures, textures. Each list is preceded by its count, and a count
        // that differs from the records after it would shift the rest of the entry.
        std::vector<uint8_t> BuildEntry(const ShaderVariantDescription& variant)
        {
            EntryWriter entry;
            entry.Word(kShaderBlobEntryVersion);
            entry.Word(kShaderBlobProgramType);
            for (int i = 0; i < 4; ++i)
                entry.Word(0);
            entry.Word(uint32_t(variant.keywords.size()));
            for (const std::string& keyword : variant.keywords)
                entry.Bytes(keyword);
            entry.Bytes(variant.programText);
            uint32_t channelMask = 0;
            for (const auto& channel : variant.channels)
                channelMask |= 1u << channel.first;
            entry.Word(channelMask);
            entry.Word(uint32_t(variant.channels.size()));
            for (const auto& channel : variant.channels)
            {
                entry.Word(uint32_t(channel.first));
                entry.Word(uint32_t(channel.second));
            }
            // One constant buffer: the default one, whose parameters are the program's own.
            entry.Word(1);
            entry.Bytes("");
            // The buffer must reach the end of its furthest parameter, whatever their order. A
            // matrix takes 64 bytes and anything else 16: for matrices at 0 and 64 and a vector at
            // 128, the size is 128 + 16 = 144.
            uint32_t size = 0;
            for (const ShaderParameterDescription& parameter : variant.parameters)
                size = std::max(size, uint32_t(parameter.location) + (parameter.rows != 0 ? 64u : 16u));
            entry.Word(size);
            entry.Word(uint32_t(variant.parameters.size()));
            for (const ShaderParameterDescription& parameter : variant.parameters)
            {
                entry.Bytes(parameter.name);
                entry.Word(0);                                        // float
                // Rows, columns, then a matrix flag. A 4 x 4 matrix gives 4, 4, 1, and a
                // four-component vector gives 1, 4, 0.
                entry.Word(uint32_t(parameter.rows != 0 ? parameter.rows : 1));
                entry.Word(uint32_t(parameter.rows != 0 ? 4 : parameter.components));
                entry.Word(parameter.rows != 0 ? 1u : 0u);
                entry.Word(0);                                        // no array
                entry.Word(uint32_t(parameter.location));
            }
            entry.Word(0);  // no structures
            entry.Word(uint32_t(variant.textures.size()));
            for (const ShaderTextureDescription& texture : variant.textures)
            {
                entry.Bytes(texture.name);
                entry.Word(0);  // texture
                entry.Word(uint32_t(texture.slot));
                // The slot sits above the low byte and the dimension inside it: slot 1 with
                // dimension 2 gives 0x102. The & 0xFF keeps the dimension from spilling into the
                // slot.
                entry.Word((uint32_t(texture.slot) << 8) | uint32_t(texture.dimension & 0xFF));
                entry.Word(0);  // not multisampled
            }
            return entry.bytes;
        }

        // Looks at the platform list alone. Metal stages in a variant have no effect on the
        // written shader until kMetalShaderPlatform is listed too.
        bool WritesMetal(const ShaderAssetDescription& description)
        {
            return std::find(description.platforms.begin(), description.platforms.end(), kMetalShaderPlatform) != description.platforms.end();
        }

        // Number of entries in the common blob, one for each variant. It is also the index at
        // which the Metal entries begin, so BuildMetalProgramBlob and FillSerializedShader both
        // start from it.
        size_t VariantCount(const ShaderAssetDescription& description)
        {
            size_t count = 0;
            for (const ShaderSubShaderDescription& subShader : description.subShaders)
                for (const ShaderPassDescription& pass : subShader.passes)
                    count += pass.variants.size();
            return count;
        }

        // Same record as the one BuildEntry writes for a parameter, except that the array size is
        // taken from the parameter and not fixed at 0.
        void WriteParameter(EntryWriter& entry, const ShaderParameterDescription& parameter)
        {
            entry.Bytes(parameter.name);
            entry.Word(0);  // float
            entry.Word(uint32_t(parameter.rows != 0 ? parameter.rows : 1));
            entry.Word(uint32_t(parameter.rows != 0 ? 4 : parameter.components));
            entry.Word(parameter.rows != 0 ? 1u : 0u);
            entry.Word(uint32_t(parameter.arraySize));
            entry.Word(uint32_t(parameter.location));
        }

        // One stage's entry: its program data, the default constant buffer (empty), the stage's
        // constant buffer, then its binding and the textures.
        // Bind-channel targets from this one on name vertex inputs (target - 13 is the Metal stage-in
        // attribute the engine's program loading binds the channel to).
        constexpr int kMetalVertexInputTarget = 13;

        // An empty metalChannels means that Metal uses the same channels as the common program.
        // The result refers into the variant and must not outlive it.
        const std::vector<std::pair<int32_t, int32_t>>& MetalChannels(const ShaderVariantDescription& variant)
        {
            return variant.metalChannels.empty() ? variant.channels : variant.metalChannels;
        }

        // Follows the field order of BuildEntry, but for a single stage, so a variant needs two
        // calls. Beyond the common layout it can hold a named constant buffer, structure buffers
        // and storage buffers, each with a binding record near the end. The binding records repeat
        // the names of the buffers described earlier, which is how the two lists are matched.
        std::vector<uint8_t> BuildMetalEntry(const ShaderVariantDescription& variant, bool vertex)
        {
            const MetalStageDescription& stage = vertex ? variant.metalVertex : variant.metalFragment;
            EntryWriter entry;
            entry.Word(kShaderBlobEntryVersion);
            entry.Word(vertex ? kMetalVertexProgramType : kMetalFragmentProgramType);
            for (int i = 0; i < 4; ++i)
                entry.Word(0);
            entry.Word(uint32_t(variant.keywords.size()));
            for (const std::string& keyword : variant.keywords)
                entry.Bytes(keyword);
            // The program data is binary, with a header and a terminator inside. Building the
            // string from a range keeps its zero bytes, and Bytes then adds length and padding.
            const std::vector<uint8_t> program = MakeMetalProgramData(stage.entryName, stage.source);
            entry.Bytes(std::string(program.begin(), program.end()));
            // Vertex inputs belong to the vertex stage, so a fragment entry carries a mask of 0
            // and a count of 0.
            uint32_t channelMask = 0;
            if (vertex)
                for (const auto& channel : MetalChannels(variant))
                    channelMask |= 1u << channel.first;
            entry.Word(channelMask);
            const std::vector<std::pair<int32_t, int32_t>>& channels = MetalChannels(variant);
            entry.Word(vertex ? uint32_t(channels.size()) : 0u);
            if (vertex)
                for (const auto& channel : channels)
                {
                    entry.Word(uint32_t(channel.first));
                    // Shifts the attribute number into the range of vertex input targets: the
                    // channel {4, 4} is written as 4 and 17. FillSerializedShader applies the same
                    // shift to its records.
                    entry.Word(uint32_t(kMetalVertexInputTarget + channel.second));
                }
            const bool hasBuffer = !stage.constantBuffer.empty();
            // The default buffer is counted in each case, the stage's own buffer if it has a name,
            // and then the structure buffers. A stage with "VGlobals" and no structure buffers
            // writes 2.
            entry.Word((hasBuffer ? 2u : 1u) + uint32_t(stage.structBuffers.size()));
            entry.Bytes("");
            // The default buffer has size 0 and no parameters here, because the stage's parameters
            // belong to its named buffer.
            entry.Word(0);
            entry.Word(0);
            entry.Word(0);  // no structures
            if (hasBuffer)
            {
                // Each parameter ends at its location plus its element size times its array
                // length: 64 bytes for a matrix, 4 for a single float, 16 for other vectors. An
                // array size of 0 counts as one element.
                uint32_t size = 0;
                for (const ShaderParameterDescription& parameter : stage.parameters)
                    size = std::max(size, uint32_t(parameter.location) + (parameter.rows != 0 ? 64u : parameter.components == 1 ? 4u : 16u) *
                                                                          uint32_t(std::max(1, parameter.arraySize)));
                entry.Bytes(stage.constantBuffer);
                // Rounds up to a multiple of 16. A single float at 128 ends at 132 and gives a
                // buffer of 144 bytes; a size that is already a multiple stays as it is.
                entry.Word((size + 15u) & ~15u);
                entry.Word(uint32_t(stage.parameters.size()));
                for (const ShaderParameterDescription& parameter : stage.parameters)
                    WriteParameter(entry, parameter);
                entry.Word(0);  // no structures
            }
            // A structure buffer is written as a constant buffer that holds one array of
            // structures. Its size is the stride times the array length, so 8 elements of 32 bytes
            // give 256.
            for (const MetalStructBufferDescription& buffer : stage.structBuffers)
            {
                entry.Bytes(buffer.name);
                entry.Word(uint32_t(buffer.stride) * uint32_t(buffer.arraySize));
                entry.Word(0);  // no plain parameters
                entry.Word(1);  // one structure array
                entry.Bytes(buffer.structName);
                entry.Word(0);  // at the buffer's start
                entry.Word(uint32_t(buffer.arraySize));
                entry.Word(uint32_t(buffer.stride));
                entry.Word(uint32_t(buffer.members.size()));
                for (const ShaderParameterDescription& member : buffer.members)
                    WriteParameter(entry, member);
            }
            // Must equal the number of binding records below: the named constant buffer, structure
            // buffers, storage buffers and textures. The default buffer is described above but has
            // no binding.
            entry.Word(uint32_t(stage.textures.size() + stage.buffers.size() + stage.structBuffers.size()) + (hasBuffer ? 1u : 0u));
            if (hasBuffer)
            {
                entry.Bytes(stage.constantBuffer);
                entry.Word(1);  // constant buffer binding
                entry.Word(uint32_t(stage.bufferIndex));
                entry.Word(0);
            }
            for (const MetalStructBufferDescription& buffer : stage.structBuffers)
            {
                entry.Bytes(buffer.name);
                entry.Word(1);  // constant buffer binding
                entry.Word(uint32_t(buffer.bufferIndex));
                entry.Word(0);
            }
            // Storage buffers appear in the bindings alone; they have no description among the
            // constant buffers.
            for (const auto& buffer : stage.buffers)
            {
                entry.Bytes(buffer.first);
                entry.Word(2);  // storage buffer
                entry.Word(uint32_t(buffer.second));
                entry.Word(0);
            }
            for (const ShaderTextureDescription& texture : stage.textures)
            {
                entry.Bytes(texture.name);
                entry.Word(0);  // texture
                entry.Word(uint32_t(texture.slot));
                entry.Word((uint32_t(texture.slot) << 8) | uint32_t(texture.dimension & 0xFF));
                entry.Word(0);  // not multisampled
            }
            return entry.bytes;
        }

        // Writes a directory and then the entries back to back. The directory is the entry count
        // followed by an offset and a length for each entry, with offsets measured from the start
        // of the blob.
        std::vector<uint8_t> BuildBlob(const std::vector<std::vector<uint8_t>>& entries)
        {
            EntryWriter blob;
            blob.Word(uint32_t(entries.size()));
            // The first entry starts after the count and the pairs. Two entries of 40 and 60 bytes
            // start at 4 + 16 = 20 and at 60, and the blob ends at 120.
            uint32_t offset = uint32_t(4 + 8 * entries.size());
            for (const std::vector<uint8_t>& entry : entries)
            {
                blob.Word(offset);
                blob.Word(uint32_t(entry.size()));
                offset += uint32_t(entry.size());
            }
            for (const std::vector<uint8_t>& entry : entries)
                blob.bytes.insert(blob.bytes.end(), entry.begin(), entry.end());
            return blob.bytes;
        }

        // Copies a contiguous container into a dynamic_array in temporary memory, the kind of
        // array the transfer code works with. The copy is independent of the source.
        template<class Element, class Source>
        dynamic_array<Element> ToArray(const Source& source)
        {
            dynamic_array<Element> array(kMemTempAlloc);
            array.assign(source.data(), source.data() + source.size());
            return array;
        }
    }

    // Packs one Metal stage as a nine-word header, the entry name with a terminating zero, and the
    // source text. The source has no terminator: it runs to the end of the data, whose length
    // BuildMetalEntry stores in front.
    std::vector<uint8_t> MakeMetalProgramData(const std::string& entryName, const std::string& source)
    {
        EntryWriter data;
        // Nine words take 36 bytes, where the name starts. The fourth word is the offset of the
        // source, past the name and its zero: for the 11 characters of "xlatMtlMain" it is 36 + 11
        // + 1 = 48.
        const uint32_t header[9] = {0xF00DCAFEu, 36u, 2u, uint32_t(36 + entryName.size() + 1), 0, 0, 0, 0, 0};
        for (uint32_t word : header)
            data.Word(word);
        data.bytes.insert(data.bytes.end(), entryName.begin(), entryName.end());
        data.bytes.push_back(0);
        data.bytes.insert(data.bytes.end(), source.begin(), source.end());
        return data.bytes;
    }

    // Builds the Metal platform's blob with two entries for each variant that has Metal stages,
    // vertex first. The index of each entry has to match the metalIndex counted in
    // FillSerializedShader, so a change of order here needs the same change there.
    std::vector<uint8_t> BuildMetalProgramBlob(const ShaderAssetDescription& description)
    {
        // Starts with one empty entry for each common variant, so the numbers used by the common
        // records exist in this blob too. With three variants that all have Metal, entries 0 to 2
        // are empty and 3 to 8 are vertex and fragment pairs.
        std::vector<std::vector<uint8_t>> entries(VariantCount(description));
        for (const ShaderSubShaderDescription& subShader : description.subShaders)
            for (const ShaderPassDescription& pass : subShader.passes)
                for (const ShaderVariantDescription& variant : pass.variants)
                    if (variant.HasMetal())
                    {
                        entries.push_back(BuildMetalEntry(variant, true));
                        entries.push_back(BuildMetalEntry(variant, false));
                    }
        return BuildBlob(entries);
    }

    // Makes a live Shader without going through a file. The description is used as given:
    // WithMetalPrograms is not applied here, unlike in the description overload of
    // WriteShaderObjectData. The new object is handed to the caller and not kept.
    Shader* CreateShaderObject(const ShaderAssetDescription& description)
    {
        // The Metal blob is chosen when the running renderer is Metal and the description lists
        // that platform; otherwise the common blob is used.
        const std::vector<uint8_t> blob = Shader::GetRunningRenderer() == kGfxRendererMetal && WritesMetal(description) ? BuildMetalProgramBlob(description)
                                                                                                                       : BuildShaderProgramBlob(description);
        Shader* shader = CreateObjectOfType<Shader>();
        // The blob and the parsed form are put in place uncompressed before AfterReload and
        // AwakeAfterLoad, because those calls take the role of a finished load and work from this
        // data.
        shader->GetDecompressedBlob().assign(blob.data(), blob.data() + blob.size());
        FillSerializedShader(description, *shader->GetParsedForm());
        shader->AfterReload();
        shader->AwakeAfterLoad(kDidLoadFromDisk);
        return shader;
    }

    // Fills the parsed form from the description. States are set in layers: constants first, then
    // values taken from material properties, then the stencil-writing preset, with a later layer
    // overwriting the numbers of an earlier one. No program text is stored, just indices into the
    // blobs.
    void FillSerializedShader(const ShaderAssetDescription& description, SerializedShader& shader)
    {
        // Clears what the object held before; the lists below are appended to, so a second call
        // would otherwise double them.
        shader = SerializedShader();
        shader.m_Name.assign(description.name.c_str());
        shader.m_FallbackName.assign(description.fallback.c_str());
        for (const ShaderPropertyDescription& property : description.properties)
        {
            SerializedProperty stored;
            stored.m_Name.assign(property.name.c_str());
            stored.m_Description.assign(property.description.c_str());
            stored.m_Type = property.type;
            stored.m_Flags = property.flags;
            for (int i = 0; i < 4; ++i)
                stored.m_DefValue[i] = property.defaultValue[i];
            stored.m_DefTexture.m_DefaultName.assign(property.defaultTexture.c_str());
            // The dimension goes with the default texture's name. It matters for texture
            // properties and is copied for the others as well.
            stored.m_DefTexture.m_TexDim = property.textureDimension;
            shader.m_PropInfo.m_Props.push_back(stored);
        }
        // Counts variants in the order BuildShaderProgramBlob pushes its entries. It runs across
        // passes and sub-shaders and is not reset for each pass.
        uint32_t blobIndex = 0;
        // The Metal sub-programs index the Metal platform's blob past the other platforms' entries.
        const bool metal = WritesMetal(description);
        uint32_t metalIndex = uint32_t(VariantCount(description));
        for (const ShaderSubShaderDescription& subShader : description.subShaders)
        {
            // The reference points into the list and is used within this iteration alone, since
            // the next emplace_back may move the elements.
            SerializedSubShader& storedSubShader = shader.m_SubShaders.emplace_back();
            FillTags(subShader.tags, storedSubShader.m_Tags);
            storedSubShader.m_LOD = subShader.lod;
            for (const ShaderPassDescription& pass : subShader.passes)
            {
                SerializedPass& storedPass = storedSubShader.m_Passes.emplace_back();
                storedPass.m_State.m_Name.assign(pass.name.c_str());
                FillTags(pass.tags, storedPass.m_State.m_Tags);
                storedPass.m_State.zWrite.val = pass.zWrite;
                storedPass.m_State.zTest.val = pass.zTest;
                storedPass.m_State.culling.val = pass.culling;
                storedPass.m_State.rtBlend[0].srcBlend.val = pass.srcBlend;
                storedPass.m_State.rtBlend[0].destBlend.val = pass.destBlend;
                storedPass.m_State.rtBlend[0].colMask.val = pass.colorMask;
                // 0 means that no comparison was given and leaves the defaults in place. Otherwise
                // the same comparison goes to the general operation and to the front and back
                // ones.
                if (pass.stencilCompare != 0.0f)
                    for (SerializedStencilOp* op : {&storedPass.m_State.stencilOp, &storedPass.m_State.stencilOpFront, &storedPass.m_State.stencilOpBack})
                        op->comp.val = pass.stencilCompare;
                // Pairs each property name with the state value it can drive. This runs after the
                // constants above, so a named property replaces the constant given for the same
                // state.
                for (const auto& [property, value] : {std::pair{&pass.zTestProperty, &storedPass.m_State.zTest},
                                                      std::pair{&pass.zWriteProperty, &storedPass.m_State.zWrite},
                                                      std::pair{&pass.cullingProperty, &storedPass.m_State.culling},
                                                      std::pair{&pass.srcBlendProperty, &storedPass.m_State.rtBlend[0].srcBlend},
                                                      std::pair{&pass.destBlendProperty, &storedPass.m_State.rtBlend[0].destBlend}})
                {
                    if (property->empty())
                        continue;
                    // The state refers to the property by the index of its name. The constant is
                    // reset to 0 so that no earlier value lingers beside the name.
                    FastPropertyName name;
                    name.Init(property->c_str());
                    value->name = name.index;
                    value->val = 0.0f;
                }
                SerializedShaderState& state = storedPass.m_State;
                // Each named value, with the constant it takes where the property has no value:
                // reference 0, keep, always, all bits, all channels.
                struct NamedState
                {
                    const std::string* property;
                    float constant;
                    std::vector<SerializedShaderFloatValue*> values;
                };
                // Unlike the states above, these need a constant other than 0 in some cases: a
                // comparison falls back to 8, the masks to 255 and the colour mask to 15. The
                // operation and comparison rows each drive three values, so front and back faces
                // follow the same property.
                const NamedState named[] = {
                    {&pass.stencilRefProperty, 0.0f, {&state.stencilRef}},
                    {&pass.stencilOperationProperty, 0.0f, {&state.stencilOp.pass, &state.stencilOpFront.pass, &state.stencilOpBack.pass}},
                    {&pass.stencilCompareProperty, 8.0f, {&state.stencilOp.comp, &state.stencilOpFront.comp, &state.stencilOpBack.comp}},
                    {&pass.stencilReadMaskProperty, 255.0f, {&state.stencilReadMask}},
                    {&pass.stencilWriteMaskProperty, 255.0f, {&state.stencilWriteMask}},
                    {&pass.colorMaskProperty, 15.0f, {&state.rtBlend[0].colMask}}};
                for (const NamedState& entry : named)
                {
                    if (entry.property->empty())
                        continue;
                    FastPropertyName name;
                    name.Init(entry.property->c_str());
                    for (SerializedShaderFloatValue* value : entry.values)
                    {
                        value->name = name.index;
                        value->val = entry.constant;
                    }
                }
                // Comes last, so its constants replace the numbers set above. It leaves the name
                // of each value alone, so a property named for the same state stays recorded.
                if (pass.writeStencil)
                {
                    for (SerializedStencilOp* op : {&storedPass.m_State.stencilOp, &storedPass.m_State.stencilOpFront, &storedPass.m_State.stencilOpBack})
                    {
                        op->comp.val = 8.0f;  // always
                        op->pass.val = 2.0f;  // replace
                    }
                    storedPass.m_State.stencilReadMask.val = 255.0f;
                    storedPass.m_State.stencilWriteMask.val = 255.0f;
                }
                // One bit for each stage that has programs, which are the two lists filled below.
                storedPass.m_ProgramMask = (1u << kSerializedStageVertex) | (1u << kSerializedStageFragment);
                storedPass.m_HasInstancingVariant = pass.instancingVariant;
                storedPass.m_HasProceduralInstancingVariant = pass.proceduralInstancingVariant;
                for (const ShaderVariantDescription& variant : pass.variants)
                {
                    // Both stages name the one entry whose text holds them.
                    storedPass.m_Programs[kSerializedStageVertex].m_SubPrograms.push_back(MakeSubProgram(variant, blobIndex));
                    storedPass.m_Programs[kSerializedStageFragment].m_SubPrograms.push_back(MakeSubProgram(variant, blobIndex));
                    ++blobIndex;
                }
                // A second loop places the Metal records after the pass's common ones in both
                // stage lists. Joining the loops would leave the indices valid but interleave the
                // two kinds of record.
                for (const ShaderVariantDescription& variant : pass.variants)
                {
                    // metalIndex moves for variants with Metal stages alone, the same test
                    // BuildMetalProgramBlob uses. Skipping under any other condition would make
                    // later records point to the wrong entries.
                    if (!metal || !variant.HasMetal())
                        continue;
                    // The blob entries hold the parameters; the records name the program type.
                    ShaderVariantDescription bare;
                    // The keywords, tier and requirements stay, since they tell which variant the
                    // record belongs to. Parameters and textures stay empty in this copy.
                    bare.keywords = variant.keywords;
                    bare.tier = variant.tier;
                    bare.requirements = variant.requirements;
                    // A Metal channel binds to the stage-in attribute of its program input.
                    for (const auto& channel : MetalChannels(variant))
                        bare.channels.push_back({channel.first, kMetalVertexInputTarget + channel.second});
                    // The vertex record takes the lower index and the fragment record the next
                    // one, as the entries are pushed. With three variants in total, the first
                    // Metal variant gets 3 and 4.
                    SerializedSubProgram vertex = MakeSubProgram(bare, metalIndex++);
                    vertex.m_GpuProgramType = int32_t(kMetalVertexProgramType);
                    storedPass.m_Programs[kSerializedStageVertex].m_SubPrograms.push_back(vertex);
                    SerializedSubProgram fragment = MakeSubProgram(bare, metalIndex++);
                    fragment.m_GpuProgramType = int32_t(kMetalFragmentProgramType);
                    storedPass.m_Programs[kSerializedStageFragment].m_SubPrograms.push_back(fragment);
                }
            }
        }
    }

    // Builds the blob of the common programs, one entry for each variant. The same bytes serve
    // each listed platform that is not Metal and has no blob of its own.
    std::vector<uint8_t> BuildShaderProgramBlob(const ShaderAssetDescription& description)
    {
        std::vector<std::vector<uint8_t>> entries;
        for (const ShaderSubShaderDescription& subShader : description.subShaders)
            for (const ShaderPassDescription& pass : subShader.passes)
                for (const ShaderVariantDescription& variant : pass.variants)
                    entries.push_back(BuildEntry(variant));
        return BuildBlob(entries);
    }

    // Compresses one blob for each platform and joins the results. The arrays run parallel: index
    // i gives the platform, where its data starts, and its length before and after compression.
    // Blobs passed in perPlatformBlobs replace the built ones at the same index.
    ShaderBlobArrays BuildShaderBlobArrays(const ShaderAssetDescription& description, const std::vector<std::vector<uint8_t>>& perPlatformBlobs)
    {
        ShaderBlobArrays arrays;
        const std::vector<uint8_t> common = BuildShaderProgramBlob(description);
        // Left empty when Metal is not listed; no platform in the loop then selects it.
        const std::vector<uint8_t> metal = WritesMetal(description) ? BuildMetalProgramBlob(description) : std::vector<uint8_t>();
        for (size_t i = 0; i < description.platforms.size(); ++i)
        {
            const std::vector<uint8_t>& platformBlob = description.platforms[i] == kMetalShaderPlatform ? metal : common;
            // A missing or empty override falls back to the built blob, so a caller can replace a
            // single platform by passing empty vectors for those before it.
            const std::vector<uint8_t>& blob = i < perPlatformBlobs.size() && !perPlatformBlobs[i].empty() ? perPlatformBlobs[i] : platformBlob;
            const std::vector<uint8_t> compressed = archivewriter::CompressLz4(blob.data(), blob.size());
            arrays.platforms.push_back(description.platforms[i]);
            // Taken before the data is appended, so it is the start of this platform's part. If
            // two platforms share a blob that compresses to 1000 bytes, the offsets are 0 and 1000
            // and the data is stored twice.
            arrays.offsets.push_back(uint32_t(arrays.compressedBlob.size()));
            arrays.compressedLengths.push_back(uint32_t(compressed.size()));
            arrays.decompressedLengths.push_back(uint32_t(blob.size()));
            arrays.compressedBlob.insert(arrays.compressedBlob.end(), compressed.begin(), compressed.end());
        }
        return arrays;
    }

    // Writes the object's fields by hand in place of serializing a Shader. The order, the names
    // and the alignment steps define the layout, and they have to agree with the type tree stored
    // beside the data, as made by GenerateShaderTypeTree.
    std::vector<uint8_t> WriteShaderObjectData(const std::string& objectName, SerializedShader& shader, const ShaderBlobArrays& blobs)
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        {
            // The inner scope ends the writer's life before the bytes are read, so anything it
            // still buffers has reached the array by then.
            MemoryStreamWriter writer(bytes);
            StreamWriteTransfer transfer(writer);
            core::string name(objectName.c_str());
            transfer.Transfer(name, "m_Name");
            shader.Transfer(transfer);
            // Copies are made because the blob arrays are const and held in std::vector, while the
            // transfer takes engine arrays that it may modify.
            dynamic_array<uint32_t> platforms = ToArray<uint32_t>(blobs.platforms);
            dynamic_array<uint32_t> offsets = ToArray<uint32_t>(blobs.offsets);
            dynamic_array<uint32_t> compressedLengths = ToArray<uint32_t>(blobs.compressedLengths);
            dynamic_array<uint32_t> decompressedLengths = ToArray<uint32_t>(blobs.decompressedLengths);
            dynamic_array<uint8_t> compressedBlob = ToArray<uint8_t>(blobs.compressedBlob);
            transfer.Transfer(platforms, "platforms");
            transfer.Align();
            transfer.Transfer(offsets, "offsets");
            transfer.Align();
            transfer.Transfer(compressedLengths, "compressedLengths");
            transfer.Align();
            transfer.Transfer(decompressedLengths, "decompressedLengths");
            transfer.Align();
            transfer.Transfer(compressedBlob, "compressedBlob");
            // The compressed data can end at any byte; aligning brings the next field back to a
            // 4-byte boundary.
            transfer.Align();
            // An empty list is stored as its count alone, so a single 0 stands for each of the two
            // lists and no elements follow.
            int32_t noDependencies = 0, noTextures = 0;
            transfer.Transfer(noDependencies, "m_Dependencies");
            transfer.Transfer(noTextures, "m_NonModifiableTextures");
            bool baked = true;
            // A bool takes one byte, so the alignment after it fills up the rest of the word.
            transfer.Transfer(baked, "m_ShaderIsBaked");
            transfer.Align();
        }
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    }

    // Adds the Metal programs first and then uses the same extended description for the records
    // and for the blobs. Mixing the original and the extended one would make the indices disagree.
    std::vector<uint8_t> WriteShaderObjectData(const ShaderAssetDescription& written)
    {
        const ShaderAssetDescription description = WithMetalPrograms(written);
        SerializedShader shader;
        FillSerializedShader(description, shader);
        return WriteShaderObjectData(description.name, shader, BuildShaderBlobArrays(description));
    }

    // Uses a temporary Shader just to describe its fields, and deletes it once the tree is filled.
    // The tree does not depend on a particular description.
    void GenerateShaderTypeTree(TypeTree& tree)
    {
        Shader* shader = CreateObjectOfType<Shader>();
        GenerateTypeTree(*shader, tree, 0);
        DeleteEngineObject(shader);
    }

    // An opaque shader with one colour and a fixed light from above. It has a single pass, no
    // texture and no Metal stages of its own.
    ShaderAssetDescription MakeSampleShaderDescription()
    {
        ShaderAssetDescription description;
        description.name = "Velto/Sample Colored";
        description.platforms = {9, 5};
        ShaderPropertyDescription color;
        color.name = "_Color";
        color.description = "Color";
        color.type = 0;
        color.defaultValue[0] = color.defaultValue[1] = color.defaultValue[2] = color.defaultValue[3] = 1.0f;
        description.properties.push_back(color);

        ShaderVariantDescription variant;
        // One text holds both stages, separated by the VERTEX and FRAGMENT symbols, with the
        // uniforms declared once for both. The light is 0.5 + 0.5 * max(n.y, 0): 1.0 on a face
        // that points up, and 0.5 on one that points sideways or down.
        variant.programText =
            "#version 300 es\n"
            "uniform highp mat4 velto_ObjectToWorld;\n"
            "uniform highp mat4 velto_MatrixVP;\n"
            "uniform mediump vec4 _Color;\n"
            "#ifdef VERTEX\n"
            "in highp vec4 in_POSITION0;\n"
            "in mediump vec3 in_NORMAL0;\n"
            "out mediump float v_Light;\n"
            "void main()\n"
            "{\n"
            "    v_Light = 0.5 + 0.5 * max(normalize(mat3(velto_ObjectToWorld) * in_NORMAL0).y, 0.0);\n"
            "    gl_Position = velto_MatrixVP * (velto_ObjectToWorld * in_POSITION0);\n"
            "}\n"
            "#endif\n"
            "#ifdef FRAGMENT\n"
            "in mediump float v_Light;\n"
            "layout(location = 0) out mediump vec4 out_Color;\n"
            "void main()\n"
            "{\n"
            "    out_Color = vec4(_Color.rgb * v_Light, _Color.a);\n"
            "}\n"
            "#endif\n";
        variant.channels = {{0, 13}, {1, 14}};
        // Each entry is a name, a byte offset, components and rows. The matrices take 64 bytes
        // each, so the colour starts at 128 and the buffer ends at 144.
        variant.parameters = {{"velto_ObjectToWorld", 0, 4, 4}, {"velto_MatrixVP", 64, 4, 4}, {"_Color", 128, 4, 0}};

        ShaderPassDescription pass;
        pass.name = "FORWARD";
        pass.tags = {{"LIGHTMODE", "ForwardBase"}};
        pass.variants.push_back(variant);
        ShaderSubShaderDescription subShader;
        subShader.tags = {{"RenderType", "Opaque"}, {"QUEUE", "Geometry"}};
        subShader.lod = 100;
        subShader.passes.push_back(pass);
        description.subShaders.push_back(subShader);
        return description;
    }

    namespace
    {
        const char* const kMetalPrelude = "#include <metal_stdlib>\nusing namespace metal;\n";

        // A vertex stage reading "VGlobals" at buffer 0 (its vertex streams follow it): the world and
        // view-projection matrices and the extra members given, the stage-in members, the output
        // structure's members after the position, and the body before the position is written.
        MetalStageDescription MetalVertexStage(const std::string& globals, const std::vector<ShaderParameterDescription>& extra, const std::string& inputs,
                                               const std::string& outputs, const std::string& body)
        {
            MetalStageDescription stage;
            stage.constantBuffer = "VGlobals";
            stage.bufferIndex = 0;
            // The offsets match the first two members of the structure text below. A caller's
            // extra members therefore start at 128, and the globals text and the extra list must
            // describe the same members in the same order.
            stage.parameters = {{"velto_ObjectToWorld", 0, 4, 4}, {"velto_MatrixVP", 64, 4, 4}};
            stage.parameters.insert(stage.parameters.end(), extra.begin(), extra.end());
            // The body is placed after out is declared and before the position is computed, so it
            // can use in, out and globals but not world. The entry name is not set here, so the
            // description's default has to be the function name written in this text.
            stage.source = std::string(kMetalPrelude) + "struct VGlobals { float4x4 velto_ObjectToWorld; float4x4 velto_MatrixVP;" + globals +
                           " };\n"
                           "struct VertexIn { float4 position [[attribute(0)]];" +
                           inputs +
                           " };\n"
                           "struct VertexOut { float4 position [[position]];" +
                           outputs +
                           " };\n"
                           "vertex VertexOut xlatMtlMain(VertexIn in [[stage_in]], constant VGlobals& globals [[buffer(0)]])\n"
                           "{\n"
                           "    VertexOut out;\n" +
                           body +
                           "    float4 world = globals.velto_ObjectToWorld * in.position;\n"
                           "    out.position = globals.velto_MatrixVP * world;\n"
                           "    return out;\n"
                           "}\n";
            return stage;
        }

        // A fragment stage: the output structure's members after the position, the "FGlobals" members
        // (none: no constant buffer), whether it samples "_MainTex" at slot 0, and the body.
        MetalStageDescription MetalFragmentStage(const std::string& inputs, const std::string& globals, const std::vector<ShaderParameterDescription>& parameters,
                                                 bool mainTex, const std::string& body)
        {
            // VertexOut is declared anew in the fragment text, so inputs has to be the same member
            // list that the vertex stage received as outputs. Otherwise the two stages do not fit
            // together.
            MetalStageDescription stage;
            std::string arguments = "VertexOut in [[stage_in]]";
            std::string declarations = std::string(kMetalPrelude) + "struct VertexOut { float4 position [[position]];" + inputs + " };\n";
            if (!globals.empty())
            {
                // Buffer numbers are counted for each stage separately, so "FGlobals" can use 0 as
                // "VGlobals" does. When globals is empty this block is skipped and the parameters
                // argument is not used.
                stage.constantBuffer = "FGlobals";
                stage.bufferIndex = 0;
                stage.parameters = parameters;
                declarations += "struct FGlobals {" + globals + " };\n";
                arguments += ", constant FGlobals& globals [[buffer(0)]]";
            }
            if (mainTex)
            {
                // The slot in the record and the texture and sampler numbers in the argument text
                // both have to be 0, since the program is bound through the record.
                stage.textures = {{"_MainTex", 0, 2}};
                arguments += ", texture2d<half> _MainTex [[texture(0)]], sampler sampler_MainTex [[sampler(0)]]";
            }
            stage.source = declarations + "fragment half4 xlatMtlMain(" + arguments + ")\n{\n" + body + "}\n";
            return stage;
        }
    }

    // Describes a textured, lit shader with three passes: a base pass with the main light and
    // ambient light, an additive pass for further lights, and a shadow caster. The first two have
    // handwritten GLSL and Metal versions of the same formulas, so a change to the lighting has to
    // be made in both.
    ShaderAssetDescription MakeLitTextureShaderDescription()
    {
        ShaderAssetDescription description;
        description.name = "Sample/LitTexture";
        description.platforms = {9, 5};
        ShaderPropertyDescription mainTex;
        mainTex.name = "_MainTex";
        mainTex.description = "Texture";
        mainTex.type = 4;
        mainTex.defaultTexture = "white";
        description.properties.push_back(mainTex);

        ShaderVariantDescription variant;
        // Ambient evaluates spherical harmonics. With n.w = 1 the linear part includes the
        // constant term, and b holds the products xy, yz, zz and zx. For a normal of (0, 1, 0) b
        // is zero, leaving the y and w coefficients minus velto_SHC. The max keeps the sum from
        // going below zero.
        variant.programText =
            "#version 300 es\n"
            "uniform highp mat4 velto_ObjectToWorld;\n"
            "uniform highp mat4 velto_MatrixVP;\n"
            "uniform highp vec4 _MainTex_ST;\n"
            "uniform mediump vec4 _WorldSpaceLightPos0;\n"
            "uniform mediump vec4 _LightColor0;\n"
            "uniform mediump vec4 velto_SHAr;\n"
            "uniform mediump vec4 velto_SHAg;\n"
            "uniform mediump vec4 velto_SHAb;\n"
            "uniform mediump vec4 velto_SHBr;\n"
            "uniform mediump vec4 velto_SHBg;\n"
            "uniform mediump vec4 velto_SHBb;\n"
            "uniform mediump vec4 velto_SHC;\n"
            "#ifdef VERTEX\n"
            "in highp vec4 in_POSITION0;\n"
            "in mediump vec3 in_NORMAL0;\n"
            "in highp vec4 in_TEXCOORD0;\n"
            "out highp vec2 v_UV;\n"
            "out mediump vec3 v_Normal;\n"
            "void main()\n"
            "{\n"
            "    v_UV = in_TEXCOORD0.xy * _MainTex_ST.xy + _MainTex_ST.zw;\n"
            "    v_Normal = mat3(velto_ObjectToWorld) * in_NORMAL0;\n"
            "    gl_Position = velto_MatrixVP * (velto_ObjectToWorld * in_POSITION0);\n"
            "}\n"
            "#endif\n"
            "#ifdef FRAGMENT\n"
            "uniform lowp sampler2D _MainTex;\n"
            "in highp vec2 v_UV;\n"
            "in mediump vec3 v_Normal;\n"
            "layout(location = 0) out mediump vec4 out_Color;\n"
            "mediump vec3 Ambient(mediump vec4 n)\n"
            "{\n"
            "    mediump vec3 linear = vec3(dot(velto_SHAr, n), dot(velto_SHAg, n), dot(velto_SHAb, n));\n"
            "    mediump vec4 b = n.xyzz * n.yzzx;\n"
            "    mediump vec3 quadratic = vec3(dot(velto_SHBr, b), dot(velto_SHBg, b), dot(velto_SHBb, b));\n"
            "    return max(linear + quadratic + velto_SHC.rgb * (n.x * n.x - n.y * n.y), vec3(0.0));\n"
            "}\n"
            "void main()\n"
            "{\n"
            "    mediump vec3 n = normalize(v_Normal);\n"
            "    mediump vec3 light = _LightColor0.rgb * max(0.0, dot(n, _WorldSpaceLightPos0.xyz)) + Ambient(vec4(n, 1.0));\n"
            "    out_Color = vec4(texture(_MainTex, v_UV).rgb * light, 1.0);\n"
            "}\n"
            "#endif\n";
        // Position, normal and the first texture coordinate. The numbers 1 and 4 return as
        // attribute numbers in the Metal input structure below, because metalChannels is left
        // empty and these channels are used there too.
        variant.channels = {{0, 0}, {1, 1}, {4, 4}};
        // After the two matrices the vectors follow every 16 bytes, from 128 to 272, so the buffer
        // ends at 288.
        variant.parameters = {{"velto_ObjectToWorld", 0, 4, 4}, {"velto_MatrixVP", 64, 4, 4}, {"_MainTex_ST", 128, 4, 0},
                              {"_WorldSpaceLightPos0", 144, 4, 0}, {"_LightColor0", 160, 4, 0}, {"velto_SHAr", 176, 4, 0},
                              {"velto_SHAg", 192, 4, 0}, {"velto_SHAb", 208, 4, 0}, {"velto_SHBr", 224, 4, 0},
                              {"velto_SHBg", 240, 4, 0}, {"velto_SHBb", 256, 4, 0}, {"velto_SHC", 272, 4, 0}};
        variant.textures = {{"_MainTex", 0, 2}};
        // The normal is multiplied by the upper 3 x 3 part of the object matrix, built from its
        // first three columns, as mat3 does in the GLSL version. It is not normalized until the
        // fragment stage.
        variant.metalVertex = MetalVertexStage(" float4 _MainTex_ST;", {{"_MainTex_ST", 128, 4, 0}},
                                               " float3 normal [[attribute(1)]]; float4 texcoord [[attribute(4)]];", " float2 uv; float3 normal;",
                                               "    out.uv = in.texcoord.xy * globals._MainTex_ST.xy + globals._MainTex_ST.zw;\n"
                                               "    out.normal = float3x3(globals.velto_ObjectToWorld[0].xyz, globals.velto_ObjectToWorld[1].xyz,\n"
                                               "                          globals.velto_ObjectToWorld[2].xyz) * in.normal;\n");
        // The fragment stage has a buffer of its own, so its offsets start again at 0 and differ
        // from the GLSL list above. Nine vectors of 16 bytes end at 144.
        variant.metalFragment = MetalFragmentStage(
            " float2 uv; float3 normal;",
            " float4 _WorldSpaceLightPos0; float4 _LightColor0; float4 velto_SHAr; float4 velto_SHAg; float4 velto_SHAb;"
            " float4 velto_SHBr; float4 velto_SHBg; float4 velto_SHBb; float4 velto_SHC;",
            {{"_WorldSpaceLightPos0", 0, 4, 0}, {"_LightColor0", 16, 4, 0}, {"velto_SHAr", 32, 4, 0}, {"velto_SHAg", 48, 4, 0}, {"velto_SHAb", 64, 4, 0},
             {"velto_SHBr", 80, 4, 0}, {"velto_SHBg", 96, 4, 0}, {"velto_SHBb", 112, 4, 0}, {"velto_SHC", 128, 4, 0}},
            true,
            "    float3 n = normalize(in.normal);\n"
            "    float4 n4 = float4(n, 1.0);\n"
            "    float3 linearTerm = float3(dot(globals.velto_SHAr, n4), dot(globals.velto_SHAg, n4), dot(globals.velto_SHAb, n4));\n"
            "    float4 b = n4.xyzz * n4.yzzx;\n"
            "    float3 quadratic = float3(dot(globals.velto_SHBr, b), dot(globals.velto_SHBg, b), dot(globals.velto_SHBb, b));\n"
            "    float3 ambient = max(linearTerm + quadratic + globals.velto_SHC.rgb * (n.x * n.x - n.y * n.y), float3(0.0));\n"
            "    float3 light = globals._LightColor0.rgb * max(0.0, dot(n, globals._WorldSpaceLightPos0.xyz)) + ambient;\n"
            "    return half4(half3(_MainTex.sample(sampler_MainTex, in.uv).rgb) * half3(light), 1.0h);\n");

        ShaderPassDescription pass;
        pass.name = "FORWARD";
        pass.tags = {{"LIGHTMODE", "FORWARDBASE"}};
        pass.variants.push_back(variant);

        // One more light per draw, added onto the base pass's picture: its colour times the
        // normal's cosine to it, falling off with the square of the distance over its range and
        // reaching nothing at the range ("velto_WorldToLight" scales distances by one over it).
        ShaderVariantDescription added;
        // d2 is the squared distance in units of the range. Attenuation is (1 - d2) / (1 + 25 *
        // d2): 1 at the light, 0.75 / 7.25 or about 0.10 at half the range, and 0 from the range
        // on. A light with w = 0 has a direction in xyz, so d2 is forced to 0 and it does not
        // fade.
        added.programText =
            "#version 300 es\n"
            "uniform highp mat4 velto_ObjectToWorld;\n"
            "uniform highp mat4 velto_MatrixVP;\n"
            "uniform highp mat4 velto_WorldToLight;\n"
            "uniform highp vec4 _MainTex_ST;\n"
            "uniform highp vec4 _WorldSpaceLightPos0;\n"
            "uniform mediump vec4 _LightColor0;\n"
            "#ifdef VERTEX\n"
            "in highp vec4 in_POSITION0;\n"
            "in mediump vec3 in_NORMAL0;\n"
            "in highp vec4 in_TEXCOORD0;\n"
            "out highp vec2 v_UV;\n"
            "out mediump vec3 v_Normal;\n"
            "out highp vec3 v_World;\n"
            "void main()\n"
            "{\n"
            "    v_UV = in_TEXCOORD0.xy * _MainTex_ST.xy + _MainTex_ST.zw;\n"
            "    v_Normal = mat3(velto_ObjectToWorld) * in_NORMAL0;\n"
            "    highp vec4 world = velto_ObjectToWorld * in_POSITION0;\n"
            "    v_World = world.xyz;\n"
            "    gl_Position = velto_MatrixVP * world;\n"
            "}\n"
            "#endif\n"
            "#ifdef FRAGMENT\n"
            "uniform lowp sampler2D _MainTex;\n"
            "in highp vec2 v_UV;\n"
            "in mediump vec3 v_Normal;\n"
            "in highp vec3 v_World;\n"
            "layout(location = 0) out mediump vec4 out_Color;\n"
            "void main()\n"
            "{\n"
            "    mediump vec3 n = normalize(v_Normal);\n"
            "    highp vec3 toLight = _WorldSpaceLightPos0.xyz - v_World * _WorldSpaceLightPos0.w;\n"
            "    highp vec3 scaled = (velto_WorldToLight * vec4(v_World, 1.0)).xyz;\n"
            "    highp float d2 = _WorldSpaceLightPos0.w > 0.0 ? dot(scaled, scaled) : 0.0;\n"
            "    mediump float attenuation = max(0.0, 1.0 - d2) / (1.0 + 25.0 * d2);\n"
            "    mediump vec3 light = _LightColor0.rgb * (max(0.0, dot(n, normalize(toLight))) * attenuation);\n"
            "    out_Color = vec4(texture(_MainTex, v_UV).rgb * light, 0.0);\n"
            "}\n"
            "#endif\n";
        // Both passes read the same vertex inputs, so the channels are shared.
        added.channels = variant.channels;
        // The third matrix takes 128 to 191, which moves the vectors to 192 and beyond; the buffer
        // ends at 240.
        added.parameters = {{"velto_ObjectToWorld", 0, 4, 4}, {"velto_MatrixVP", 64, 4, 4}, {"velto_WorldToLight", 128, 4, 4},
                            {"_MainTex_ST", 192, 4, 0}, {"_WorldSpaceLightPos0", 208, 4, 0}, {"_LightColor0", 224, 4, 0}};
        added.textures = {{"_MainTex", 0, 2}};
        // Passes the world position on as well, because the fragment stage needs the distance to
        // the light at each pixel.
        added.metalVertex = MetalVertexStage(" float4 _MainTex_ST;", {{"_MainTex_ST", 128, 4, 0}},
                                             " float3 normal [[attribute(1)]]; float4 texcoord [[attribute(4)]];", " float2 uv; float3 normal; float3 worldPosition;",
                                             "    out.uv = in.texcoord.xy * globals._MainTex_ST.xy + globals._MainTex_ST.zw;\n"
                                             "    out.normal = float3x3(globals.velto_ObjectToWorld[0].xyz, globals.velto_ObjectToWorld[1].xyz,\n"
                                             "                          globals.velto_ObjectToWorld[2].xyz) * in.normal;\n"
                                             "    out.worldPosition = (globals.velto_ObjectToWorld * in.position).xyz;\n");
        // The matrix comes first at 0, followed by the vectors at 64 and 80, in the order of the
        // member text. The result has alpha 0, as in the GLSL version.
        added.metalFragment = MetalFragmentStage(
            " float2 uv; float3 normal; float3 worldPosition;", " float4x4 velto_WorldToLight; float4 _WorldSpaceLightPos0; float4 _LightColor0;",
            {{"velto_WorldToLight", 0, 4, 4}, {"_WorldSpaceLightPos0", 64, 4, 0}, {"_LightColor0", 80, 4, 0}}, true,
            "    float3 n = normalize(in.normal);\n"
            "    float3 toLight = globals._WorldSpaceLightPos0.xyz - in.worldPosition * globals._WorldSpaceLightPos0.w;\n"
            "    float3 scaled = (globals.velto_WorldToLight * float4(in.worldPosition, 1.0)).xyz;\n"
            "    float d2 = globals._WorldSpaceLightPos0.w > 0.0 ? dot(scaled, scaled) : 0.0;\n"
            "    float attenuation = max(0.0, 1.0 - d2) / (1.0 + 25.0 * d2);\n"
            "    float3 light = globals._LightColor0.rgb * (max(0.0, dot(n, normalize(toLight))) * attenuation);\n"
            "    return half4(half3(_MainTex.sample(sampler_MainTex, in.uv).rgb) * half3(light), 0.0h);\n");
        ShaderPassDescription additive;
        additive.name = "FORWARD_DELTA";
        additive.tags = {{"LIGHTMODE", "FORWARDADD"}};
        // The added light must not write depth, since the base pass has already done so. With
        // blending of one and one, its colour is summed onto the picture, and its alpha of 0
        // leaves the stored alpha as it was.
        additive.zWrite = 0.0f;
        additive.srcBlend = 1.0f;   // one
        additive.destBlend = 1.0f;  // one
        additive.variants.push_back(added);

        ShaderSubShaderDescription subShader;
        subShader.tags = {{"RenderType", "Opaque"}, {"QUEUE", "Geometry"}};
        subShader.passes.push_back(pass);
        subShader.passes.push_back(additive);
        // The shadow caster on Metal: the depth of the position, no colour.
        ShaderPassDescription caster = MakeShadowCasterPass();
        // Iterates by reference, so the stages are set in this function's copy of the pass; it is
        // pushed into the sub-shader after that.
        for (ShaderVariantDescription& each : caster.variants)
        {
            // Empty arguments leave just the position transform. The fragment stage returns zero,
            // with no constant buffer and no texture.
            each.metalVertex = MetalVertexStage("", {}, "", "", "");
            each.metalFragment = MetalFragmentStage("", "", {}, false, "    return half4(0.0h);\n");
        }
        subShader.passes.push_back(caster);
        description.subShaders.push_back(subShader);
        // Listing the platform is what makes WritesMetal true and lets the stages set above reach
        // the blob.
        description.platforms.push_back(kMetalShaderPlatform);
        return description;
    }

    namespace
    {
        // Positions through the object and view-projection matrices; the fragment stage's body given.
        ShaderVariantDescription TransformedVariant(const char* vertexInputs, const char* vertexBody, const char* fragment)
        {
            // vertexInputs goes in front of main and may hold any declarations, while vertexBody
            // goes inside it. fragment must be a whole stage with its own outputs and main. The
            // channels, textures and Metal stages are left for the caller to set.
            ShaderVariantDescription variant;
            variant.programText = std::string("#version 300 es\n"
                                              "uniform highp mat4 velto_ObjectToWorld;\n"
                                              "uniform highp mat4 velto_MatrixVP;\n"
                                              "#ifdef VERTEX\n"
                                              "in highp vec4 in_POSITION0;\n") +
                                  vertexInputs +
                                  "void main()\n"
                                  "{\n" +
                                  vertexBody +
                                  "    gl_Position = velto_MatrixVP * (velto_ObjectToWorld * in_POSITION0);\n"
                                  "}\n"
                                  "#endif\n"
                                  "#ifdef FRAGMENT\n" +
                                  fragment + "#endif\n";
            // The matrices fill the first 128 bytes, so a caller that appends parameters starts at
            // 128.
            variant.parameters = {{"velto_ObjectToWorld", 0, 4, 4}, {"velto_MatrixVP", 64, 4, 4}};
            return variant;
        }
    }

    // Fills the object with constant magenta, which needs nothing but a position. The pass keeps
    // the default states of its description.
    ShaderAssetDescription MakeErrorShaderDescription()
    {
        ShaderAssetDescription description;
        description.name = "Hidden/InternalErrorShader";
        description.platforms = {9, 5};
        ShaderVariantDescription variant = TransformedVariant("", "", "layout(location = 0) out mediump vec4 out_Color;\n"
                                                                      "void main() { out_Color = vec4(1.0, 0.0, 1.0, 1.0); }\n");
        variant.channels = {{0, 0}};
        variant.metalVertex = MetalVertexStage("", {}, "", "", "");
        variant.metalFragment = MetalFragmentStage("", "", {}, false, "    return half4(1.0h, 0.0h, 1.0h, 1.0h);\n");
        description.platforms.push_back(kMetalShaderPlatform);
        ShaderPassDescription pass;
        pass.variants.push_back(variant);
        ShaderSubShaderDescription subShader;
        subShader.passes.push_back(pass);
        description.subShaders.push_back(subShader);
        return description;
    }

    // Draws vertex colours with a choice of what gets written. The eight passes differ in state
    // alone and share one program text, although each still receives its own copy of the variant
    // and its own blob entry.
    ShaderAssetDescription MakeClearShaderDescription()
    {
        ShaderAssetDescription description;
        description.name = "Hidden/InternalClear";
        description.platforms = {9, 5};
        ShaderVariantDescription variant = TransformedVariant("in lowp vec4 in_COLOR0;\nout lowp vec4 v_Color;\n", "    v_Color = in_COLOR0;\n",
                                                              "in lowp vec4 v_Color;\n"
                                                              "layout(location = 0) out lowp vec4 out_Color;\n"
                                                              "void main() { out_Color = v_Color; }\n");
        variant.channels = {{0, 0}, {3, 3}};
        variant.metalVertex = MetalVertexStage("", {}, " float4 color [[attribute(3)]];", " float4 color;", "    out.color = in.color;\n");
        variant.metalFragment = MetalFragmentStage(" float4 color;", "", {}, false, "    return half4(in.color);\n");
        description.platforms.push_back(kMetalShaderPlatform);
        ShaderSubShaderDescription subShader;
        // The bits of the pass index select the targets: 1 for colour, 2 for depth, 4 for stencil.
        // Pass 5 writes colour and stencil but not depth, and pass 0 writes nothing. The order of
        // the passes is therefore part of the shader's meaning.
        for (int k = 0; k < 8; ++k)
        {
            ShaderPassDescription pass;
            pass.colorMask = (k & 1) ? 15.0f : 0.0f;
            pass.zWrite = (k & 2) ? 1.0f : 0.0f;
            pass.zTest = 8.0f;  // always
            pass.culling = 0.0f;
            // FillSerializedShader turns this flag into a stencil test that always passes and
            // replaces the value, with full masks.
            pass.writeStencil = (k & 4) != 0;
            pass.variants.push_back(variant);
            subShader.passes.push_back(pass);
        }
        description.subShaders.push_back(subShader);
        return description;
    }

    // Copies a texture to the target through a scaled and offset coordinate. The name comes from
    // the caller so that other shaders can start from this description, as
    // MakeInvertShaderDescription does.
    ShaderAssetDescription MakeBlitCopyShaderDescription(const char* name)
    {
        ShaderAssetDescription description;
        description.name = name;
        description.platforms = {9, 5};
        ShaderPropertyDescription mainTex;
        mainTex.name = "_MainTex";
        mainTex.type = 4;
        mainTex.defaultTexture = "white";
        description.properties.push_back(mainTex);
        ShaderVariantDescription variant = TransformedVariant("in highp vec4 in_TEXCOORD0;\n"
                                                              "uniform highp vec4 _MainTex_ST;\n"
                                                              "out highp vec2 v_UV;\n",
                                                              "    v_UV = in_TEXCOORD0.xy * _MainTex_ST.xy + _MainTex_ST.zw;\n",
                                                              "uniform lowp sampler2D _MainTex;\n"
                                                              "in highp vec2 v_UV;\n"
                                                              "layout(location = 0) out lowp vec4 out_Color;\n"
                                                              "void main() { out_Color = texture(_MainTex, v_UV); }\n");
        variant.channels = {{0, 0}, {4, 4}};
        // Follows the two matrices that TransformedVariant has already listed. The Metal version
        // below uses the same offset in its own buffer.
        variant.parameters.push_back({"_MainTex_ST", 128, 4, 0});
        variant.textures = {{"_MainTex", 0, 2}};
        variant.metalVertex = MetalVertexStage(" float4 _MainTex_ST;", {{"_MainTex_ST", 128, 4, 0}}, " float4 texcoord [[attribute(4)]];", " float2 uv;",
                                               "    out.uv = in.texcoord.xy * globals._MainTex_ST.xy + globals._MainTex_ST.zw;\n");
        variant.metalFragment = MetalFragmentStage(" float2 uv;", "", {}, true, "    return _MainTex.sample(sampler_MainTex, in.uv);\n");
        description.platforms.push_back(kMetalShaderPlatform);
        ShaderPassDescription pass;
        // No depth writes, a depth test that always passes and no culling, so the copy is drawn
        // whatever the depth buffer holds and whichever way the quad faces.
        pass.zWrite = 0.0f;
        pass.zTest = 8.0f;
        pass.culling = 0.0f;
        pass.variants.push_back(variant);
        ShaderSubShaderDescription subShader;
        subShader.passes.push_back(pass);
        description.subShaders.push_back(subShader);
        return description;
    }

    // Draws one face of a cube map onto a flat target, with _faceIndex choosing the face. Only the
    // common text program is described here; no Metal stages are set.
    ShaderAssetDescription MakeConvertTextureShaderDescription()
    {
        ShaderAssetDescription description;
        description.name = "Hidden/ConvertTexture";
        description.platforms = {9, 5};
        ShaderPropertyDescription mainTex;
        mainTex.name = "_MainTex";
        mainTex.type = 4;
        mainTex.defaultTexture = "white";
        // Has to match the dimension in variant.textures below, as the program samples the texture
        // through a samplerCube.
        mainTex.textureDimension = 4;
        description.properties.push_back(mainTex);
        ShaderPropertyDescription faceIndex;
        faceIndex.name = "_faceIndex";
        faceIndex.type = 2;
        description.properties.push_back(faceIndex);
        // The quad's (u, v) in 0..1 becomes the direction through that texel of the face.
        ShaderVariantDescription variant = TransformedVariant("in highp vec4 in_TEXCOORD0;\n"
                                                              "out highp vec2 v_UV;\n",
                                                              "    v_UV = in_TEXCOORD0.xy;\n",
                                                              "uniform lowp samplerCube _MainTex;\n"
                                                              "uniform highp float _faceIndex;\n"
                                                              "in highp vec2 v_UV;\n"
                                                              "layout(location = 0) out lowp vec4 out_Color;\n"
                                                              "void main() {\n"
                                                              "    highp vec2 c = v_UV * 2.0 - 1.0;\n"
                                                              "    int face = int(_faceIndex + 0.5);\n"
                                                              "    highp vec3 d = vec3(1.0, -c.y, -c.x);\n"
                                                              "    if (face == 1) d = vec3(-1.0, -c.y, c.x);\n"
                                                              "    else if (face == 2) d = vec3(c.x, 1.0, c.y);\n"
                                                              "    else if (face == 3) d = vec3(c.x, -1.0, -c.y);\n"
                                                              "    else if (face == 4) d = vec3(c.x, -c.y, 1.0);\n"
                                                              "    else if (face == 5) d = vec3(-c.x, -c.y, -1.0);\n"
                                                              "    out_Color = texture(_MainTex, d);\n"
                                                              "}\n");
        variant.channels = {{0, 0}, {4, 4}};
        // A single float, yet BuildEntry still counts 16 bytes for it, so the buffer ends at 144.
        variant.parameters.push_back({"_faceIndex", 128, 1, 0});
        variant.textures = {{"_MainTex", 0, 4}};
        ShaderPassDescription pass;
        pass.zWrite = 0.0f;
        pass.zTest = 8.0f;
        pass.culling = 0.0f;
        pass.variants.push_back(variant);
        ShaderSubShaderDescription subShader;
        subShader.passes.push_back(pass);
        description.subShaders.push_back(subShader);
        return description;
    }

    // Draws a texture tinted by the vertex colour with alpha blending, taking the coordinates as
    // they come, without scale or offset.
    ShaderAssetDescription MakeGUITextureShaderDescription()
    {
        ShaderAssetDescription description;
        description.name = kGUITextureShaderName;
        description.platforms = {9, 5};
        ShaderPropertyDescription mainTex;
        mainTex.name = "_MainTex";
        mainTex.type = 4;
        mainTex.defaultTexture = "white";
        description.properties.push_back(mainTex);
        // The product is doubled, so a vertex colour of 0.5 leaves the texture unchanged and
        // larger values brighten it. Alpha is doubled in the same way, and the Metal version below
        // repeats the factor.
        ShaderVariantDescription variant = TransformedVariant("in highp vec4 in_TEXCOORD0;\n"
                                                              "in lowp vec4 in_COLOR0;\n"
                                                              "out highp vec2 v_UV;\n"
                                                              "out lowp vec4 v_Color;\n",
                                                              "    v_UV = in_TEXCOORD0.xy;\n"
                                                              "    v_Color = in_COLOR0;\n",
                                                              "uniform lowp sampler2D _MainTex;\n"
                                                              "in highp vec2 v_UV;\n"
                                                              "in lowp vec4 v_Color;\n"
                                                              "layout(location = 0) out lowp vec4 out_Color;\n"
                                                              "void main() { out_Color = texture(_MainTex, v_UV) * v_Color * 2.0; }\n");
        variant.channels = {{0, 0}, {3, 3}, {4, 4}};
        variant.textures = {{"_MainTex", 0, 2}};
        variant.metalVertex = MetalVertexStage("", {}, " float4 texcoord [[attribute(4)]]; float4 color [[attribute(3)]];", " float2 uv; float4 color;",
                                               "    out.uv = in.texcoord.xy;\n    out.color = in.color;\n");
        variant.metalFragment =
            MetalFragmentStage(" float2 uv; float4 color;", "", {}, true, "    return _MainTex.sample(sampler_MainTex, in.uv) * half4(in.color) * 2.0h;\n");
        description.platforms.push_back(kMetalShaderPlatform);
        ShaderPassDescription pass = AlphaBlendedPass();
        // Replaces whatever depth test AlphaBlendedPass sets, so the texture is drawn regardless
        // of depth.
        pass.zTest = 8.0f;
        pass.variants.push_back(variant);
        ShaderSubShaderDescription subShader;
        subShader.passes.push_back(pass);
        description.subShaders.push_back(subShader);
        return description;
    }

    // Derives from the copy shader and edits its text, so that states, inputs and parameters stay
    // the same. A texel of (0.2, 0.5, 1.0) comes out as (0.8, 0.5, 0.0) with alpha 1.
    ShaderAssetDescription MakeInvertShaderDescription()
    {
        ShaderAssetDescription description = MakeBlitCopyShaderDescription(kInvertShaderName);
        // The edit below touches the GLSL text alone, and the Metal stages taken over would still
        // copy without inverting. Removing the platform makes WritesMetal false for the returned
        // description.
        description.platforms.erase(std::remove(description.platforms.begin(), description.platforms.end(), kMetalShaderPlatform), description.platforms.end());
        // Must match the statement in MakeBlitCopyShaderDescription character for character. When
        // it is not found, the variant's text stays as it is, so a change to that line has to be
        // repeated here.
        const std::string copy = "out_Color = texture(_MainTex, v_UV);";
        for (ShaderSubShaderDescription& subShader : description.subShaders)
            for (ShaderPassDescription& pass : subShader.passes)
                for (ShaderVariantDescription& variant : pass.variants)
                    if (const size_t at = variant.programText.find(copy); at != std::string::npos)
                        variant.programText.replace(at, copy.size(), "out_Color = vec4(vec3(1.0) - texture(_MainTex, v_UV).rgb, 1.0);");
        return description;
    }
}
