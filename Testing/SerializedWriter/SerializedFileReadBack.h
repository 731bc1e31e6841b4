#pragma once
// Round trips for tests: a written file read back through the engine's own serialized-file reader.
#include <cstdint>
#include <string>

class Object;

namespace serializedwriter
{
    class SerializedFileWriter;

    // Writes the writer's file to a temporary path, reads the object of `localID` back into `target`
    // (as the loader does: persistent, the stored layout or the streamed read) and removes the file.
    // False when the file cannot be written or the reader refuses it; `target` is then unchanged.
    [[nodiscard]] bool WriteAndReadBack(SerializedFileWriter& writer, int64_t localID, Object& target);
    // The same for a file already written (possibly damaged by the test); the file stays.
    [[nodiscard]] bool ReadBack(const std::string& path, int64_t localID, Object& target);
}
