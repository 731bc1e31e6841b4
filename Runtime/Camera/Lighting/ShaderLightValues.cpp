/*
 * Chooses the lights that affect one object and turns them into the vectors, matrices, keywords
 * and texture that shaders read. SelectLightsForObject runs first and fills an ObjectLightRecord;
 * SetForwardBaseLights then reads that record and hands its main light to SetPassLight. The record
 * stores indices, so both steps need the same, unchanged active light list.
 * SetVertexLightConstants is a separate route that takes ready-made light vectors instead of a
 * record. Written values stay in the built-in parameters and keyword set until overwritten, which
 * is why unused light slots are cleared explicitly. The scissor and lighting-mode helpers at the
 * end keep no state of their own.
 */
#include "Runtime/Camera/Lighting/ShaderLightValues.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Camera/Camera.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/BuiltinShaderParamNames.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
    const float kPi = 3.14159265f;

    // Alpha is scaled together with the colour channels.
    Vector4f ScaledColor(const ColorRGBAf& c, float s) { return Vector4f(c.r * s, c.g * s, c.b * s, c.a * s); }

    // With no sheet or a zero texture id nothing is written, so the sheet keeps whatever light
    // texture it had before.
    void SetLightTexture(ShaderPropertySheet* sheet, int32_t textureID, float width, float height, float texelX, float texelY)
    {
        if (sheet == nullptr || textureID == 0)
            return;
        static const int32_t name = ShaderPropertyNameToID("_LightTexture0");
        sheet->SetTextureById(ShaderTexturePropertyNames(name), textureID, int32_t(width), int32_t(height), texelX, texelY);
    }

    // The vector at the index of an array name ("velto_LightColor" 0..7).
    void SetBuiltinArrayVector(BuiltinShaderParamValues& builtins, const char* name, int element, const Vector4f& value)
    {
        // The lookup yields the slot of element 0, and the addition relies on the array's elements
        // sitting in consecutive slots. No bounds check is made here, so callers must keep the
        // element inside the array.
        int index = 0;
        if (FindBuiltinVectorParam(name, &index))
            builtins.SetVector(index + element, value);
    }
}

void SetBuiltinVector(BuiltinShaderParamValues& builtins, const char* name, const Vector4f& value)
{
    int index = 0;
    if (FindBuiltinVectorParam(name, &index))
        builtins.SetVector(index, value);
}

void SetBuiltinMatrix(BuiltinShaderParamValues& builtins, const char* name, const Matrix4x4f& value)
{
    int index = 0;
    if (FindBuiltinMatrixParam(name, &index))
        builtins.SetMatrix(index, value);
}

// The bonus is large enough to put one render mode's lights ahead of or behind the others whatever
// their attenuation, which stays at or below 1. An unknown mode gets 0. SelectLightsForObject
// relies on the size of 1000 when it looks for gaps between neighbouring weights.
float LightRenderModeBonus(int renderMode)
{
    static const float kBonus[3] = {0.0f, 1000.0f, -1000.0f};
    return renderMode >= 0 && renderMode < 3 ? kBonus[renderMode] : 0.0f;
}

// Computes 1 / (1 + 25 d² / r²) per light: 1 at the light, about 0.14 at half the range and 1/26
// (about 0.04) at the full range, so it does not reach zero there. Squared ranges must be
// non-zero, since they are divided by. SetForwardBaseLights and AddLightToSphericalHarmonics use
// the same factor of 25; change them together.
void LightAttenuation4(const float squaredDistances[4], const float squaredRanges[4], float out[4])
{
    for (int i = 0; i < 4; ++i)
        out[i] = 1.0f / ((25.0f / squaredRanges[i]) * squaredDistances[i] + 1.0f);
}

