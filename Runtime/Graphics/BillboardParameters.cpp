/*
 * Computes an upright basis facing along the view and publishes it, with the camera position and
 * an angle, in the built-in shader vectors, together with a shader keyword. InitializeBillboards
 * prepares the keyword, property names and vertex format. Callers that need the earlier values
 * back use BillboardStateSaver in the order Save, Set, Restore.
 */
#include "Runtime/Graphics/BillboardParameters.h"

#include <cmath>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/MeshVertexFormat.h"
#include "Runtime/Graphics/VertexData.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

namespace
{
    const char* const kBillboardPropertyNames[6] = {"velto_BillboardTangent", "velto_BillboardNormal", "velto_BillboardCameraParams",
                                                    "velto_BillboardInfo", "velto_BillboardSize", "velto_BillboardImageTexCoords"};
    const int kBillboardVectors[3] = {kBillboardNormalVector, kBillboardTangentVector, kBillboardCameraParamsVector};

    int s_KeywordIndex = -1;
    int s_PropertyNameIDs[6] = {-1, -1, -1, -1, -1, -1};
    MeshVertexFormat* s_VertexFormat = nullptr;
    int s_VertexStride = 0;
    uint8_t* s_ModuleObject = nullptr;

    void SetKeyword(ShaderKeywordSet& keywords, bool on)
    {
        // The index is negative before initialization and after cleanup; keyword changes are then
        // skipped.
        if (s_KeywordIndex < 0)
            return;
        if (on)
            keywords.Enable(s_KeywordIndex);
        else
            keywords.Disable(s_KeywordIndex);
    }

    void InitializeCallback(void*) { InitializeBillboards(); }
    void CleanupCallback(void*) { CleanupBillboards(); }
    // After the keyword registry and the property-name registry.
    RegisterRuntimeInitializeAndCleanup s_BillboardRegistration(&InitializeCallback, &CleanupCallback, kRuntimeInitOrderDefault + 1);
}

BillboardBasis CalculateBillboardBasis(const Matrix4x4f& view)
{
    // The transpose's columns are the camera's axes in world space: its first column is row 0 of the
    // view, its third column row 2.
    const Vector3f up(0.0f, 1.0f, 0.0f);
    const Vector3f forward(view.Get(2, 0), view.Get(2, 1), view.Get(2, 2));
    const Vector3f right(view.Get(0, 0), view.Get(0, 1), view.Get(0, 2));
    BillboardBasis basis;
    // For an identity view, forward is (0, 0, 1), which gives tangent (-1, 0, 0), normal (0, 0, 1)
    // and angle atan2(1, 0), about 1.5708.
    basis.tangent = Cross(forward, up);
    // Looking almost straight up or down makes the cross product nearly zero, too short to
    // normalize, so the camera's right axis stands in.
    if (SqrMagnitude(basis.tangent) <= 0.000001f)
        basis.tangent = right;
    else
        basis.tangent = Normalize(basis.tangent);
    basis.normal = Normalize(Cross(up, basis.tangent));
    basis.angle = std::atan2(-basis.tangent.x, basis.tangent.z);
    // Brings the range of atan2, -pi to pi, to 0 up to 2 pi: -1.5708 becomes about 4.7124.
    if (basis.angle < 0.0f)
        basis.angle += 6.2831855f;
    // atan2 of a tiny negative angle rounds up to 2 pi once shifted: keep the angle below it.
    if (basis.angle >= 6.2831855f)
        basis.angle = 0.0f;
    return basis;
}

float SetBillboardParameters(ShaderKeywordSet& keywords, BuiltinShaderParamValues& builtins, bool faceCameraPosition,
                             const Matrix4x4f& view, const Vector3f& cameraPosition)
{
    SetKeyword(keywords, faceCameraPosition);
    const BillboardBasis basis = CalculateBillboardBasis(view);
    builtins.vectors[kBillboardNormalVector] = Vector4f(basis.normal.x, basis.normal.y, basis.normal.z, 0.0f);
    builtins.dirty = true;
    builtins.vectors[kBillboardTangentVector] = Vector4f(basis.tangent.x, basis.tangent.y, basis.tangent.z, 0.0f);
    builtins.dirty = true;
    // The angle travels in w beside the camera position; the other two vectors leave w at zero.
    builtins.vectors[kBillboardCameraParamsVector] = Vector4f(cameraPosition.x, cameraPosition.y, cameraPosition.z, basis.angle);
    builtins.dirty = true;
    return basis.angle;
}

