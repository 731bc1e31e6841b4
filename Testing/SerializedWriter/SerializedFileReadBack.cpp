#include "Testing/SerializedWriter/SerializedFileReadBack.h"
#include <cstdlib>
#include <unistd.h>
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Serialize/Persistent/SerializedFile.h"
#include "Testing/SerializedWriter/SerializedFileWriter.h"

namespace serializedwriter
{
    bool WriteAndReadBack(SerializedFileWriter& writer, int64_t localID, Object& target)
    {
        char path[] = "/tmp/velto-readback-XXXXXX";
        const int descriptor = mkstemp(path);
        if (descriptor < 0)
            return false;
        close(descriptor);
        bool read = false;
        if (writer.WriteFile(path))
        {
            SerializedFile* file = VELTO_NEW(SerializedFile, kMemSerialization, kMemSerialization);
            ResourceImageGroup images;
            if (file->InitializeRead(core::string(path), images, 7168, false, 0, 0, -1) == kSerializedFileLoadOK)
            {
                file->ReadObject(localID, 0, true, nullptr, nullptr, target);
                read = true;
            }
            file->Release();
        }
        unlink(path);
        return read;
    }
}
