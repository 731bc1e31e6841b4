#pragma once
// Where a GI data file lies and how it is opened: the relative path from the hash of its system (or
// probe set) and its kind tag, the absolute path under the scene's GI data folder, and the open with
// the message that names a missing file.
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/Hash128.h"

class FileAccessor;

enum GIDataFileFlags
{
    kGIDataFileQuiet = 1, // a missing file is not reported
};

// "3f/3f07….iws.neo": the hash text's first two characters, "/", the 32 characters, "." and the tag
// (nothing after the characters when the tag is empty).
core::string BuildGIDataFileName(const Hash128& hash, const core::string& tag);
// The folder joined with the relative path; converted to an absolute path unless the file system
// already takes the folder as absolute.
core::string MakeGIDataFilePath(const core::string& folder, const core::string& relativePath);
// Opens the file for reading at position 0. Unless quiet, a missing file is reported with its
// relative and absolute paths.
[[nodiscard]] bool OpenGIDataFile(FileAccessor& accessor, const core::string& folder, const core::string& relativePath, int flags);

// The solver name of a solver index: 0 "ref", 1 "sse", 5 and -1 "neo", anything else "nil".
const char* GetGISolverName(int solverIndex);
