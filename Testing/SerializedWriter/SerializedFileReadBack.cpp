/*
 * Checks written files against the engine's own reader: WriteAndReadBack writes to a fresh
 * temporary file and hands its path to ReadBack, which loads one object.
 */
#include "Testing/SerializedWriter/SerializedFileReadBack.h"
#include <cstdlib>
#include <unistd.h>
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Serialize/Persistent/SerializedFile.h"
#include "Testing/SerializedWriter/SerializedFileWriter.h"

namespace serializedwriter
{
    bool ReadBack(const std::string& path, int64_t localID, Object& target)
    {
        bool read = false;
        SerializedFile* file = VELTO_NEW(SerializedFile, kMemSerialization, kMemSerialization);
        ResourceImageGroup images;
        if (file->InitializeRead(core::string(path.c_str()), images, 7168, false, 0, 0, -1) == kSerializedFileLoadOK)
        {
            file->ReadObject(localID, 0, true, nullptr, nullptr, target);
            read = true;
        }
        file->Release();
        return read;
    }

    bool WriteAndReadBack(SerializedFileWriter& writer, int64_t localID, Object& target)
    {
        char path[] = "/tmp/velto-readback-XXXXXX";
        // mkstemp fills the X characters in place, so path must be a writable array; it also
        // creates the file.
        const int descriptor = mkstemp(path);
        if (descriptor < 0)
            return false;
        close(descriptor);
        const bool read = writer.WriteFile(path) && ReadBack(path, localID, target);
        // Runs after a failed write too, since the file already exists by then.
        unlink(path);
        return read;
    }
}
