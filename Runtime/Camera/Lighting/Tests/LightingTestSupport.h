#pragma once
// The lighting tests' environment (transforms, lights and render settings with texture and material
// doubles), their fixture with a light manager, and helpers to build lights.
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/Lighting/LightingServices.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Serialize/MathTypeTransfers.h"
#include "Runtime/Serialize/TypeTreeGenerateTransfer.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/SerializedWriter/SerializedFileReadBack.h"
#include "Testing/SerializedWriter/SerializedFileWriter.h"

// Registered as Texture2D: a size and a dimension.
class TextureDouble : public Texture
{
public:
    TextureDouble(MemLabelId label, ObjectCreationMode mode) : Texture(label, mode) {}
    const TypeRecord* GetType() const override { return TYPEOF(Texture2D); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(Texture2D); }
    int GetDataWidth() const override { return width; }
    int GetDataHeight() const override { return height; }
    int GetDimension() const override { return dimension; }
    void UnloadFromDevice(bool) override {}
    void UploadToDevice() override {}
    bool ExtractImage(ImageReference&, int, bool, int) const override { return false; }
    // Without a device textures get no id; tests that compare ids give them one.
    void SetTextureIDValue(uint32_t id) { m_TexID.id = id; }
    int width = 64;
    int height = 64;
    int dimension = 2;
};

// Registered as Material: nothing but its existence.
class MaterialDouble : public NamedObject
{
public:
    MaterialDouble(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    const TypeRecord* GetType() const override { return TYPEOF(Material); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(Material); }
};

// Registered as MeshRenderer: a renderer that adds no render node, for the lightmap indices.
class LightmapRendererDouble : public Renderer
{
public:
    LightmapRendererDouble(MemLabelId label, ObjectCreationMode mode) : Renderer(kRendererTypeMeshRenderer, label, mode) {}
    const TypeRecord* GetType() const override { return TYPEOF(MeshRenderer); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(MeshRenderer); }
};

// What the lighting service doubles saw.
struct LightingServiceLog
{
    std::vector<std::string> calls;
    int nextHalo = 1;
};
LightingServiceLog& GetLightingServiceLog();
LightingServices MakeLightingServiceDoubles();

class LightingFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    // A game object with a Transform at the position (identity rotation: shining along +Z) and a
    // reset light of the type, active and enabled.
    Light* NewLight(int type, const Vector3f& position = Vector3f(0, 0, 0), const char* name = "Light");
    void SetColorSpace(int space);
};

// The messages of the log entries posted while it lives, with their context instance ids.
class LightingLogCapture
{
public:
    LightingLogCapture();
    ~LightingLogCapture();
    LightingLogCapture(const LightingLogCapture&) = delete;
    LightingLogCapture& operator=(const LightingLogCapture&) = delete;
    int Count(const std::string& message) const;
    std::vector<std::pair<std::string, int>> entries;
};

// Writes what a transfer function visits as the little-endian bytes of a stored object, lists as
// their count and elements.
class StoredBytesTransfer
{
public:
    template<class T>
    void Transfer(T& data, const char*, uint32_t = 0)
    {
        if constexpr (std::is_arithmetic_v<T>)
        {
            uint8_t raw[sizeof(T)];
            std::memcpy(raw, &data, sizeof(T));
            bytes.insert(bytes.end(), raw, raw + sizeof(T));
        }
        else
            SerializeTraits<T>::Transfer(data, *this);
    }
    template<class T>
    void TransferWithTypeString(T& data, const char* name, const char*, uint32_t = 0)
    {
        Transfer(data, name);
    }
    // A counted list: the count, then every element.
    template<class Container>
    void TransferSTLStyleArray(Container& data, uint32_t)
    {
        int32_t count = int32_t(data.size());
        Transfer(count, "size");
        for (auto& element : data)
            Transfer(element, "data");
    }
    void TransferPPtr(int32_t&, uint32_t)
    {
        int32_t file = 0;
        int64_t path = 0;
        Transfer(file, "m_FileID");
        Transfer(path, "m_PathID");
    }
    void Align()
    {
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
    }
    void SetVersion(int) {}
    bool IsOldVersion(int) const { return false; }
    bool IsSafeRead() const { return false; }
    bool IsReading() const { return false; }
    std::vector<uint8_t> bytes;
};

// Writes the stored fields as the one object of a serialized file, under the class's name and id
// with their own type tree, and reads that object back into `object`; false when the read failed.
template<class Stored, class T>
[[nodiscard]] bool ReadStoredObject(Stored& stored, const char* typeName, decltype(serializedwriter::RawObject::classID) classID, T& object)
{
    TypeTree tree;
    GenerateTypeTreeOf(stored, tree);
    tree.SetType(tree.Root(), typeName);
    StoredBytesTransfer bytes;
    stored.Transfer(bytes);
    serializedwriter::SerializedFileWriter writer;
    serializedwriter::RawObject raw;
    raw.localID = 1;
    raw.classID = classID;
    raw.data = bytes.bytes;
    raw.tree = &tree;
    writer.AddRawObject(raw);
    return serializedwriter::WriteAndReadBack(writer, 1, object);
}
