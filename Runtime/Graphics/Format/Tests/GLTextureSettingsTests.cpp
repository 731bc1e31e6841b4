// The stored sampling settings through the real transfers: defaults, the streamed form in both byte
// orders, the generated tree, and safe reads of version-2 and version-1 data.
#include <gtest/gtest.h>
#include <cstring>

#include "Runtime/Graphics/Format/GLTextureSettings.h"
#include "Runtime/Serialize/StreamReadTransfer.h"
#include "Runtime/Serialize/StreamWriteTransfer.h"
#include "Runtime/Serialize/TransferStream.h"
#include "Runtime/Serialize/TypeTreeGenerateTransfer.h"
#include "Runtime/Serialize/TypeTreeReadTransfer.h"

namespace
{
    // Runs the object's own Transfer through the stream writer, so the bytes hold the fields in
    // the order of the Transfer calls. The flags choose the byte order and must be given again
    // when the bytes are read.
    template<class T>
    dynamic_array<uint8_t> WriteStreamed(T& data, uint32_t flags)
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        MemoryStreamWriter writer(bytes);
        StreamWriteTransfer transfer(writer, flags);
        TransferRoot(transfer, data);
        return bytes;
    }

    // The tree describes the stored bytes, not the target type. That lets a version-1 tree be read
    // into the current struct, with the version and the field names deciding what goes where.
    template<class T>
    void SafeRead(T& data, const dynamic_array<uint8_t>& bytes, const TypeTree& tree, uint32_t flags)
    {
        MemoryStreamReader reader(bytes.data(), bytes.size(), "texture settings");
        SafeReadOf(data, reader, tree.Root(), 0, int64_t(bytes.size()), flags);
    }

    // The older stored form: one wrap mode for all axes.
    struct GLTextureSettingsVersion1
    {
        // Each value differs from the default in GLTextureSettings, so a field that the read
        // leaves untouched makes the test fail.
        int32_t filterMode = 2;
        int32_t aniso = 9;
        float mipBias = -0.5f;
        int32_t wrapMode = 2;

        // The type string matches the current struct; only the version and the fields tell the two
        // forms apart.
        static const char* GetTypeString() { return "GLTextureSettings"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(1);
            transfer.Transfer(filterMode, "m_FilterMode");
            transfer.Transfer(aniso, "m_Aniso");
            transfer.Transfer(mipBias, "m_MipBias");
            transfer.Transfer(wrapMode, "m_WrapMode");
        }
    };

    // Floats are compared exactly, which holds because a transfer moves the bits without
    // arithmetic.
    void ExpectEqual(const GLTextureSettings& e, const GLTextureSettings& a)
    {
        EXPECT_EQ(e.m_FilterMode, a.m_FilterMode);
        EXPECT_EQ(e.m_Aniso, a.m_Aniso);
        EXPECT_EQ(e.m_MipBias, a.m_MipBias);
        EXPECT_EQ(e.m_WrapU, a.m_WrapU);
        EXPECT_EQ(e.m_WrapV, a.m_WrapV);
        EXPECT_EQ(e.m_WrapW, a.m_WrapW);
    }
}