// The products apply right to left: world to light space first, then scale, then offset or
// projection. On false the output is untouched, so the caller must not use it.
bool CalculateWorldToLightMatrix(const SharedLightData& data, Matrix4x4f& out)
{
    const Matrix4x4f& w = data.m_WorldToLocal;
    Matrix4x4f scale;
    switch (data.m_Type)
    {
        case kLightPoint:
        {
            // Dividing by the range makes the distance from the light 1 at the range's edge: with
            // range 10, a point 5 units away ends up at length 0.5.
            const float inv = 1.0f / data.m_Range;
            scale.SetScale(Vector3f(inv, inv, inv));
            out = scale * w;
            return true;
        }
        case kLightDirectional:
        {
            if (!data.m_HasCookie)
                return false;
            const float inv = 1.0f / data.m_CookieSize;
            Matrix4x4f translate;
            // The offset comes after the scale, so the light's axis lands in the middle of the
            // cookie at (0.5, 0.5). With cookie size 10, a point 5 units to the side gets 0.5 +
            // 0.5 = 1, the cookie's edge. Depth is scaled to 0 because a directional cookie does
            // not depend on it.
            translate.SetTranslate(Vector3f(0.5f, 0.5f, 0.0f));
            scale.SetScale(Vector3f(inv, inv, 0.0f));
            out = translate * scale * w;
            return true;
        }
        case kLightSpot:
        {
            const float inv = 1.0f / data.m_Range;
            scale.SetScale(Vector3f(inv, inv, inv));
            Matrix4x4f projection;
            projection.SetIdentity();
            // Makes w equal to 2z / cotangent, so the later divide gives x / w = x * cotangent /
            // (2z). With cotangent 1, a point at x = z lands on 0.5, whatever its distance. The
            // range scale cancels out in x / w but remains in z.
            projection.Get(3, 2) = 2.0f / data.m_SpotCotangent;
            projection.Get(3, 3) = 0.0f;
            out = projection * scale * w;
            return true;
        }
        default:
            return false;
    }
}

// Expects to be called per light, as each call replaces the previous light's position, colour and
// type keyword. The matrix and the texture are replaced only when this light supplies one.
void SetPassLight(const SharedLightData& data, BuiltinShaderParamValues& builtins, ShaderKeywordSet& keywords, ShaderPropertySheet* sheet, float fade,
                  int32_t pointAttenuationTexture, int32_t spotAttenuationTexture)
{
    const LightVectors& v = data.m_LightVectors;
    if (data.m_Type == kLightDirectional)
    {
        const Vector3f forward = data.m_LocalToWorld.GetAxisZ();
        // w tells the two cases apart: 0 marks a direction pointing towards the light, 1 marks a
        // position.
        SetBuiltinVector(builtins, "_WorldSpaceLightPos0", Vector4f(-forward.x, -forward.y, -forward.z, 0.0f));
    }
    else
    {
        const Vector3f position = data.m_LocalToWorld.GetPosition();
        SetBuiltinVector(builtins, "_WorldSpaceLightPos0", Vector4f(position.x, position.y, position.z, 1.0f));
    }
    Matrix4x4f worldToLight;
    if (CalculateWorldToLightMatrix(data, worldToLight))
        SetBuiltinMatrix(builtins, "velto_WorldToLight", worldToLight);
    uint64_t flags = 0;
    switch (data.m_Type)
    {
        case kLightSpot: flags = 1; break;
        case kLightDirectional: flags = data.m_HasCookie ? 4 : 2; break;
        case kLightPoint: flags = data.m_HasCookie ? 16 : 8; break;
        default: break;
    }
    // The low five bits are one exclusive group (spot, directional, directional with cookie,
    // point, point with cookie). They must be cleared before setting the new one, or the previous
    // light's type would stay enabled beside it; the other bits belong to other keywords and are
    // kept.
    keywords.words[0] = (keywords.words[0] & ~uint64_t(0x1F)) | flags;
    SetBuiltinVector(builtins, "_LightColor0", ScaledColor(v.Color(), fade));
    const LightCookieRecord& cookie = data.m_CookieRecord;
    // The cookie takes precedence over the attenuation texture. A directional light without a
    // cookie matches none of the branches and needs no texture.
    if (data.m_HasCookie && cookie.textureID != 0)
        SetLightTexture(sheet, cookie.textureID, cookie.width, cookie.height, cookie.texelSizeX, cookie.texelSizeY);
    else if (data.m_Type == kLightPoint)
        SetLightTexture(sheet, pointAttenuationTexture, 0.0f, 0.0f, 0.0f, 0.0f);
    else if (data.m_Type == kLightSpot)
        SetLightTexture(sheet, spotAttenuationTexture, 0.0f, 0.0f, 0.0f, 0.0f);
}

