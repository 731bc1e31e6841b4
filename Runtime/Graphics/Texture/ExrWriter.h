#pragma once
// Writes an OpenEXR scan-line file into memory from planes of samples: header, offset table and
// blocks, uncompressed or with the RLE, ZIPS, ZIP (deflate through zlib) or PIZ compressions.
#include <cstdint>
#include <string>
#include <vector>

enum ExrCompression : int32_t
{
    kExrCompressionNone = 0,
    kExrCompressionRLE = 1,
    kExrCompressionZIPS = 2,
    kExrCompressionZIP = 3,
    kExrCompressionPIZ = 4,
    kExrCompressionZFP = 128,
};

enum ExrSampleType : int32_t
{
    kExrSampleUInt = 0,
    kExrSampleHalf = 1,
    kExrSampleFloat = 2,
};

struct ExrImage
{
    std::vector<const void*> planes;  // one plane of width x height samples per channel, in its input type
    int32_t width = 0;
    int32_t height = 0;
};

struct ExrAttribute
{
    std::string name;
    std::string type;
    std::vector<uint8_t> value;
};

struct ExrHeader
{
    std::vector<std::string> channels;     // in file order
    std::vector<int32_t> inputTypes;       // per channel
    std::vector<int32_t> requestedTypes;   // per channel
    int32_t compression = kExrCompressionNone;
    std::vector<ExrAttribute> customAttributes;
};

// The file's bytes, or an empty result with the error text ("Invalid argument.", or the text of the
// ZFP compression, which this build does not write).
[[nodiscard]] std::vector<uint8_t> WriteEXRToMemory(const ExrImage* image, const ExrHeader& header, const char** error);

// Float to half as the writer rounds it.
uint16_t ExrFloatToHalf(float value);