TEST(GLTextureSettings, DefaultsAndStreamedFormInEitherByteOrder)
{
    GLTextureSettings defaults;
    EXPECT_EQ(1, defaults.m_FilterMode);
    EXPECT_EQ(1, defaults.m_Aniso);
    EXPECT_EQ(0.0f, defaults.m_MipBias);
    EXPECT_EQ(0, defaults.m_WrapU);
    EXPECT_EQ(0, defaults.m_WrapV);
    EXPECT_EQ(0, defaults.m_WrapW);
    // Six fields of four bytes each, with no padding or header: 6 * 4 = 24.
    EXPECT_EQ(24u, WriteStreamed(defaults, 0).size());

    GLTextureSettings settings;
    // Every field gets a value other than its default, and the three wrap modes differ from each
    // other, so swapped axes would show.
    settings.m_FilterMode = 2;
    settings.m_Aniso = 4;
    settings.m_MipBias = -0.75f;
    settings.m_WrapU = 1;
    settings.m_WrapV = 2;
    settings.m_WrapW = 3;
    TypeTree tree;
    GenerateTypeTreeOf(settings, tree);
    EXPECT_STREQ("GLTextureSettings", tree.Root().Type());
    EXPECT_EQ(2, tree.Root().GetNode().m_Version);
    // The order must match the Transfer calls of version 2; "m_WrapMode" is absent because that
    // call sits in the old-version branch.
    const char* const names[] = {"m_FilterMode", "m_Aniso", "m_MipBias", "m_WrapU", "m_WrapV", "m_WrapW"};
    const char* const types[] = {"int", "int", "float", "int", "int", "int"};
    int count = 0;
    for (TypeTreeIterator c = tree.Root().Children(); !c.IsNull(); c = c.Next(), ++count)
    {
        EXPECT_STREQ(names[count], c.Name());
        EXPECT_STREQ(types[count], c.Type());
    }
    EXPECT_EQ(6, count);

    for (uint32_t flags : {0u, uint32_t(kTransferSwapEndianess)})
    {
        dynamic_array<uint8_t> bytes = WriteStreamed(settings, flags);
        // A fatal check, since the copy below needs at least four bytes.
        ASSERT_EQ(24u, bytes.size());
        int32_t first;
        std::memcpy(&first, bytes.data(), 4);
        // The first field is the filter mode, 2. Swapping its four bytes moves the 02 to the other
        // end, which reads as 0x02000000.
        EXPECT_EQ(flags == 0 ? 2 : 0x02000000, first);

        GLTextureSettings streamed;
        MemoryStreamReader reader(bytes.data(), bytes.size(), "texture settings");
        StreamReadTransfer read(reader, flags);
        TransferRoot(read, streamed);
        ExpectEqual(settings, streamed);

        // The same bytes go through the tree-driven path as well, which must agree with the plain
        // stream read.
        GLTextureSettings safe;
        SafeRead(safe, bytes, tree, flags);
        ExpectEqual(settings, safe);
    }
}

TEST(GLTextureSettings, AVersion1NodeSetsEveryWrapModeFromItsOneWrapMode)
{
    GLTextureSettingsVersion1 old;
    TypeTree tree;
    // The tree comes from the old struct, so the safe read below sees version 1 and takes the
    // IsOldVersion(1) branch of GLTextureSettings::Transfer.
    GenerateTypeTreeOf(old, tree);
    EXPECT_EQ(1, tree.Root().GetNode().m_Version);
    for (uint32_t flags : {0u, uint32_t(kTransferSwapEndianess)})
    {
        dynamic_array<uint8_t> bytes = WriteStreamed(old, flags);
        // Four fields of four bytes: the single wrap mode stands where the current form has three.
        EXPECT_EQ(16u, bytes.size());
        GLTextureSettings settings;
        SafeRead(settings, bytes, tree, flags);
        EXPECT_EQ(2, settings.m_FilterMode);
        EXPECT_EQ(9, settings.m_Aniso);
        EXPECT_EQ(-0.5f, settings.m_MipBias);
        // The stored wrap mode 2 is copied to all three axes; a default of 0 in any of them would
        // mean the copy was skipped.
        EXPECT_EQ(2, settings.m_WrapU);
        EXPECT_EQ(2, settings.m_WrapV);
        EXPECT_EQ(2, settings.m_WrapW);
    }
}

TEST(GLTextureSettings, ValueRulesClampModes)
{
    GLTextureSettings settings;
    // Values on both sides of the ranges: 7 drops to 2, -1 rises to 0 and 4 drops to 3, while 3 is
    // the upper limit and stays.
    settings.m_FilterMode = 7;
    settings.m_WrapU = -1;
    settings.m_WrapV = 4;
    settings.m_WrapW = 3;
    settings.ClampValues();
    EXPECT_EQ(2, settings.m_FilterMode);
    EXPECT_EQ(0, settings.m_WrapU);
    EXPECT_EQ(3, settings.m_WrapV);
    EXPECT_EQ(3, settings.m_WrapW);
}
