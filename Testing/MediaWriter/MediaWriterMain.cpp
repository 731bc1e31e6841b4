// Writes the media clips into the folder named on the command line.
#include <cstdio>
#include <string>

#include "Testing/MediaWriter/MediaWriter.h"

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    std::string error;
    if (!WriteMediaClips(argv[1], &error))
    {
        std::fprintf(stderr, "VeltoMediaWriterTool: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
