#pragma once
// The first damaged data file this process found: the readers of archives, cached files and
// serialized streams note each file they report as corrupted, and the player's start, which cannot
// run on data that does not read, ends when its reads found one. From any thread.
#include <string>

struct DamagedDataFile
{
    std::string path;     // empty: no damage was found
    std::string problem;  // what the reader found
};

// Keeps the first file noted; later ones are already reported in the log.
void NoteDamagedDataFile(const char* path, const char* problem);
DamagedDataFile GetDamagedDataFile();
// Whether one was noted: cheap enough for a check every frame.
bool DamagedDataFileNoted();
// Forgets the file noted, for a test that damages data on purpose and reads the note of each case.
void ClearDamagedDataFile();

// When a damaged file was noted, prints "The player data file '<path>' could not be read
// (<problem>), quitting player!" on standard output and, where it is a stream of its own, standard
// error, for a start that ends on it; says whether one was. The line is printed once a process.
bool PrintDamagedDataFileQuit();
