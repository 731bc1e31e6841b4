// Emission from the shape: the shape transform of one call, the dispatch by shape type and mode, and
// the finishing step that carries every group of four samples into the particles.
#include "Modules/ParticleSystem/ParticleModules/ShapeEmission.h"

#include <cmath>

#include "Modules/ParticleSystem/Core/ParticleStore.h"
#include "Modules/ParticleSystem/Core/PlaybackState.h"
#include "Modules/ParticleSystem/ParticleModules/ShapeModule.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/VertexData.h"
#include "Runtime/Math/Matrix4x4.h"

namespace ShapeEmission
{
    // Compared with squared lengths, so a vector of length 1e-15 or less counts as having no
    // direction. The normalisation and the align angles both test against it before they divide.
    constexpr float kTinySquared = 1e-30f;

    // Writes (kAdd: adds) the first n lanes of four values into array from index.
    template<bool kAdd>
    inline void StoreLanes(dynamic_array<float>& array, size_t index, size_t n, const float values[4])
    {
        // The caller cuts n to the room left in the array, as FinishSamples does with its lane
        // count.
        float* out = array.data() + index;
        if (n == 4)
        {
            // The common full group, with a fixed count the compiler writes as one vector.
            for (int k = 0; k < 4; ++k)
                out[k] = kAdd ? out[k] + values[k] : values[k];
            return;
        }
        for (size_t k = 0; k < n; ++k)
            out[k] = kAdd ? out[k] + values[k] : values[k];
    }

    // v = v / |v| per lane when |v|² is above the tiny limit, else (0, 0, 1).
    inline void NormaliseOrZ(float v[3][4])
    {
#if defined(__SSE2__)
        const __m128 x = _mm_loadu_ps(v[0]), y = _mm_loadu_ps(v[1]), z = _mm_loadu_ps(v[2]);
        const __m128 len2 = _mm_add_ps(_mm_add_ps(_mm_mul_ps(x, x), _mm_mul_ps(y, y)), _mm_mul_ps(z, z));
        // The comparison is false for NaN as well, so such a lane ends as (0, 0, 1), just like a
        // zero vector.
        const __m128 usable = _mm_cmpgt_ps(len2, _mm_set1_ps(kTinySquared));
        const __m128 one = _mm_set1_ps(1.0f);
        // Lanes that are not usable take the root of 1 instead of their own length, so none
        // divides by zero; the masks below then discard their products.
        const __m128 inverse = _mm_div_ps(one, _mm_sqrt_ps(_mm_or_ps(_mm_and_ps(usable, len2), _mm_andnot_ps(usable, one))));
        _mm_storeu_ps(v[0], _mm_and_ps(usable, _mm_mul_ps(x, inverse)));
        _mm_storeu_ps(v[1], _mm_and_ps(usable, _mm_mul_ps(y, inverse)));
        _mm_storeu_ps(v[2], _mm_or_ps(_mm_and_ps(usable, _mm_mul_ps(z, inverse)), _mm_andnot_ps(usable, one)));
#else
        // The same result lane by lane: len holds a harmless 1 where len2 is too small, and len2
        // itself is kept to choose the fallback after the root.
        float len2[4], len[4];
        for (int k = 0; k < 4; ++k)
        {
            len2[k] = v[0][k] * v[0][k] + v[1][k] * v[1][k] + v[2][k] * v[2][k];
            len[k] = len2[k] > kTinySquared ? len2[k] : 1.0f;
        }
        ShapeSqrt4(len, len);
        for (int k = 0; k < 4; ++k)
        {
            const bool usable = len2[k] > kTinySquared;
            const float inverse = 1.0f / len[k];
            v[0][k] = usable ? v[0][k] * inverse : 0.0f;
            v[1][k] = usable ? v[1][k] * inverse : 0.0f;
            v[2][k] = usable ? v[2][k] * inverse : 1.0f;
        }
#endif
    }

