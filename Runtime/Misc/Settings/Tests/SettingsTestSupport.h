#pragma once
// The settings tests' environment (the object model with the settings classes) and helpers: a
// serialized file written by the project's writer and read back into a fresh object, and a log
// recorder.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Serialize/StreamWriteTransfer.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeGenerateTransfer.h"
#include "Testing/SerializedWriter/SerializedFileWriter.h"

// Writes one object into a serialized file (with or without type trees) and reads it back into
// target through the engine's serialized-file reader, as the manager load does (transfer, then the
// consistency check). False when the file could not be written or opened.
[[nodiscard]] bool WriteAndReadBack(Object& written, Object& target, bool typeTrees);
// The same for an object given as stored bytes and layout.
[[nodiscard]] bool ReadRawBack(const serializedwriter::RawObject& raw, Object& target);
// The same for a whole file's bytes (a built file the test changed), reading local id 1.
[[nodiscard]] bool ReadFileBytesBack(const std::vector<uint8_t>& file, Object& target);

// An older layout: a struct with a transfer function, stored as class classID with its own tree.
template<class Layout>
serializedwriter::RawObject MakeRawObject(Layout& layout, int32_t classID, TypeTree& tree)
{
    GenerateTypeTreeOf(layout, tree);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryStreamWriter stream(bytes);
    StreamWriteTransfer transfer(stream, 0);
    TransferRoot(transfer, layout);
    serializedwriter::RawObject raw;
    raw.localID = 1;
    raw.classID = classID;
    raw.data.assign(bytes.begin(), bytes.end());
    raw.tree = &tree;
    return raw;
}

// Records what the log prints while it lives.
class SettingsLogRecorder
{
public:
    SettingsLogRecorder();
    ~SettingsLogRecorder();
    size_t Count(const std::string& text) const;
    const std::string& Text() const;
};

// "name:type" of each field under the root of the object's own layout, in order.
std::vector<std::string> StoredFieldsOf(Object& object);

// A recording double of every member of the settings service record.
struct SettingsServicesDouble
{
    std::vector<std::string> calls;                // "aniso 2", "pref-set VeltoGraphicsQuality 5" ...
    std::vector<std::pair<std::string, int>> preferences;  // stored player preferences
    std::vector<std::pair<int, int>> shaderPasses; // shader id -> pass count (others do not resolve)
    std::vector<std::pair<int, int>> materialShaders;  // material id -> shader id
    int nextMaterial = 500;
    int shaderPlatform = -1;
    int pipelineMaterial = 0;
    bool graphicsReady = true;

    // Every member pointing at this double.
    static SettingsServicesDouble& Get();
    static void Install();
    size_t Count(const std::string& prefix) const;
};

// Installs a fresh services double (and saves the records the settings touch) for each test.
class SettingsServicesFixture : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    SettingsServicesDouble& Double() { return SettingsServicesDouble::Get(); }

private:
    struct Saved;
    Saved* m_Saved = nullptr;
};
