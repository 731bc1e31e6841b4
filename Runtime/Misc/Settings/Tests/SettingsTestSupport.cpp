#include "Runtime/Misc/Settings/Tests/SettingsTestSupport.h"

#include <cstdarg>
#include <cstdio>
#include <unistd.h>

#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/Settings/SettingsLayer.h"
#include "Runtime/Serialize/Persistent/SerializedFile.h"
#include "Runtime/Serialize/TypeTreeReadTransfer.h"
#include "Testing/Harness/Objects/ObjectModelTestEnvironment.h"

namespace
{
    class SettingsTestEnvironment : public ObjectModelTestEnvironment
    {
    protected:
        void BeforeEngineClasses() override
        {
            RegisterAllConversions();
            ProvideSettingsClassImplementations();
        }
    };

    std::string s_SettingsPrinted;
    bool RecordSettingsPrint(int, const char* format, va_list args)
    {
        char buffer[4096];
        vsnprintf(buffer, sizeof(buffer), format, args);
        s_SettingsPrinted += buffer;
        return false;
    }

    bool ReadFileBack(serializedwriter::SerializedFileWriter& writer, Object& target)
    {
        char path[] = "/tmp/velto-settings-XXXXXX";
        const int descriptor = mkstemp(path);
        if (descriptor < 0)
            return false;
        close(descriptor);
        if (!writer.WriteFile(path))
        {
            unlink(path);
            return false;
        }
        CreateFileSystem();
        CreateAsyncReadManager();
        SerializedFile* file = VELTO_NEW(SerializedFile, kMemSerialization, kMemSerialization);
        ResourceImageGroup images;
        const bool opened = file->InitializeRead(core::string(path), images, 7168, false, 0, 0, -1) == kSerializedFileLoadOK;
        if (opened)
        {
            file->ReadObject(1, 0, true, nullptr, nullptr, target);
            target.CheckConsistency();
        }
        file->Release();
        DestroyAsyncReadManager();
        DestroyFileSystem();
        unlink(path);
        return opened;
    }
}

VELTO_TEST_ENVIRONMENT(SettingsTestEnvironment);

bool WriteAndReadBack(Object& written, Object& target, bool typeTrees)
{
    serializedwriter::SerializedFileWriter writer;
    writer.options.typeTrees = typeTrees;
    writer.AddObject(written, 1);
    return ReadFileBack(writer, target);
}

bool ReadRawBack(const serializedwriter::RawObject& raw, Object& target)
{
    serializedwriter::SerializedFileWriter writer;
    writer.AddRawObject(raw);
    return ReadFileBack(writer, target);
}

SettingsLogRecorder::SettingsLogRecorder()
{
    s_SettingsPrinted.clear();
    SetLogPrintHook(RecordSettingsPrint);
}
SettingsLogRecorder::~SettingsLogRecorder() { SetLogPrintHook(nullptr); }
size_t SettingsLogRecorder::Count(const std::string& text) const
{
    size_t count = 0;
    for (size_t at = s_SettingsPrinted.find(text); at != std::string::npos; at = s_SettingsPrinted.find(text, at + 1))
        ++count;
    return count;
}
const std::string& SettingsLogRecorder::Text() const { return s_SettingsPrinted; }

std::vector<std::string> StoredFieldsOf(Object& object)
{
    TypeTree tree;
    GenerateTypeTree(object, tree, 0);
    std::vector<std::string> fields;
    for (TypeTreeIterator it = tree.Root().Children(); !it.IsNull(); it = it.Next())
        fields.push_back(std::string(it.Name()) + ":" + it.Type());
    return fields;
}
