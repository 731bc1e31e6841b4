#include "Runtime/GI/Enlighten/GIDataFileOpening.h"

#include "Runtime/Files/FileSystemHandler.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/PathNameUtility.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/GUID.h"
#include "Runtime/Utilities/StringFormat.h"

namespace
{
    // Read mode with the accessor's open flags 3.
    const uint32_t kGIDataFileOpenFlags = 3;
}

core::string BuildGIDataFileName(const Hash128& hash, const core::string& tag)
{
    char text[33];
    Hash128ToString(hash.bytes, text);
    const core::string prefix(text, 2);
    return AppendPathNameExtension(AppendPathName(prefix, core::string(text)), tag);
}

core::string MakeGIDataFilePath(const core::string& folder, const core::string& relativePath)
{
    const core::string joined = AppendPathName(folder, relativePath);
    if (IsAbsolutePath(folder))
        return joined;
    return PathToAbsolutePath(joined);
}

bool OpenGIDataFile(FileAccessor& accessor, const core::string& folder, const core::string& relativePath, int flags)
{
    const core::string path = MakeGIDataFilePath(folder, relativePath);
    const FileEntryData entry(path.c_str());
    if (!accessor.Open(entry, kFileOpenRead, kGIDataFileOpenFlags))
    {
        // A failed open leaves the accessor marked open; it is closed again so it holds nothing.
        accessor.Close();
        // The player has no asset-bundle module, so there is no bundle folder to try next.
        if ((flags & kGIDataFileQuiet) == 0)
        {
            const core::string message = Format("Failed opening GI file at relative path: '%s'. Absolute path: '%s'.\n",
                                                relativePath.c_str(), path.c_str());
            PostLogMessage(message.c_str(), 0, __FILE__, __LINE__, kLogModeError);
        }
        return false;
    }
    return true;
}

const char* GetGISolverName(int solverIndex)
{
    switch (solverIndex)
    {
        case 0: return "ref";
        case 1: return "sse";
        case 5:
        case -1: return "neo";
        default: return "nil";
    }
}