    // out = columns · v per lane (columns[j] is column j).
    inline void Apply3x3(const float columns[3][3], const float v[3][4], float out[3][4])
    {
        // v and out must be different arrays: row 0 of out is stored before rows 1 and 2 have read
        // v[0].
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 4; ++k)
                out[r][k] = columns[0][r] * v[0][k] + columns[1][r] * v[1][k] + columns[2][r] * v[2][k];
    }

    // The turn of a particle towards its shape-space direction d: the angles added to rotation x
    // and y.
    void AlignAngles(float dx, float dy, float dz, float& addX, float& addY)
    {
        // s and c are the sine and cosine of the heading in the xz plane, so dz * c - dx * s below
        // comes back to the length l and addX is the pitch atan2(-dy, l).
        const float l2 = dx * dx + dz * dz;
        float s, c;
        if (l2 > kTinySquared)
        {
            const float l = std::sqrt(l2);
            s = -dx / l;
            c = dz / l;
        }
        else
        {
            // Straight up or down there is no heading to divide by. For d = (0, 1, 0) this gives s
            // = 1, and both angles come out as -pi/2.
            s = dy;
            c = 0.0f;
        }
        addX = std::atan2(-dy, dz * c - dx * s);
        // Both signs are flipped, so the angle is measured from -z: d = (0, 0, -1) adds 0, d = (1,
        // 0, 0) adds pi/2 and d = (0, 0, 1) adds pi.
        addY = std::atan2(-s, -c);
    }

    // The rotation axis: (0, 0, 1) × d, else (0, 0, 1) × the emitted offset, else (0, 1, 0).
    void RotationAxis(float dx, float dy, float ox, float oy, float axis[3])
    {
        // The limit is on the squared length, so a direction whose xy part is 0.1 or shorter
        // counts as parallel to z. d = (0.05, 0, 1) gives 0.0025 and falls through to the offset;
        // an offset with ox = 0, oy = 2 then gives the axis (-1, 0, 0).
        float kx = -dy, ky = dx;
        if (kx * kx + ky * ky <= 0.01f)
        {
            kx = -oy;
            ky = ox;
        }
        // An axis taken from the direction has already passed this limit, so the constant axis is
        // reached only when the offset is also within 0.1 of the z axis.
        const float k2 = kx * kx + ky * ky;
        if (k2 <= 0.01f)
        {
            axis[0] = 0.0f;
            axis[1] = 1.0f;
            axis[2] = 0.0f;
            return;
        }
        const float inverse = 1.0f / std::sqrt(k2);
        axis[0] = kx * inverse;
        axis[1] = ky * inverse;
        axis[2] = 0.0f;
    }
}

// The product turns about x first, then y, then z. (90, 0, 0) gives about (0.7071, 0, 0, 0.7071).
// ComputeBounds gets its rotation from here too, so a change of order moves the emission and the
// bounds together.
Quaternionf ShapeRotationFromDegrees(const Vector3f& degrees)
{
    const float toHalfRadians = 3.14159265358979f / 180.0f * 0.5f;
    const float ax = degrees.x * toHalfRadians, ay = degrees.y * toHalfRadians, az = degrees.z * toHalfRadians;
    const float cx = std::cos(ax), cy = std::cos(ay), cz = std::cos(az);
    const float sx = std::sin(ax), sy = std::sin(ay), sz = std::sin(az);
    return Quaternionf(cy * cz * sx - sy * cx * sz, cy * sx * sz + sy * cx * cz, cy * cx * sz - sy * cz * sx,
                       cy * cx * cz + sy * sx * sz);
}

