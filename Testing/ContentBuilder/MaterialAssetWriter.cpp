/*
 * Produces the serialized bytes of materials and compute shaders from plain descriptions.
 * StoredMaterial and StoredSheet mimic engine objects: each has a Transfer method that lists its
 * fields in stored order, and the same method serves the byte writer and the type tree generator,
 * so bytes and tree of one description agree. Compute shaders take another way: the description
 * fills a real ComputeShader, whose own transfer writes it. The write functions collect their
 * bytes in a temporary array and return a copy.
 */
#include "Testing/ContentBuilder/MaterialAssetWriter.h"

#include <algorithm>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Serialize/MathTypeTransfers.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Serialize/TransferStream.h"
#include "Runtime/Shaders/Material/ComputeShader.h"
#include "Runtime/Shaders/Material/Material.h"
#include "Runtime/Shaders/Material/MaterialStoredForm.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace contentbuilder
{
    namespace
    {
        typedef MaterialLegacyPropertyKey LegacyKey;
        typedef MaterialStoredTexEnv StoredTexEnv;
        template<class Key, class Value>
        using Pair = MaterialStoredPair<Key, Value>;

        // The two overloads let StoredSheet fill its pairs with the same code for both key forms:
        // a plain string, or a record that wraps the name.
        void SetKey(core::string& key, const std::string& text) { key.assign(text.c_str()); }
        void SetKey(LegacyKey& key, const std::string& text) { key.name.assign(text.c_str()); }

        // The saved values of a material, with the key form as template parameter. It points to
        // the description without owning it, so the description has to outlive the transfer.
        template<class Key>
        struct StoredSheet
        {
            const MaterialAssetDescription* description;
            static const char* GetTypeString() { return "VeltoPropertySheet"; }
            template<class TransferFunction>
            void Transfer(TransferFunction& transfer)
            {
                // The version comes from the description and must fit the Key type; StoredMaterial
                // makes that choice.
                transfer.SetVersion(description->propertySheetVersion);
                // An array of pairs instead of a real map keeps the listed order and repeated
                // names, which a map would sort and merge.
                dynamic_array<Pair<Key, StoredTexEnv>> textures(kMemTempAlloc);
                for (const auto& entry : description->textures)
                {
                    Pair<Key, StoredTexEnv> pair;
                    SetKey(pair.first, entry.first);
                    pair.second.m_Texture = TextureReference(entry.second.textureInstanceID);
                    pair.second.m_Scale = Vector2f(entry.second.scale[0], entry.second.scale[1]);
                    pair.second.m_Offset = Vector2f(entry.second.offset[0], entry.second.offset[1]);
                    textures.push_back(pair);
                }
                dynamic_array<Pair<Key, float>> floats(kMemTempAlloc);
                for (const auto& entry : description->floats)
                {
                    Pair<Key, float> pair;
                    SetKey(pair.first, entry.first);
                    pair.second = entry.second;
                    floats.push_back(pair);
                }
                dynamic_array<Pair<Key, ColorRGBAf>> colors(kMemTempAlloc);
                for (const auto& entry : description->colors)
                {
                    Pair<Key, ColorRGBAf> pair;
                    SetKey(pair.first, entry.first);
                    pair.second = ColorRGBAf(entry.second[0], entry.second[1], entry.second[2], entry.second[3]);
                    colors.push_back(pair);
                }
                // The arrays are announced under the type name "map", so the layout reads as a map
                // although the values are held as a list. The order of textures, floats and
                // colours is part of the layout.
                transfer.TransferWithTypeString(textures, "m_TexEnvs", "map");
                transfer.TransferWithTypeString(floats, "m_Floats", "map");
                transfer.TransferWithTypeString(colors, "m_Colors", "map");
            }
        };

        // The order of the calls in Transfer is the stored layout, so moving one changes both the
        // bytes and the type tree. Values go through local copies, which leaves the const
        // description untouched.
        struct StoredMaterial
        {
            const MaterialAssetDescription* description;
            static const char* GetTypeString() { return "Material"; }
            template<class TransferFunction>
            void Transfer(TransferFunction& transfer)
            {
                const MaterialAssetDescription& d = *description;
                core::string name(d.name.c_str());
                transfer.Transfer(name, "m_Name");
                transfer.SetVersion(6);
                PPtr<Shader> shader(d.shaderInstanceID);
                transfer.Transfer(shader, "m_Shader");
                core::string keywords(d.keywords.c_str());
                transfer.Transfer(keywords, "m_ShaderKeywords");
                // A string can end at any byte, so the stream is padded before the fixed-size
                // fields that follow.
                transfer.Align();
                uint32_t lightmapFlags = d.lightmapFlags;
                bool instancing = d.enableInstancingVariants, doubleSided = d.doubleSidedGI;
                int32_t queue = d.customRenderQueue;
                transfer.Transfer(lightmapFlags, "m_LightmapFlags");
                transfer.Transfer(instancing, "m_EnableInstancingVariants");
                transfer.Transfer(doubleSided, "m_DoubleSidedGI");
                // The two flags do not fill a whole word, so padding is needed before the 32-bit
                // queue.
                transfer.Align();
                transfer.Transfer(queue, "m_CustomRenderQueue");
                dynamic_array<Pair<core::string, core::string>> tags(kMemTempAlloc);
                for (const auto& tag : d.tags)
                    tags.push_back(Pair<core::string, core::string>{core::string(tag.first.c_str()), core::string(tag.second.c_str())});
                transfer.TransferWithTypeString(tags, "stringTagMap", "map");
                // Switching this off removes the field from the bytes and from the type tree. An
                // empty pass list is different: the field is still there, with no elements.
                if (d.writeDisabledPasses)
                {
                    dynamic_array<core::string> passes(kMemTempAlloc);
                    for (const std::string& pass : d.disabledPasses)
                        passes.push_back(core::string(pass.c_str()));
                    transfer.Transfer(passes, "disabledShaderPasses");
                }
                transfer.Align();
                // Version 2 takes the record keys and version 3 the plain strings. Both branches
                // use the same field name, so the sheet's place in the material does not change.
                if (d.propertySheetVersion <= 2)
                {
                    StoredSheet<LegacyKey> sheet{description};
                    transfer.Transfer(sheet, "m_SavedProperties");
                }
                else
                {
                    StoredSheet<core::string> sheet{description};
                    transfer.Transfer(sheet, "m_SavedProperties");
                }
            }
        };
    }

    // The result holds just the object's data, without a file header or type tree;
    // GenerateMaterialTypeTree gives the matching tree for the same description.
    std::vector<uint8_t> WriteMaterialObjectData(const MaterialAssetDescription& description)
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        {
            // The inner scope ends the transfer and the writer before the bytes are read, so
            // whatever they finish on destruction is already in the array.
            MemoryStreamWriter writer(bytes);
            StreamWriteTransfer transfer(writer);
            StoredMaterial stored{&description};
            TransferRoot(transfer, stored);
        }
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    }

    // Uses the same StoredMaterial as the byte writer. The sheet version and writeDisabledPasses
    // change the layout, so the tree has to be made from the description whose bytes it
    // accompanies.
    void GenerateMaterialTypeTree(const MaterialAssetDescription& description, TypeTree& tree)
    {
        StoredMaterial stored{&description};
        GenerateTypeTreeOf(stored, tree);
    }

    // Goes through the engine object's own transfer instead of StoredMaterial, so its layout
    // follows the Material class and not a description's version or switches.
    std::vector<uint8_t> WriteMaterialObject(Material& material)
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        {
            MemoryStreamWriter writer(bytes);
            StreamWriteTransfer transfer(writer);
            material.TransferStreamedWrite(transfer);
        }
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    }

    // For renderers other than Metal the stored code is the source text as it is. For Metal twelve
    // bytes follow: the group size {4, 1, 1} adds 04 00 00 00, 01 00 00 00, 01 00 00 00.
    std::vector<uint8_t> ComputeKernelCode(int32_t renderer, const ComputeKernelDescription& kernel)
    {
        std::vector<uint8_t> code(kernel.source.begin(), kernel.source.end());
        if (renderer == kComputeMetalRenderer)
            for (uint32_t threads : kernel.threadGroupSize)
                for (int byte = 0; byte < 4; ++byte)
                    code.push_back(uint8_t(threads >> (8 * byte)));
        return code;
    }

    // Replaces whatever variants the shader held. Names are stored as property ids, so
    // ShaderPropertyNameToID must be usable when this is called.
    void FillComputeShader(ComputeShader& shader, const std::vector<ComputeVariantDescription>& variants)
    {
        shader.GetVariants().clear();
        for (const ComputeVariantDescription& description : variants)
        {
            ComputeShaderVariant variant;
            variant.targetRenderer = description.renderer;
            variant.targetLevel = description.level;
            for (const ComputeKernelDescription& kernelDescription : description.kernels)
            {
                ComputeShaderKernel kernel;
                kernel.name = ShaderPropertyNameToID(kernelDescription.name.c_str());
                const std::vector<uint8_t> code = ComputeKernelCode(description.renderer, kernelDescription);
                kernel.code.assign(code.data(), code.data() + code.size());
                // An empty name means that the kernel has no constant buffer; its vectors are then
                // not looked at.
                if (!kernelDescription.constantBuffer.empty())
                {
                    ComputeShaderResource cb;
                    cb.name = ShaderPropertyNameToID(kernelDescription.constantBuffer.c_str());
                    cb.bindPoint = kernelDescription.constantBufferIndex;
                    kernel.cbs.push_back(cb);
                    // Buffers belong to the variant and are shared by name among its kernels. The
                    // first kernel that names one defines its parameters; later kernels add just
                    // their own binding.
                    auto found = std::find_if(variant.constantBuffers.begin(), variant.constantBuffers.end(),
                                              [&cb](const ComputeShaderCB& existing) { return existing.name == cb.name; });
                    if (found == variant.constantBuffers.end())
                    {
                        ComputeShaderCB buffer;
                        buffer.name = cb.name;
                        for (const auto& vector : kernelDescription.vectors)
                        {
                            ComputeShaderParam param;
                            param.name = ShaderPropertyNameToID(vector.first.c_str());
                            param.offset = vector.second;
                            param.colCount = 4;
                            buffer.params.push_back(param);
                            // The size is the end of the furthest vector, each taking 16 bytes:
                            // offsets 0 and 32 give 48, in whatever order they are listed.
                            buffer.byteSize = std::max(buffer.byteSize, vector.second + 16);
                        }
                        variant.constantBuffers.push_back(buffer);
                    }
                }
                for (const auto& output : kernelDescription.outBuffers)
                {
                    ComputeShaderResource resource;
                    resource.name = ShaderPropertyNameToID(output.first.c_str());
                    resource.bindPoint = output.second;
                    kernel.outBuffers.push_back(resource);
                }
                for (const auto& texture : kernelDescription.textures)
                {
                    ComputeShaderResource resource;
                    resource.name = ShaderPropertyNameToID(texture.first.c_str());
                    resource.bindPoint = texture.second;
                    kernel.textures.push_back(resource);
                }
                // The group size is stored in the kernel for every renderer, besides the copy that
                // Metal code carries at its end.
                for (int i = 0; i < 3; ++i)
                    kernel.threadGroupSize[i] = kernelDescription.threadGroupSize[i];
                variant.kernels.push_back(kernel);
            }
            // The variant is copied in, so this has to come after its kernels and constant buffers
            // are complete.
            shader.GetVariants().push_back(variant);
        }
    }

    // Makes a temporary engine object just to run its transfer, and destroys it before returning.
    std::vector<uint8_t> WriteComputeShaderObjectData(const std::string& name, const std::vector<ComputeVariantDescription>& variants)
    {
        ComputeShader* shader = CreateObjectOfType<ComputeShader>();
        shader->SetName(name.c_str());
        FillComputeShader(*shader, variants);
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        {
            MemoryStreamWriter writer(bytes);
            StreamWriteTransfer transfer(writer);
            shader->TransferStreamedWrite(transfer);
        }
        // The object was created here and is not handed out, so it is released here, after the
        // transfer has finished with it.
        DeleteEngineObject(shader);
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    }

    // Gives two variants with the same kernel names but different constants, so the values a run
    // leaves in "_Result" show which level was chosen.
    std::vector<ComputeVariantDescription> MakeBufferFillComputeVariants()
    {
        auto fill = [](uint32_t add) {
            return std::string("#version 310 es\nlayout(local_size_x = 4) in;\n"
                               "layout(std430, binding = 0) buffer _Result { uint data[]; } result;\n"
                               "void main() { result.data[gl_GlobalInvocationID.x] = gl_GlobalInvocationID.x * 3u + ") +
                   std::to_string(add) + "u; }\n";
        };
        const std::string counter = "#version 310 es\nlayout(local_size_x = 1) in;\n"
                                    "layout(std430, binding = 1) buffer _counterBuf { uint count; } counter;\n"
                                    "void main() { counter.count = 1u; }\n";
        std::vector<ComputeVariantDescription> variants;
        for (int32_t level : {3, 1})
        {
            ComputeVariantDescription variant;
            variant.level = level;
            ComputeKernelDescription main;
            main.name = "CSMain";
            // Element 5 becomes 5 * 3 + 1 = 16 at level 3 and 5 * 3 + 7 = 22 at level 1.
            main.source = fill(level == 3 ? 1u : 7u);
            // The number repeats the binding written in the program text, and the two have to stay
            // equal; the same holds for "_counterBuf" at 1.
            main.outBuffers = {{"_Result", 0}};
            ComputeKernelDescription counting;
            counting.name = "CSCounter";
            counting.source = counter;
            counting.outBuffers = {{"_counterBuf", 1}};
            // The default group size is {4, 1, 1}, which fits the local size of "CSMain"; the
            // counter program declares a local size of 1.
            counting.threadGroupSize[0] = 1;
            variant.kernels = {main, counting};
            variants.push_back(variant);
        }
        return variants;
    }
}
