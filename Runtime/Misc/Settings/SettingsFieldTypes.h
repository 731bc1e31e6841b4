#pragma once
// Field types of the settings managers' serialized forms: references to objects of classes this
// layer does not implement ("PPtr<Texture2D>" ...), 128-bit hashes, the GUID wrapper, which transfers
// a value held elsewhere, and rectangles.
#include <cstdint>

#include "Runtime/Serialize/SerializationFlags.h"
#include "Runtime/Utilities/GUID.h"

// A reference by instance id, stored as the pointer record "PPtr<...>" that the tag names.
template<class Tag>
struct ObjectRef
{
    int32_t instanceID = 0;

    static const char* GetTypeString() { return Tag::kTypeString; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferPPtr(instanceID, kMetaFlagHidden | kMetaFlagPPtrField);
    }
    bool operator==(const ObjectRef& other) const { return instanceID == other.instanceID; }
};

struct Texture2DRefTag { static constexpr const char* kTypeString = "PPtr<Texture2D>"; };
struct SpriteRefTag { static constexpr const char* kTypeString = "PPtr<Sprite>"; };
struct ObjectRefTag { static constexpr const char* kTypeString = "PPtr<Object>"; };
struct ShaderRefTag { static constexpr const char* kTypeString = "PPtr<Shader>"; };
struct ShaderVariantCollectionRefTag { static constexpr const char* kTypeString = "PPtr<ShaderVariantCollection>"; };
struct MaterialRefTag { static constexpr const char* kTypeString = "PPtr<Material>"; };
struct MonoBehaviourRefTag { static constexpr const char* kTypeString = "PPtr<MonoBehaviour>"; };

typedef ObjectRef<Texture2DRefTag> Texture2DRef;
typedef ObjectRef<SpriteRefTag> SpriteRef;
typedef ObjectRef<ObjectRefTag> AnyObjectRef;
typedef ObjectRef<ShaderRefTag> ShaderRef;
typedef ObjectRef<ShaderVariantCollectionRefTag> ShaderVariantCollectionRef;
typedef ObjectRef<MaterialRefTag> MaterialRef;
typedef ObjectRef<MonoBehaviourRefTag> MonoBehaviourRef;

// 16 bytes, "Hash128" with "bytes[0]" ... "bytes[15]" ("UInt8").
struct BuildHash128
{
    uint8_t bytes[16] = {};

    static const char* GetTypeString() { return "Hash128"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        static const char* const kNames[16] = { "bytes[0]", "bytes[1]", "bytes[2]", "bytes[3]", "bytes[4]", "bytes[5]",
                                                "bytes[6]", "bytes[7]", "bytes[8]", "bytes[9]", "bytes[10]", "bytes[11]",
                                                "bytes[12]", "bytes[13]", "bytes[14]", "bytes[15]" };
        for (int i = 0; i < 16; ++i)
            transfer.Transfer(bytes[i], kNames[i]);
    }
    // The first and second 64-bit halves, little-endian.
    uint64_t Half(int index) const
    {
        uint64_t value = 0;
        for (int i = 7; i >= 0; --i)
            value = (value << 8) | bytes[index * 8 + i];
        return value;
    }
    bool operator==(const BuildHash128& other) const
    {
        for (int i = 0; i < 16; ++i)
            if (bytes[i] != other.bytes[i])
                return false;
        return true;
    }
};

// "GUID" with "data[0]" ... "data[3]" ("unsigned int").
struct GUIDField
{
    GUID& value;

    static const char* GetTypeString() { return "GUID"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(value.data[0], "data[0]");
        transfer.Transfer(value.data[1], "data[1]");
        transfer.Transfer(value.data[2], "data[2]");
        transfer.Transfer(value.data[3], "data[3]");
    }
};

// A rectangle of floats, "Rectf" with "x", "y", "width" and "height".
struct SettingsRect
{
    float x = 0, y = 0, width = 1, height = 1;

    static const char* GetTypeString() { return "Rectf"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(width, "width");
        transfer.Transfer(height, "height");
    }
    bool operator==(const SettingsRect& o) const { return x == o.x && y == o.y && width == o.width && height == o.height; }
};