void SetVertexLightConstants(int count, const LightVectors* lights, const Matrix4x4f& view, BuiltinShaderParamValues& builtins, ShaderKeywordSet& keywords)
{
    count = std::clamp(count, 0, int(kMaxVertexLights));
    bool anySpot = false, anyLocal = false;
    // Runs over all eight slots, not just the used ones, so that lights left from an earlier call
    // become black.
    for (int i = 0; i < kMaxVertexLights; ++i)
    {
        if (i >= count)
        {
            SetBuiltinArrayVector(builtins, "velto_LightColor", i, Vector4f(0, 0, 0, 0));
            SetBuiltinArrayVector(builtins, "velto_LightPosition", i, Vector4f(0, 0, 1, 0));
            continue;
        }
        const LightVectors& v = lights[i];
        // The type travels as a float in element 15 of the light vectors. It decides how elements
        // 0 to 2 are read: a direction for directional lights, a position for the others.
        const int type = int(v.v[15]);
        const float range = v.Range();
        const float quadratic = v.QuadraticAttenuation();
        SetBuiltinArrayVector(builtins, "velto_LightColor", i, Vector4f(v.v[8], v.v[9], v.v[10], v.v[11]));
        if (type == kLightDirectional)
        {
            // Negated to point towards the light, and transformed as a vector so that the view's
            // translation does not affect it.
            const Vector3f d = view.MultiplyVector3(Vector3f(-v.v[0], -v.v[1], -v.v[2]));
            SetBuiltinArrayVector(builtins, "velto_LightPosition", i, Vector4f(d.x, d.y, d.z, 0.0f));
        }
        else
        {
            const Vector3f p = view.MultiplyPoint3(Vector3f(v.v[0], v.v[1], v.v[2]));
            SetBuiltinArrayVector(builtins, "velto_LightPosition", i, Vector4f(p.x, p.y, p.z, 1.0f));
            anyLocal = true;
        }
        if (type == kLightSpot)
        {
            anySpot = true;
            const Vector3f d = view.MultiplyVector3(Vector3f(-v.v[4], -v.v[5], -v.v[6]));
            SetBuiltinArrayVector(builtins, "velto_SpotDirection", i, Vector4f(d.x, d.y, d.z, 0.0f));
            const float angle = v.SpotAngle() * kPi / 180.0f;
            const float cosHalf = std::cos(angle * 0.5f);
            const float cosQuarter = std::cos(angle * 0.25f);
            // The reciprocal lets a shader map the cosine to 0 at the cone's edge and 1 at half
            // that angle without dividing. For a 60 degree spot, cos 30° = 0.866 and cos 15° =
            // 0.966, so the spread is about 10. At angle 0 both cosines are 1, and the fallback of
            // 1 avoids dividing by zero.
            const float spread = cosQuarter != cosHalf ? 1.0f / (cosQuarter - cosHalf) : 1.0f;
            SetBuiltinArrayVector(builtins, "velto_LightAtten", i, Vector4f(cosHalf, spread, quadratic, range * range));
        }
        else
        {
            SetBuiltinArrayVector(builtins, "velto_SpotDirection", i, Vector4f(0, 0, 1, 0));
            // No cosine is below -1, so this pair places every direction inside the cone and lets
            // non-spot lights share the spot formula.
            SetBuiltinArrayVector(builtins, "velto_LightAtten", i, Vector4f(-1.0f, 1.0f, quadratic, range * range));
        }
    }
    SetBuiltinVector(builtins, "velto_VertexLightParams", Vector4f(float(count), 0.0f, 1.0f, 0.0f));
    // One keyword serves the whole set: a single spot selects the spot variant, otherwise any
    // point or other positional light selects bit 3, and directional lights alone need none. These
    // are the same five bits SetPassLight writes.
    const uint64_t flags = anySpot ? 1 : anyLocal ? 8 : 0;
    keywords.words[0] = (keywords.words[0] & ~uint64_t(0x1F)) | flags;
}