// Changes nothing in the keywords or vectors, but keeps pointers to both, so they must outlive the
// matching Restore.
void BillboardStateSaver::Save(ShaderKeywordSet& keywords, BuiltinShaderParamValues& builtins)
{
    m_Keywords = &keywords;
    m_Builtins = &builtins;
    for (int i = 0; i < 3; ++i)
        m_Saved[i] = builtins.vectors[kBillboardVectors[i]];
    // Without a valid keyword index the saved state is off, and restoring it has no effect.
    m_SavedKeyword = s_KeywordIndex >= 0 && keywords.IsEnabled(s_KeywordIndex);
    m_Armed = false;
}

// Needs an earlier Save for its pointers. Calling it repeatedly is fine, as the saved values are
// not touched.
float BillboardStateSaver::Set(bool faceCameraPosition, const Matrix4x4f& view, const Vector3f& position)
{
    const float angle = SetBillboardParameters(*m_Keywords, *m_Builtins, faceCameraPosition, view, position);
    m_Armed = true;
    return angle;
}

void BillboardStateSaver::Restore()
{
    // Without a Set since the last Save or Restore there is nothing to undo, so a second Restore
    // does nothing.
    if (!m_Armed)
        return;
    SetKeyword(*m_Keywords, m_SavedKeyword);
    for (int i = 0; i < 3; ++i)
    {
        m_Builtins->vectors[kBillboardVectors[i]] = m_Saved[i];
        m_Builtins->dirty = true;
    }
    m_Armed = false;
}

void InitializeBillboards()
{
    for (int i = 0; i < 6; ++i)
    {
        FastPropertyName name;
        name.Init(kBillboardPropertyNames[i]);
        s_PropertyNameIDs[i] = name.index;
    }
    // Allocated only when absent, so that initializing twice does not lose the first block.
    if (s_ModuleObject == nullptr)
        s_ModuleObject = static_cast<uint8_t*>(VELTO_MALLOC(kMemTerrain, 1));

    // Position (float x 3), texture coordinates 0 (float x 2) and 1 (widened to float x 4).
    VertexChannelsInfo layout = {};
    const int channels[3] = {kShaderChannelVertex, kShaderChannelTexCoord0, kShaderChannelTexCoord1};
    const uint32_t dimensions[3] = {kDefaultChannelFormats.GetDimension(kShaderChannelVertex),
                                    kDefaultChannelFormats.GetDimension(kShaderChannelTexCoord0), 4};
    // Offsets accumulate from the channel sizes: 12, 8 and 16 bytes put the channels at 0, 12 and
    // 20 and make the stride 36.
    uint32_t offset = 0;
    for (int i = 0; i < 3; ++i)
    {
        ChannelInfo& channel = layout.channels[channels[i]];
        channel.stream = 0;
        channel.offset = uint8_t(offset);
        channel.format = uint8_t(kDefaultChannelFormats.GetFormat(channels[i]));
        channel.dimension = uint8_t(dimensions[i]);
        offset += channel.GetSize();
    }
    s_VertexStride = int(offset);
    s_VertexFormat = GetMeshVertexFormatManager().GetMeshVertexFormat(layout);
    s_KeywordIndex = ShaderKeywordMap::Create("BILLBOARD_FACE_CAMERA_POS");
}

void CleanupBillboards()
{
    if (s_ModuleObject != nullptr)
    {
        VELTO_FREE(kMemTerrain, s_ModuleObject);
        s_ModuleObject = nullptr;
    }
    // The format is only forgotten here, not destroyed; it came from the format manager. The
    // property IDs keep their values until the next initialization sets them again.
    s_VertexFormat = nullptr;
    s_VertexStride = 0;
    s_KeywordIndex = -1;
}

int GetBillboardKeywordIndex() { return s_KeywordIndex; }
const int* GetBillboardPropertyNameIDs() { return s_PropertyNameIDs; }
MeshVertexFormat* GetBillboardVertexFormat() { return s_VertexFormat; }
int GetBillboardVertexStride() { return s_VertexStride; }
