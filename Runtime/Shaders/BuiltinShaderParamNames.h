#pragma once
// The names of the values the graphics device provides to shaders itself: instance matrices,
// vectors, matrices and textures, each kind with a fixed index per name. The device keeps the values
// in flat arrays by these indices; the shader property name registry maps a built-in name to its
// slot instead of a free property id. Also: the shader level a set of requirement flags needs, and
// the array-name test of program parameters.
#include <cstdint>

enum
{
    kBuiltinInstanceMatrixCount = 6,
    kBuiltinVectorCount = 120,
    kBuiltinMatrixCount = 21,
    kBuiltinTextureCount = 23,
    kShaderLevelCount = 8,
};

// Indices the device base writes itself.
enum BuiltinVectorParam
{
    kShaderVecLightPosition0 = 8,
    kShaderVecLightPosition7 = 15,
    kShaderVecProjectionParams = 38,
    kShaderVecTime = 74,
};

enum BuiltinMatrixParam
{
    kShaderMatProj = 0,       // "glstate_matrix_projection": the device projection
    kShaderMatView = 1,       // "velto_MatrixV"
    kShaderMatInvView = 2,    // "velto_MatrixInvV"
    kShaderMatViewProj = 3,   // "velto_MatrixVP"
    kShaderMatWorldToShadow = 6,
};

// Builds the sorted name tables once (nothing when they exist); Cleanup frees them. The look-ups
// find nothing while the tables are not built.
void InitBuiltinShaderParamNames();
void CleanupBuiltinShaderParamNames();

// Bisection over the kind's names in strcmp order; on a hit the index is written when outIndex is
// not null.
bool FindBuiltinInstanceMatrixParam(const char* name, int* outIndex);
bool FindBuiltinVectorParam(const char* name, int* outIndex);
bool FindBuiltinMatrixParam(const char* name, int* outIndex);
bool FindBuiltinTextureParam(const char* name, int* outIndex);

// The element count an array name set at that index (1 otherwise, 0 outside the table).
int GetBuiltinVectorParamArraySize(int index);
int GetBuiltinMatrixParamArraySize(int index);

// The name at the index; "<noninit>" outside the table (negative indices included).
const char* GetBuiltinVectorParamName(int index);
const char* GetBuiltinMatrixParamName(int index);
const char* GetBuiltinTextureParamName(int index);

// The shader level index (0 to 7) that the requirement flags need; GetShaderLevelFromIndex maps it
// to tenths of a shader model (20, 25, 30, 35, 40, 45, 46, 50).
int GetShaderLevelFromRequirements(uint32_t requirements);
int GetShaderLevelFromIndex(int levelIndex);

// A parameter name is an array when it ends with "[0]" (written to outEndsWithZero when given) or
// when its array size is above 1.
bool IsArrayParameterName(const char* name, int length, int arraySize, bool* outEndsWithZero);