// The record's indices are used unchecked, so it must come from SelectLightsForObject with this
// same light list. Entries 0 to 3 of the colour array are shared with SetVertexLightConstants;
// entries 4 to 7 are not touched here.
void SetForwardBaseLights(const ObjectLightRecord& record, const ActiveLightList& lights, BuiltinShaderParamValues& builtins, ShaderKeywordSet& keywords,
                          ShaderPropertySheet* sheet, int32_t pointAttenuationTexture, int32_t spotAttenuationTexture)
{
    const int n = std::min(record.vertexLightCount, int(kMaxForwardVertexLights));
    if (n > 0)
    {
        keywords.Enable(kForwardBaseVertexLightKeyword);
        // Positions are stored transposed, one vector per axis, so that a shader can handle four
        // lights at once. Unused lanes keep position 0 and attenuation 1 and get a black colour
        // below, so they add no light.
        float x[4] = {0, 0, 0, 0}, y[4] = {0, 0, 0, 0}, z[4] = {0, 0, 0, 0}, atten[4] = {1, 1, 1, 1};
        for (int i = 0; i < kMaxForwardVertexLights; ++i)
        {
            if (i >= n)
            {
                SetBuiltinArrayVector(builtins, "velto_LightColor", i, Vector4f(0, 0, 0, 0));
                continue;
            }
            // Vertex lights follow the pixel lights in the record, and the same slot indexes the
            // fades.
            const size_t slot = size_t(record.pixelLightCount + i);
            const CulledLight& light = lights.lights[size_t(record.lights[slot])];
            const SharedLightData& data = *light.lightData;
            const Vector3f position = data.m_LocalToWorld.GetPosition();
            x[i] = position.x;
            y[i] = position.y;
            z[i] = position.z;
            const float r = data.GetEffectiveRange();
            // The factor for 1 / (1 + factor * d²), as in LightAttenuation4; range 10 gives 0.25.
            atten[i] = 25.0f / (r * r);
            const float factor = record.fades[slot];
            // The first vertex light may be the last pixel light fading out; the last one fades too.
            float b = 1.0f;
            // A first-slot fade complements the pixel light's: at a last pixel fade of 0.7 the
            // vertex copy gets 0.3. This test comes first, so with a single vertex light it wins
            // over the last-light fade.
            if (i == 0 && record.lastPixelLightFade != 1.0f)
                b = 1.0f - record.lastPixelLightFade;
            else if (i == n - 1)
                b = record.lastVertexLightFade;
            SetBuiltinArrayVector(builtins, "velto_LightColor", i, ScaledColor(data.m_LightVectors.Color(), factor * b));
        }
        SetBuiltinVector(builtins, "velto_4LightPosX0", Vector4f(x[0], x[1], x[2], x[3]));
        SetBuiltinVector(builtins, "velto_4LightPosY0", Vector4f(y[0], y[1], y[2], y[3]));
        SetBuiltinVector(builtins, "velto_4LightPosZ0", Vector4f(z[0], z[1], z[2], z[3]));
        SetBuiltinVector(builtins, "velto_4LightAtten0", Vector4f(atten[0], atten[1], atten[2], atten[3]));
    }
    else
        keywords.Disable(kForwardBaseVertexLightKeyword);
    if (record.mainLight >= 0)
    {
        const SharedLightData& main = *lights.lights[size_t(record.mainLight)].lightData;
        SetPassLight(main, builtins, keywords, sheet, record.mainLightFade, pointAttenuationTexture, spotAttenuationTexture);
    }
    else
    {
        // Without a main light the position and colour are zeroed, otherwise those of an earlier
        // object would still be in place.
        SetBuiltinVector(builtins, "_WorldSpaceLightPos0", Vector4f(0, 0, 0, 0));
        SetBuiltinVector(builtins, "_LightColor0", Vector4f(0, 0, 0, 0));
    }
}