ShapeEmitFrame ShapeBuildEmitFrame(const ShapeModule& module, const PlaybackState& state, const Matrix4x4f& emitterMatrix)
{
    const Quaternionf q = ShapeRotationFromDegrees(module.m_Rotation);
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    // Stored by column: rotation[j] is where the shape's axis j ends up, the layout Apply3x3
    // expects.
    const float rotation[3][3] = {
        {1.0f - 2.0f * (y * y + z * z), 2.0f * (x * y + w * z), 2.0f * (x * z - w * y)},
        {2.0f * (x * y - w * z), 1.0f - 2.0f * (x * x + z * z), 2.0f * (y * z + w * x)},
        {2.0f * (x * z + w * y), 2.0f * (y * z - w * x), 1.0f - 2.0f * (x * x + y * y)},
    };
    const float scale[3] = {module.m_Scale.x * state.shapeScale.x, module.m_Scale.y * state.shapeScale.y,
                            module.m_Scale.z * state.shapeScale.z};
    const float position[3] = {module.m_Position.x, module.m_Position.y, module.m_Position.z};

    ShapeEmitFrame frame;
    for (int j = 0; j < 3; ++j)
        for (int r = 0; r < 3; ++r)
        {
            // Scaling whole columns applies the scale along the shape's own axes, before the
            // rotation.
            frame.shapeColumns[j][r] = rotation[j][r] * scale[j];
            frame.emitterBasis[j][r] = emitterMatrix.Get(r, j);
        }
    // Emitter basis times shape columns, so one product per sample takes a point through scale,
    // rotation and emitter.
    for (int j = 0; j < 3; ++j)
        for (int r = 0; r < 3; ++r)
            frame.pointMatrix[j][r] = frame.emitterBasis[0][r] * frame.shapeColumns[j][0] +
                                      frame.emitterBasis[1][r] * frame.shapeColumns[j][1] +
                                      frame.emitterBasis[2][r] * frame.shapeColumns[j][2];
    // Only the module's position goes through the emitter basis here. The emitter's translation is
    // left out, because FinishSamples adds its result to the position each particle already holds.
    for (int r = 0; r < 3; ++r)
        frame.pointOffset[r] = frame.emitterBasis[0][r] * position[0] + frame.emitterBasis[1][r] * position[1] +
                               frame.emitterBasis[2][r] * position[2];
    return frame;
}

// Takes four samples in shape space and writes them to the particles from index on. The order
// matters: the blends work on shape-space values, and the alignment and axis steps at the end
// reuse the blended direction. index must be below the store's capacity, or the unsigned
// subtraction for the lane count wraps.
void ShapeModule::FinishSamples(const ShapeEmitFrame& frame, ParticleStore& store, size_t index, const ShapeSampleBatch& batch,
                                RandomX4& random, const ShapeFinishSettings& finish)
{
    using namespace ShapeEmission;
    // A local copy: the particle arrays written below cannot then alias the frame.
    const ShapeEmitFrame f = frame;
    float p[3][4], d[3][4];
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 4; ++k)
        {
            p[c][k] = batch.point[c][k];
            d[c][k] = batch.direction[c][k];
        }

    // Unit length first, so that the amounts below act as true blend weights whatever length the
    // sampler gave.
    NormaliseOrZ(d);
    // Numbers are drawn only when the amount is above 0, for direction before position, so turning
    // one on or swapping the blocks changes what later draws from the same generator give. An
    // amount of 1 replaces the direction; 0.25 takes a component from 1 towards -1 as far as 0.5.
    if (finish.randomDirectionAmount > 0.0f)
    {
        float u[3][4];
        ShapeRandomUnit4(random, u);
        const float a = finish.randomDirectionAmount;
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 4; ++k)
                d[c][k] += a * (u[c][k] - d[c][k]);
    }
    // Blends towards the direction from the shape's origin to the point. It has to come before the
    // random position below, which would otherwise bend it; a point at the origin itself blends
    // towards (0, 0, 1).
    if (finish.sphericalDirectionAmount > 0.0f)
    {
        float n[3][4];
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 4; ++k)
                n[c][k] = p[c][k];
        NormaliseOrZ(n);
        const float s = finish.sphericalDirectionAmount;
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 4; ++k)
                d[c][k] += s * (n[c][k] - d[c][k]);
    }
    // Done in shape space, so the shape's scale and rotation act on this shift as well.
    if (finish.randomPositionAmount > 0.0f)
    {
        float u[3][4];
        ShapeRandomUnit4(random, u);
        const float a = finish.randomPositionAmount;
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 4; ++k)
                p[c][k] += a * u[c][k];
    }

    // Lanes past the capacity (a store whose capacity is not a multiple of four) are not written.
    const size_t capacity = store.GetCapacity();
    // The limit is the capacity, not the particle count: a last group that is only partly used
    // still writes the slots behind the last particle.
    const size_t lanes = capacity - index < 4 ? capacity - index : 4;

    // The displacement without the particle's earlier position; the axis of rotation below needs
    // it in this form.
    float offset[3][4];
    Apply3x3(f.pointMatrix, p, offset);
    for (int c = 0; c < 3; ++c)
    {
        for (int k = 0; k < 4; ++k)
            offset[c][k] += f.pointOffset[c];
        StoreLanes<true>(store.position[c], index, lanes, offset[c]);
    }

    float v[3][4], velocity[3][4];
    Apply3x3(f.shapeColumns, d, v);
    // Normalising between the two matrices lets the shape's scale bend the direction without
    // changing the speed: (0.6, 0, 0.8) with x scaled by 2 becomes about (0.83, 0, 0.55). A scale
    // in the emitter basis does stay in the velocity. Blends that cancelled to zero end up along
    // the emitter's z.
    NormaliseOrZ(v);
    Apply3x3(f.emitterBasis, v, velocity);
    for (int c = 0; c < 3; ++c)
        StoreLanes<false>(store.velocity[c], index, lanes, velocity[c]);

    // Added to the x and y rotation the particle already has; z stays as it was.
    if ((finish.flags & kShapeFinishAlignToDirection) != 0 && store.has3DRotation)
        for (size_t k = 0; k < lanes; ++k)
        {
            float addX, addY;
            AlignAngles(d[0][k], d[1][k], d[2][k], addX, addY);
            store.rotation[0].data()[index + k] += addX;
            store.rotation[1].data()[index + k] += addY;
        }

    // Overwrites the stored axis, unlike the rotation above.
    if ((finish.flags & kShapeFinishSetAxisOfRotation) != 0 && store.hasAxisOfRotation)
        for (size_t k = 0; k < lanes; ++k)
        {
            float axis[3];
            RotationAxis(d[0][k], d[1][k], offset[0][k], offset[1][k], axis);
            for (int c = 0; c < 3; ++c)
                store.axisOfRotation[c].data()[index + k] = axis[c];
        }
}

