#pragma once
// The camera's billboard basis for camera-facing quads: three built-in shader vectors and the keyword
// "BILLBOARD_FACE_CAMERA_POS", set at camera set-up and saved around shadow-map rendering (which
// renders billboards facing the light). Also the start-up registration of the billboard names, the
// keyword and the billboard vertex format.
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

class Matrix4x4f;
class MeshVertexFormat;
struct BuiltinShaderParamValues;
struct ShaderKeywordSet;

enum
{
    kBillboardNormalVector = 107,        // "velto_BillboardNormal": (N, 0)
    kBillboardTangentVector = 108,       // "velto_BillboardTangent": (T, 0)
    kBillboardCameraParamsVector = 109,  // "velto_BillboardCameraParams": (camera position, angle)
};

// The basis of a world-to-camera matrix with the world up (0, 1, 0): the tangent T is the camera's
// forward axis crossed with up (the camera's right axis when they are parallel), the normal up x T,
// and the angle atan2(-T.x, T.z) in [0, 2 pi).
struct BillboardBasis
{
    Vector3f tangent;
    Vector3f normal;
    float angle;
};
BillboardBasis CalculateBillboardBasis(const Matrix4x4f& view);

// Sets or clears the keyword by the flag, writes the three vectors (marking the block dirty) and
// answers the angle.
float SetBillboardParameters(ShaderKeywordSet& keywords, BuiltinShaderParamValues& builtins, bool faceCameraPosition,
                             const Matrix4x4f& view, const Vector3f& cameraPosition);

// Keeps the billboard values of a pass while shadow rendering replaces them.
class BillboardStateSaver
{
public:
    void Save(ShaderKeywordSet& keywords, BuiltinShaderParamValues& builtins);
    float Set(bool faceCameraPosition, const Matrix4x4f& view, const Vector3f& position);
    // Puts the saved values back when Set ran; nothing otherwise.
    void Restore();

private:
    ShaderKeywordSet* m_Keywords = nullptr;
    BuiltinShaderParamValues* m_Builtins = nullptr;
    Vector4f m_Saved[3];
    bool m_SavedKeyword = false;
    bool m_Armed = false;
};

// Start-up and clean-up of the billboard module (run with the runtime initialisation passes).
void InitializeBillboards();
void CleanupBillboards();
// What start-up remembered: the keyword's index (-1 before), the property-name ids of the six names in
// registration order (tangent, normal, camera params, info, size, image texture coordinates), the
// billboard vertex format and its stride.
int GetBillboardKeywordIndex();
const int* GetBillboardPropertyNameIDs();
MeshVertexFormat* GetBillboardVertexFormat();
int GetBillboardVertexStride();