// Approximates the light as a directional one seen from the object's centre, adding to what the
// harmonics already hold. Only non-directional lights are attenuated by distance and object size.
void AddLightToSphericalHarmonics(const Vector3f& objectCenter, const Vector3f& objectExtents, const CulledLight& light, SphericalHarmonicsL2& sh,
                                  float weight)
{
    const SharedLightData& data = *light.lightData;
    const ColorRGBAf c = data.m_LightVectors.Color();
    if (data.m_Type == kLightDirectional)
    {
        const Vector3f forward = data.m_LocalToWorld.GetAxisZ();
        sh.AddDirectionalLight(-forward, ColorRGBAf(c.r * weight, c.g * weight, c.b * weight, c.a * weight));
        return;
    }
    const Vector3f position = data.m_LocalToWorld.GetPosition();
    Vector3f toLight = position - objectCenter;
    const float d2 = toLight.x * toLight.x + toLight.y * toLight.y + toLight.z * toLight.z;
    // A light exactly at the object's centre has no direction; a zero vector is passed instead of
    // dividing by zero.
    toLight = d2 > 1e-30f ? toLight / std::sqrt(d2) : Vector3f(0, 0, 0);
    const float s2 = objectExtents.x * objectExtents.x + objectExtents.y * objectExtents.y + objectExtents.z * objectExtents.z;
    const float r = data.GetEffectiveRange();
    const float r2 = r * r;
    // Using the larger of distance and object size keeps a small light inside a big object from
    // lighting all of it at full strength. With range 10, size 20 and distance 5, the result is 1
    // / (1 + 25 * 400 / 100) = 1/101, and the step below multiplies it by 100 / 400 because the
    // object outgrows the range.
    float attenuation = 1.0f / (1.0f + 25.0f * std::max(d2, s2) / r2);
    if (s2 > r2)
        attenuation *= r2 / s2;
    const float k = weight * attenuation;
    sh.AddDirectionalLight(toLight, ColorRGBAf(c.r * k, c.g * k, c.b * k, c.a * k));
}

namespace
{
    // The occlusion of the light's shadow-mask channel (1 without a channel) plus the bias, in 0..1.
    float OcclusionFade(const Vector4f& occlusion, const CulledLight& light, float bias)
    {
        const int channel = light.occlusionMaskChannel;
        // Channels 0 to 3 pick x, y, z or w by indexing from x, which needs the four floats to be
        // contiguous.
        const float value = channel >= 0 && channel < 4 ? (&occlusion.x)[channel] : 1.0f;
        return std::clamp(value + bias, 0.0f, 1.0f);
    }
}