void ShapeModule::Emit(const PlaybackState& state, ParticleStore& store, const float timing[2], const Matrix4x4f& emitterMatrix,
                       size_t first, uint8_t axesRequested, size_t count)
{
    // No particle exists from first on, so there is nothing to place.
    if (first >= store.GetParticleCount())
        return;

    ShapeFinishSettings finish;
    finish.randomDirectionAmount = randomDirectionAmount;
    finish.sphericalDirectionAmount = sphericalDirectionAmount;
    finish.randomPositionAmount = randomPositionAmount;
    finish.flags = (alignToDirection ? kShapeFinishAlignToDirection : 0u) |
                   (axesRequested != 0 ? kShapeFinishSetAxisOfRotation : 0u);

    // Stays zero for the shapes that have neither an arc nor an edge to spread along.
    ShapeRangePlacement placement{};
    switch (type)
    {
        case kShapeSphere:
        case kShapeHemisphere:
        case kShapeBox:
        case kShapeBoxShell:
        case kShapeBoxEdge:
        case kShapeRectangle:
            break;
        case kShapeCone:
        case kShapeConeVolume:
        case kShapeCircle:
        case kShapeDonut:
            // count matters for the burst spread: 5 particles on a 180 degree arc stand 45 degrees
            // apart, with one at each end, while on 360 degrees they stand 72 apart so that the
            // last does not land on the first.
            placement = ShapeArcPlacement(arc, arcPhase, arcPhasePrevious, timing, count);
            break;
        case kShapeSingleSidedEdge:
            // The range is the radius value itself, and both ends of the edge are used however
            // large it is.
            placement = ShapeRadiusPlacement(radius, radiusPhase, radiusPhasePrevious, timing, count);
            break;
        case kShapeMesh:
        case kShapeMeshRenderer:
        case kShapeSkinnedMeshRenderer:
        {
            // Only from a resolved source mesh with its shared data and primitive table.
            if (sourceMesh == nullptr || meshData == nullptr || primitives.empty())
                return;
            // Meshes build their own frame and return, since they take no placement; the format of
            // the colour channel picks the reader.
            const ShapeEmitFrame meshFrame = ShapeBuildEmitFrame(*this, state, emitterMatrix);
            if (meshData->m_VertexData.GetChannel(kShaderChannelColor).format == kChannelFormatFloat)
                EmitMeshFloatColors(meshFrame, store, first, finish);
            else
                EmitMesh8BitColors(meshFrame, store, first, finish);
            return;
        }
        default:
            // The old shell forms emit nothing.
            return;
    }
    const ShapeEmitFrame frame = ShapeBuildEmitFrame(*this, state, emitterMatrix);
    ShapeEmitPrimitive(*this, frame, store, first, placement, finish);
}