// Hands out the candidates in order: main light, then pixel lights up to the budget, then up to
// four vertex lights, and the rest into the harmonics. Their order therefore decides the quality
// each light gets, and the fades assume weights that fall along the list. Layer masks are checked
// here for the list's main light only.
void SelectLightsForObject(ObjectLightRecord& out, const LightCandidate* candidates, int count, const ActiveLightList& lights, uint32_t rendererLayer,
                           const Vector3f& objectCenter, const Vector3f& objectExtents, bool onScreenOnly, uint32_t lightFlags, int pixelLightBudget,
                           const ObjectLightingInputs* inputs)
{
    const ObjectLightingInputs none;
    const ObjectLightingInputs& in = inputs != nullptr ? *inputs : none;
    const bool vertexLitOnly = (lightFlags & kLightFlagVertexLitOnly) != 0;
    std::vector<LightCandidate> filtered;
    if (!vertexLitOnly && onScreenOnly)
    {
        for (int i = 0; i < count; ++i)
            if (!lights.lights[size_t(candidates[i].lightIndex)].offScreen)
                filtered.push_back(candidates[i]);
        // From here on the pointer refers to the local vector, which must stay alive and unchanged
        // until the boundary fades have read the weights.
        candidates = filtered.data();
        count = int(filtered.size());
    }
    out = ObjectLightRecord();
    out.lightingMode = int((lightFlags >> kLightFlagLightingModeShift) & 7u);
    out.sh.SetZero();
    // Modes 0 and 1 (lighting-mode bits 3 and 4 clear) start from the renderer's own harmonics.
    if (out.lightingMode < 2 && in.rendererHarmonics != nullptr)
        out.sh = *in.rendererHarmonics;
    // Takes the first eight candidates as they come and returns early, so there is no main light,
    // and neither the harmonics constants nor the occlusion fades are computed.
    if (vertexLitOnly)
    {
        const int n = std::min(count, int(kMaxVertexLights));
        for (int i = 0; i < n; ++i)
            out.lights.push_back(candidates[i].lightIndex);
        out.vertexLightCount = n;
        out.fades.assign(size_t(n), 1.0f);
        return;
    }
    const uint32_t layerBit = 1u << (rendererLayer & 31u);
    if (lights.hasMainLight && !lights.lights.empty())
    {
        // The list's main light sits at index 0 and is taken without having to be a candidate. If
        // its mask excludes the layer or it has a cookie, the loop below may promote another
        // directional light.
        const CulledLight& main = lights.lights[0];
        if ((main.cullingMask & layerBit) != 0 && !main.hasCookie)
            out.mainLight = 0;
    }
    std::vector<int32_t> pixel, vertex;
    int budgetFilledAt = -1;
    if ((lightFlags & kLightFlagMainLightOnly) == 0)
    {
        for (int i = 0; i < count; ++i)
        {
            const int32_t index = candidates[i].lightIndex;
            // Skipped only when it was really taken as main light; otherwise it competes like the
            // others.
            if (lights.hasMainLight && index == 0 && out.mainLight == 0)
                continue;
            const CulledLight& light = lights.lights[size_t(index)];
            if (out.mainLight < 0 && light.type == kLightDirectional && light.renderMode != kLightRenderModeNotImportant && !light.hasCookie)
            {
                out.mainLight = index;
                continue;
            }
            const bool noPixel = (lightFlags & kLightFlagNoPixelLights) != 0;
            const bool important = light.renderMode == kLightRenderModeImportant;
            // Important lights ignore the budget but still count against it: with a budget of 2
            // and three important lights first, all three become pixel lights and no automatic
            // light fits.
            const bool fits = light.renderMode != kLightRenderModeNotImportant && int(pixel.size()) < pixelLightBudget;
            if (!noPixel && (important || fits))
            {
                pixel.push_back(index);
                // Recorded only when a non-important light takes the last place in the budget.
                // Where important lights fill it, the index stays -1 and no pixel light is faded.
                if (!important && int(pixel.size()) == pixelLightBudget)
                    budgetFilledAt = i;
                continue;
            }
            if ((lightFlags & kLightFlagNoVertexOrSHLights) != 0)
                continue;
            // Directional lights go to the harmonics because the vertex slots hold positions.
            // Other lights join them once four slots are taken.
            if (light.type == kLightDirectional || vertex.size() >= kMaxForwardVertexLights)
                AddLightToSphericalHarmonics(objectCenter, objectExtents, light, out.sh, 1.0f);
            else
                vertex.push_back(index);
        }
        // Shows how close a light is to losing its place to the next candidate, so that a swap
        // does not pop. With weights 0.9, 0.5 and 0.4 around it, the fade is 0.1 / 0.501, about
        // 0.2. It needs a neighbour on both sides, else it is 1. The 0.001 prevents a division by
        // zero for equal weights.
        auto boundaryFade = [&](int p) {
            if (p <= 0 || p >= count - 1)
                return 1.0f;
            const float before = candidates[p - 1].weight, at = candidates[p].weight, after = candidates[p + 1].weight;
            // A gap this wide comes from the render-mode bonus, not from distance, so the weights
            // say nothing about an approaching swap.
            if (before - after >= 1000.0f)
                return 1.0f;
            return std::clamp((at - after) / (before - after + 0.001f), 0.0f, 1.0f);
        };
        if (budgetFilledAt >= 0)
        {
            out.lastPixelLightFade = boundaryFade(budgetFilledAt);
            const CulledLight& last = lights.lights[size_t(pixel.back())];
            if (out.lastPixelLightFade != 1.0f)
            {
                if (last.type != kLightDirectional)
                {
                    // The fading pixel light is also added as a vertex light, in front because
                    // SetForwardBaseLights applies the complementary fade to the first slot. A
                    // directional one cannot use a vertex slot, so its remaining share goes into
                    // the harmonics.
                    vertex.insert(vertex.begin(), pixel.back());
                    if (vertex.size() > kMaxForwardVertexLights)
                        vertex.resize(kMaxForwardVertexLights);
                }
                else
                    AddLightToSphericalHarmonics(objectCenter, objectExtents, last, out.sh, 1.0f - out.lastPixelLightFade);
            }
        }
        if (!vertex.empty())
        {
            // Only a full set of vertex lights can push one out, so with fewer than four the last
            // one keeps full strength.
            const bool full = vertex.size() >= kMaxForwardVertexLights;
            const int p = int(pixel.size() + vertex.size()) - (full ? 2 : 1);
            out.lastVertexLightFade = full ? boundaryFade(p) : 1.0f;
        }
    }
    out.pixelLightCount = int(pixel.size());
    out.vertexLightCount = int(vertex.size());
    out.lights = pixel;
    out.lights.insert(out.lights.end(), vertex.begin(), vertex.end());
    out.fades.assign(out.lights.size(), 1.0f);
    // Probe light is added after the lights that fell through to the harmonics, and before the sum
    // is converted to shader constants.
    if (out.lightingMode >= 2 && out.lightingMode <= 4 && in.probeHarmonics != nullptr)
        out.sh.Add(*in.probeHarmonics);
    if (out.lightingMode == 5)
    {
        // The harmonics come from the renderer's sheet: zero but SHC.w = 1 where it holds none.
        static const char* const kNames[kSphericalHarmonicsShaderVectorCount] = {"velto_SHAr", "velto_SHAg", "velto_SHAb", "velto_SHBr",
                                                                                  "velto_SHBg", "velto_SHBb", "velto_SHC"};
        for (int i = 0; i < kSphericalHarmonicsShaderVectorCount; ++i)
        {
            out.shConstants[i] = Vector4f(0, 0, 0, i == kSHC ? 1.0f : 0.0f);
            const int index = in.sheet != nullptr ? in.sheet->FindPropertyIndex(ShaderPropertyNameToID(kNames[i]), kShaderPropertyVector) : -1;
            if (index >= 0)
                out.shConstants[i] = in.sheet->GetVector(index);
        }
    }
    else
        out.sh.GetShaderConstants(out.shConstants);

    // Fades of probe-occluded lights.
    const Vector4f* occlusion = nullptr;
    // Declared outside the branch because the occlusion pointer may refer to it until the end of
    // the function.
    Vector4f sheetOcclusion;
    // In mode 5 with a sheet, only the sheet counts: if it lacks the property, no occlusion is
    // applied, even when the inputs carry one. Mode 5 without a sheet falls through to the inputs'
    // occlusion.
    if (out.lightingMode == 5 && in.sheet != nullptr)
    {
        const int index = in.sheet->FindPropertyIndex(ShaderPropertyNameToID("velto_ProbesOcclusion"), kShaderPropertyVector);
        if (index >= 0)
        {
            sheetOcclusion = in.sheet->GetVector(index);
            occlusion = &sheetOcclusion;
        }
    }
    else if (out.lightingMode >= 2 && in.probeOcclusion != nullptr)
        occlusion = in.probeOcclusion;
    if (occlusion != nullptr)
    {
        if (out.mainLight >= 0)
            out.mainLightFade = OcclusionFade(*occlusion, lights.lights[size_t(out.mainLight)], in.fadeBias);
        // These fades are separate from the boundary fades; SetForwardBaseLights multiplies the
        // two for vertex lights.
        for (size_t i = 0; i < out.lights.size(); ++i)
            out.fades[i] = OcclusionFade(*occlusion, lights.lights[size_t(out.lights[i])], in.fadeBias);
    }
}

namespace
{
    // The light's rectangle is in fractions of the viewport. For an 800 pixel wide viewport
    // starting at x = 100, x 0.25 and width 0.5 give 200 and 400, and the offset moves the start
    // to 300.
    RectInt ScissorOf(const LightScreenRect& r, const RectInt& viewport, bool offsetByOrigin)
    {
        Rectf scaled(r.x * float(viewport.width), r.y * float(viewport.height), r.width * float(viewport.width), r.height * float(viewport.height));
        if (offsetByOrigin)
        {
            scaled.x += float(viewport.x);
            scaled.y += float(viewport.y);
        }
        return RoundRectfToRectInt(scaled);
    }
}

void SetLightScissorRect(GfxDevice& device, const CulledLight& light, const RectInt& viewport, bool offsetByOrigin, int eye, int singlePassStereo)
{
    // The eye index matters only for lights with a rectangle per eye; others use rectangle 0. This
    // path sets the ordinary scissor, even in single-pass stereo when the light has just one
    // rectangle.
    if (singlePassStereo == 0 || !light.twoEyes)
    {
        device.SetScissorRect(ScissorOf(light.screenRects[light.twoEyes ? eye : 0], viewport, offsetByOrigin));
        return;
    }
    RectInt a = ScissorOf(light.screenRects[0], viewport, offsetByOrigin);
    RectInt b = ScissorOf(light.screenRects[1], viewport, offsetByOrigin);
    const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    const int x1 = std::max(a.x + a.width, b.x + b.width), y1 = std::max(a.y + a.height, b.y + b.height);
    // The union runs from the smaller origin to the larger far edge: x ranges 100 to 300 and 150
    // to 400 give x 100 and width 300.
    RectInt united;
    united.x = x0;
    united.y = y0;
    united.width = x1 - x0;
    united.height = y1 - y0;
    RectInt second = united;
    if (singlePassStereo == 1)
        second.x += std::max(viewport.width, 1) / 2;
    device.SetStereoScissor(0, united);
    device.SetStereoScissor(1, second);
}

void ClearLightScissorRect(GfxDevice& device) { device.DisableScissor(); }

// The order of the tests is the priority: a static lightmap beats everything, then usage 4, then
// probes, then a realtime lightmap. The result is the mode SelectLightsForObject reads from the
// light flags, where 2 to 4 add probe harmonics and 5 reads them from the sheet.
int GetRendererLightingMode(uint8_t sceneFlags, uint32_t rendererFlags, bool hasStaticLightmap, bool hasRealtimeLightmap, uint8_t probeByte,
                            bool allowProbes)
{
    const uint32_t usage = (rendererFlags >> 15) & 7u;
    const bool probesUsed = ((usage == 1 || usage == 2) && (sceneFlags & 2) != 0) || (usage == 3 && (sceneFlags & 1) != 0);
    if (hasStaticLightmap)
        return 0;
    if (usage == 4)
        return 5;
    // The probe byte matters only beside a realtime lightmap. With usage 1 and scene flag bit 1
    // set, a byte of 2 gives mode 3 and a byte of 1 gives mode 0; without that lightmap both end
    // in mode 4.
    if (probesUsed && allowProbes && probeByte >= 2)
        return hasRealtimeLightmap ? 3 : 4;
    if (hasRealtimeLightmap)
        return 0;
    return probesUsed ? 4 : 1;
}
