/*
 * Builds a game's content in code: meshes, textures, a material, shader descriptions and a table
 * of sounds to synthesise. The mesh builders append vertices and triangles to a GameMeshData,
 * which settles the winding from the normals, and end in FillGameMesh, which packs the lot into
 * the engine's mesh with 16-bit indices. Textures come from MakeGameTexture, which asks a texel
 * function for the colour of each pixel; the pattern functions return such texel functions. The
 * shader makers fill descriptions with GLSL ES 3.00 text and binding tables that must agree with
 * it, and some extend another maker's description. Mesh and texture builders return false on input
 * they can't use.
 */
#include "Testing/ContentBuilder/Game/GameAssets.h"

#include <cmath>
#include <cstring>
#include <string>

#include "GameScripts/Game/Core/GameNames.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/CRC32.h"
#include "Runtime/Objects/Core/EngineClasses.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material/Material.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"
#include "Testing/ContentBuilder/ShadowSampleWriter.h"
#include "Testing/ContentBuilder/SkySampleWriter.h"

namespace contentbuilder
{
    namespace
    {
        constexpr float kGameAssetsPi = 3.14159265358979f;

        // A vertex in plain form while a mesh is being built. FillGameMesh copies each member to
        // its own channel, so this layout need not match the mesh's vertex buffer.
        struct GameMeshVertex
        {
            Vector3f position;
            Vector3f normal;
            float u, v;
        };

        // Vertices and triangles of a mesh being built; each triangle is wound so that it faces
        // along its vertices' normals (clockwise seen from that side, the engine's front face).
        struct GameMeshData
        {
            std::vector<GameMeshVertex> vertices;
            // Three per triangle, kept at 32 bits here; FillGameMesh narrows them once the vertex
            // count is known to fit.
            std::vector<uint32_t> indices;

            // Returns the new vertex's index for use in Triangle and Quad. Equal positions are not
            // merged: faces that meet at a hard edge need separate vertices, because each carries
            // its own normal.
            uint32_t Add(const Vector3f& position, const Vector3f& normal, float u, float v)
            {
                vertices.push_back({position, normal, u, v});
                return uint32_t(vertices.size() - 1);
            }
            // Callers may pass the corners in either order, because the normals decide the
            // winding. With a (0,0,0), b (1,0,0), c (0,1,0) the cross product is (0,0,1); if the
            // normals are (0,0,-1) the dot product is -3, so b and c swap and the indices become
            // a, c, b. Wrong normals therefore turn the triangle round as well as lighting it
            // wrongly.
            void Triangle(uint32_t a, uint32_t b, uint32_t c)
            {
                const Vector3f& pa = vertices[a].position;
                const Vector3f e1 = vertices[b].position - pa;
                const Vector3f e2 = vertices[c].position - pa;
                // The cross product's length is twice the area, and its square is compared below.
                // The limit is absolute, so very small geometry vanishes too: a right triangle
                // with legs of 0.001 is just at it.
                const Vector3f face(e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x);
                // A triangle without area (at a pole, where a ring shrinks to a point) draws nothing.
                if (face.x * face.x + face.y * face.y + face.z * face.z <= 1e-12f)
                    return;
                // The sum is not normalised, as just the sign of its dot product with the face
                // matters. A product of exactly zero keeps the caller's order.
                const Vector3f n = vertices[a].normal + vertices[b].normal + vertices[c].normal;
                if (face.x * n.x + face.y * n.y + face.z * n.z < 0.0f)
                    std::swap(b, c);
                indices.insert(indices.end(), {a, b, c});
            }
            // The corners must follow each other round the outline, since the quad is split along
            // a to c. Each half is tested for area on its own, so a quad with one side shrunk to a
            // point still yields its one real triangle.
            void Quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d)
            {
                Triangle(a, b, c);
                Triangle(a, c, d);
            }
        };

        // The program with the keyword defined after its version line.
        std::string GameProgramWithDefine(const std::string& text, const char* keyword)
        {
            // GLSL wants the #version directive before anything else, so the define can go no
            // earlier than the second line.
            const size_t line = text.find('\n');
            return text.substr(0, line + 1) + "#define " + keyword + " 1\n" + text.substr(line + 1);
        }

        // A zero vector becomes straight up instead of dividing by zero, so callers get a unit
        // vector even from two coinciding points.
        Vector3f GameNormalized(const Vector3f& v)
        {
            const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
            return length > 0.0f ? Vector3f(v.x / length, v.y / length, v.z / length) : Vector3f(0, 1, 0);
        }

        // Checks the data before it touches the mesh, so a false return leaves the mesh as it was.
        // At most 65535 vertices are taken, which keeps the highest index at 65534 and within 16
        // bits. This is also where the other builders' overly fine tessellations are turned down.
        bool FillGameMesh(Mesh& mesh, const char* name, const GameMeshData& data)
        {
            if (data.vertices.empty() || data.vertices.size() > 65535 || data.indices.empty())
                return false;
            mesh.SetName(name);
            // One bit per channel, set for exactly the three channels written below.
            // ResizeVertices lays out the storage for them, so it has to run before any channel
            // pointer is asked for.
            const uint32_t channels = (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal) | (1u << kShaderChannelTexCoord0);
            mesh.ResizeVertices(uint32_t(data.vertices.size()), channels);
            VertexData& vertexData = mesh.GetWritableSharedData().m_VertexData;
            for (uint32_t i = 0; i < data.vertices.size(); ++i)
            {
                // Each attribute goes through the pointer of its channel for vertex i, so the copy
                // makes no assumption about the stride or the order of the channels in the buffer.
                const GameMeshVertex& vertex = data.vertices[i];
                const float position[3] = {vertex.position.x, vertex.position.y, vertex.position.z};
                const float normal[3] = {vertex.normal.x, vertex.normal.y, vertex.normal.z};
                const float uv[2] = {vertex.u, vertex.v};
                std::memcpy(vertexData.GetChannelPointer(kShaderChannelVertex, i), position, sizeof(position));
                std::memcpy(vertexData.GetChannelPointer(kShaderChannelNormal, i), normal, sizeof(normal));
                std::memcpy(vertexData.GetChannelPointer(kShaderChannelTexCoord0, i), uv, sizeof(uv));
            }
            // Narrowing loses nothing, because the vertex count was limited above.
            std::vector<uint16_t> indices(data.indices.begin(), data.indices.end());
            SharedMeshData& shared = mesh.GetWritableSharedData();
            shared.m_IndexFormat = kIndexFormat16;
            // The buffer is sized in bytes, not indices: a box's 36 indices take 72 bytes. Its
            // contents are uninitialised until the copy that follows.
            shared.m_IndexBuffer.resize_uninitialized(indices.size() * sizeof(uint16_t));
            std::memcpy(shared.m_IndexBuffer.data(), indices.data(), indices.size() * sizeof(uint16_t));
            // The whole mesh is drawn as submesh 0, which must exist by this point, as nothing
            // here adds it.
            shared.m_SubMeshes[0].indexCount = uint32_t(indices.size());
            // The vertex range and the bounds are derived from the data, so they are computed
            // after the vertices, the indices and the index count are in place.
            mesh.RecalculateSubMeshVertexRange(0);
            mesh.RecalculateBounds();
            mesh.SetIsReadable(true);
            return true;
        }

        // A ring of a surface of revolution around y at height y with radius r; its normals lean by
        // the given y component (0: straight out).
        void AddGameRing(GameMeshData& data, float y, float r, float normalY, int segments, float v)
        {
            // The horizontal share that makes the normal a unit vector: a normalY of -0.6 gives
            // 0.8. The fmax keeps rounding at the poles, where normalY is close to 1 or -1, from
            // putting a negative number under the root.
            const float outward = std::sqrt(std::fmax(0.0f, 1.0f - normalY * normalY));
            // One vertex more than there are segments: the last lies on the first, but has u = 1
            // instead of 0. Without it the last segment would run the texture backwards from near
            // 1 to 0.
            for (int s = 0; s <= segments; ++s)
            {
                const float angle = 2.0f * kGameAssetsPi * float(s) / float(segments);
                const float c = std::cos(angle), sn = std::sin(angle);
                data.Add(Vector3f(r * c, y, r * sn), Vector3f(outward * c, normalY, outward * sn), float(s) / float(segments), v);
            }
        }

        // Bands between consecutive rings of segments + 1 vertices each, starting at vertex first.
        void JoinGameRings(GameMeshData& data, uint32_t first, int rings, int segments)
        {
            // Rings must have been added one straight after another with the same segment count,
            // as their vertices are found by arithmetic alone. With 12 segments the stride is 13,
            // so from first = 0, ring 1 and s = 2 give the corners 15, 16, 29 and 28.
            const uint32_t stride = uint32_t(segments + 1);
            for (int ring = 0; ring + 1 < rings; ++ring)
                for (int s = 0; s < segments; ++s)
                {
                    const uint32_t a = first + uint32_t(ring) * stride + uint32_t(s);
                    data.Quad(a, a + 1, a + stride + 1, a + stride);
                }
        }

        // A flat disc with vertices of its own: sharing the side's ring would give it the side's
        // outward normals and round off the edge. normalY is 1 or -1 and also decides which way
        // the disc faces, through Triangle. With 12 segments it adds 14 vertices and 12 triangles.
        void AddGameCap(GameMeshData& data, float y, float r, float normalY, int segments)
        {
            // The texture coordinates map the disc to the circle inscribed in the texture, with
            // the centre at its middle.
            const uint32_t centre = data.Add(Vector3f(0, y, 0), Vector3f(0, normalY, 0), 0.5f, 0.5f);
            const uint32_t first = uint32_t(data.vertices.size());
            for (int s = 0; s <= segments; ++s)
            {
                const float angle = 2.0f * kGameAssetsPi * float(s) / float(segments);
                data.Add(Vector3f(r * std::cos(angle), y, r * std::sin(angle)), Vector3f(0, normalY, 0), 0.5f + 0.5f * std::cos(angle),
                         0.5f + 0.5f * std::sin(angle));
            }
            for (int s = 0; s < segments; ++s)
                data.Triangle(centre, first + uint32_t(s), first + uint32_t(s) + 1);
        }

        // A sphere of rings + 1 rings of segments + 1 vertices each, from its lower pole up, joined.
        void AddGameSphere(GameMeshData& data, float radius, int rings, int segments)
        {
            // Taken before the rings are added, so that the sphere can be appended to data that
            // already holds other shapes.
            const uint32_t first = uint32_t(data.vertices.size());
            for (int ring = 0; ring <= rings; ++ring)
            {
                // The angle runs from 0 at the lower pole to pi at the upper one. On a sphere
                // around the origin the unit normal is the position divided by the radius, so
                // normalY serves for both the height and the normal.
                const float polar = kGameAssetsPi * float(ring) / float(rings);
                const float normalY = -std::cos(polar);
                AddGameRing(data, radius * normalY, radius * std::sin(polar), normalY, segments, float(ring) / float(rings));
            }
            // At each pole a whole ring lies on one point, so one triangle of each quad there has
            // no area and is dropped. With 8 rings and 12 segments that makes 117 vertices and 192
            // - 24 = 168 triangles.
            JoinGameRings(data, first, rings + 1, segments);
        }

        // Blends each channel, alpha included, and rounds to the nearest: 20 and 90 at t = 0.5
        // give 55. Nothing clamps t, and a value outside 0..1 could leave the range of a byte.
        TexelColour GameMix(TexelColour a, TexelColour b, float t)
        {
            auto lerp = [t](uint8_t x, uint8_t y) { return uint8_t(std::lround(float(x) + (float(y) - float(x)) * t)); };
            return {lerp(a.r, b.r), lerp(a.g, b.g), lerp(a.b, b.b), lerp(a.a, b.a)};
        }
    }

    // The sizes are full edge lengths and the box is centred on the origin. Every face has four
    // corners of its own, 24 vertices in all, so that the edges stay sharp and each face shows the
    // whole texture.
    bool BuildGameBox(Mesh& mesh, const char* name, float sizeX, float sizeY, float sizeZ)
    {
        GameMeshData data;
        const Vector3f half(sizeX / 2, sizeY / 2, sizeZ / 2);
        // Each face: its normal and two axes spanning it.
        const Vector3f faces[6][3] = {{Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(0, 1, 0)},  {Vector3f(-1, 0, 0), Vector3f(0, 0, 1), Vector3f(0, 1, 0)},
                                      {Vector3f(0, 1, 0), Vector3f(1, 0, 0), Vector3f(0, 0, 1)},  {Vector3f(0, -1, 0), Vector3f(1, 0, 0), Vector3f(0, 0, 1)},
                                      {Vector3f(0, 0, 1), Vector3f(1, 0, 0), Vector3f(0, 1, 0)},  {Vector3f(0, 0, -1), Vector3f(1, 0, 0), Vector3f(0, 1, 0)}};
        for (const auto& face : faces)
        {
            uint32_t corners[4];
            // Goes round the face's outline, which is the order Quad needs.
            const float signs[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
            for (int c = 0; c < 4; ++c)
            {
                // A corner of the cube from -1 to 1, scaled afterwards by the half sizes. For a 2
                // x 4 x 6 box, the +x face and the signs (-1, 1) give p = (1, 1, -1), so the
                // vertex lies at (1, 2, -3) with texture coordinates (0, 1).
                const Vector3f p = face[0] + face[1] * signs[c][0] + face[2] * signs[c][1];
                corners[c] = data.Add(Vector3f(p.x * half.x, p.y * half.y, p.z * half.z), face[0], (signs[c][0] + 1) / 2, (signs[c][1] + 1) / 2);
            }
            data.Quad(corners[0], corners[1], corners[2], corners[3]);
        }
        return FillGameMesh(mesh, name, data);
    }

    // A skinned mesh of boxes, each moving rigidly with one bone. Box centres and bone positions
    // are both in the mesh's space. Bad bone indices are found before the mesh is touched, but a
    // failure to set the weights leaves it filled with geometry and without its bind poses.
    bool BuildGameFigure(Mesh& mesh, const char* name, const std::vector<FigureBone>& bones, const std::vector<FigureBox>& boxes)
    {
        if (bones.empty() || bones.size() > 255 || boxes.empty())
            return false;
        GameMeshData data;
        // Runs parallel to data.vertices: every Add below is matched by one push_back, so that
        // entry i names the bone of vertex i.
        std::vector<int> vertexBones;
        const Vector3f faces[6][3] = {{Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(0, 1, 0)},  {Vector3f(-1, 0, 0), Vector3f(0, 0, 1), Vector3f(0, 1, 0)},
                                      {Vector3f(0, 1, 0), Vector3f(1, 0, 0), Vector3f(0, 0, 1)},  {Vector3f(0, -1, 0), Vector3f(1, 0, 0), Vector3f(0, 0, 1)},
                                      {Vector3f(0, 0, 1), Vector3f(1, 0, 0), Vector3f(0, 1, 0)},  {Vector3f(0, 0, -1), Vector3f(1, 0, 0), Vector3f(0, 1, 0)}};
        for (const FigureBox& box : boxes)
        {
            if (box.bone < 0 || size_t(box.bone) >= bones.size())
                return false;
            const Vector3f half(box.size.x / 2, box.size.y / 2, box.size.z / 2);
            for (const auto& face : faces)
            {
                uint32_t corners[4];
                const float signs[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
                for (int c = 0; c < 4; ++c)
                {
                    const Vector3f p = face[0] + face[1] * signs[c][0] + face[2] * signs[c][1];
                    // All corners of a box share one texture coordinate, so a box takes a single
                    // colour from the texture and boxes of different colours can share a material.
                    corners[c] = data.Add(box.centre + Vector3f(p.x * half.x, p.y * half.y, p.z * half.z), face[0], box.u, box.v);
                    vertexBones.push_back(box.bone);
                }
                data.Quad(corners[0], corners[1], corners[2], corners[3]);
            }
        }
        if (!FillGameMesh(mesh, name, data))
            return false;
        // The weights are per vertex, so they are set after FillGameMesh has given the mesh its
        // vertices.
        std::vector<BoneWeights4> weights(vertexBones.size());
        for (size_t i = 0; i < vertexBones.size(); ++i)
        {
            // The full weight goes to a single bone, so a box never bends, even where it meets a
            // box of another bone.
            weights[i].boneIndex[0] = vertexBones[i];
            weights[i].weight[0] = 1.0f;
        }
        if (!mesh.SetBoneWeights(weights.data(), uint32_t(weights.size())))
            return false;
        std::vector<Matrix4x4f> bindPoses(bones.size());
        mesh.GetBoneNameHashes().clear();
        for (size_t i = 0; i < bones.size(); ++i)
        {
            // A bind pose takes a vertex from the mesh's space to the bone's. Bones rest without
            // rotation or scale, so moving by the negated position is enough: for a bone at (0, 1,
            // 0), a vertex at (0, 1.5, 0) becomes (0, 0.5, 0).
            bindPoses[i].SetTranslate(-bones[i].position);
            // The CRC-32 of the path's characters without the terminator. Hashes and bind poses
            // are filled in the same order, so index i means the same bone in both and in the
            // weights; the paths must match the hierarchy's exactly, as a hash allows no near
            // match.
            mesh.GetBoneNameHashes().push_back(CRCDone(CRCFeed(CRCBegin(), bones[i].path, std::strlen(bones[i].path))));
        }
        mesh.SetBindposes(bindPoses.data(), uint32_t(bindPoses.size()));
        // The first bone in the list is taken as the root, so callers must put it there. The list
        // was checked to be non-empty at the top.
        mesh.SetRootBoneNameHash(mesh.GetBoneNameHashes().front());
        return true;
    }

    // An upright rectangle in the xy plane, centred on the origin and facing -z. It has one side:
    // from +z the back-facing triangles are seen.
    bool BuildGameQuad(Mesh& mesh, const char* name, float width, float height)
    {
        GameMeshData data;
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        uint32_t ids[4];
        for (int c = 0; c < 4; ++c)
            ids[c] = data.Add(Vector3f(corners[c][0] * width / 2, corners[c][1] * height / 2, 0), Vector3f(0, 0, -1), (corners[c][0] + 1) / 2,
                              (corners[c][1] + 1) / 2);
        data.Quad(ids[0], ids[1], ids[2], ids[3]);
        return FillGameMesh(mesh, name, data);
    }

    bool BuildGameSphere(Mesh& mesh, const char* name, float radius, int rings, int segments)
    {
        // With a single ring step both rings would be poles and every triangle would have no area;
        // fewer than three segments enclose no volume.
        if (rings < 2 || segments < 3)
            return false;
        GameMeshData data;
        AddGameSphere(data, radius, rings, segments);
        return FillGameMesh(mesh, name, data);
    }

    // An upright cylinder centred on the origin, the caps separate from the side so that the rims
    // stay sharp. With 12 segments it has 26 side and 28 cap vertices.
    bool BuildGameCylinder(Mesh& mesh, const char* name, float radius, float height, int segments)
    {
        if (segments < 3)
            return false;
        GameMeshData data;
        // The side's two rings come first because JoinGameRings is told to start at vertex 0; caps
        // added before them would be joined up as the side.
        AddGameRing(data, -height / 2, radius, 0.0f, segments, 0.0f);
        AddGameRing(data, height / 2, radius, 0.0f, segments, 1.0f);
        JoinGameRings(data, 0, 2, segments);
        AddGameCap(data, height / 2, radius, 1.0f, segments);
        AddGameCap(data, -height / 2, radius, -1.0f, segments);
        return FillGameMesh(mesh, name, data);
    }

    // The height is the total, including both round ends, so it can't be less than the diameter.
    // The parameter rings counts the steps in each half, not in the whole capsule.
    bool BuildGameCapsule(Mesh& mesh, const char* name, float radius, float height, int segments, int rings)
    {
        if (segments < 3 || rings < 1 || height < 2 * radius)
            return false;
        GameMeshData data;
        // Half the length of the cylindrical part, which is how far each hemisphere is moved from
        // the origin. A height of 2 and a radius of 0.5 give 0.5: the equators lie at y = -0.5 and
        // 0.5, the poles at -1 and 1.
        const float straight = height / 2 - radius;
        // The lower cap from its pole up to the equator, then the upper one from the equator to its pole.
        int count = 0;
        for (int half = 0; half < 2; ++half)
            for (int ring = 0; ring <= rings; ++ring)
            {
                // The equator is visited twice, once at the end of each half, so that there is a
                // ring at both ends of the straight wall.
                const float polar = (half == 0 ? 0.0f : kGameAssetsPi / 2) + kGameAssetsPi / 2 * float(ring) / float(rings);
                const float normalY = -std::cos(polar);
                const float y = radius * normalY + (half == 0 ? -straight : straight);
                // v follows the height instead of the angle, so the texture runs evenly from 0 at
                // the lower pole to 1 at the upper, without a jump where the wall begins.
                AddGameRing(data, y, radius * std::sin(polar), normalY, segments, (y + height / 2) / height);
                ++count;
            }
        // Joining all rings in one go also makes the wall, from the band between the two equators.
        // When the height equals the diameter these coincide, and the band's quads drop out for
        // want of area.
        JoinGameRings(data, 0, count, segments);
        return FillGameMesh(mesh, name, data);
    }

    // Extrudes an open line of points in the xy plane from z = 0 to z = length, so that pieces can
    // be laid end to end. The surface faces the left of the line's direction, so the order of the
    // points decides which side is seen.
    bool BuildGameTrackPiece(Mesh& mesh, const char* name, const std::vector<SectionPoint>& section, float length)
    {
        // Written as a negated comparison so that a NaN length is refused too.
        if (section.size() < 2 || !(length > 0.0f))
            return false;
        GameMeshData data;
        float u = 0.0f;
        for (size_t i = 0; i + 1 < section.size(); ++i)
        {
            const SectionPoint a = section[i], b = section[i + 1];
            // A step from (0, 0) to (1, 0) gives the normal (0, 1, 0), so a floor listed towards
            // +x faces up. Two equal points in a row fall back to the up normal, and their quad is
            // then dropped.
            const float dx = b.x - a.x, dy = b.y - a.y;
            // Left of the direction, seen from +z looking back along -z: (-dy, dx).
            const Vector3f normal = GameNormalized(Vector3f(-dy, dx, 0));
            // Texture coordinates are in units of length, u along the section and v along z. They
            // grow past 1, so the repeat is set by the material's tiling and not by the piece's
            // size.
            const float u2 = u + std::sqrt(dx * dx + dy * dy);
            const uint32_t p0 = data.Add(Vector3f(a.x, a.y, 0), normal, u, 0);
            const uint32_t p1 = data.Add(Vector3f(b.x, b.y, 0), normal, u2, 0);
            const uint32_t p2 = data.Add(Vector3f(b.x, b.y, length), normal, u2, length);
            const uint32_t p3 = data.Add(Vector3f(a.x, a.y, length), normal, u, length);
            data.Quad(p0, p1, p2, p3);
            u = u2;
        }
        return FillGameMesh(mesh, name, data);
    }

    // Turns a profile around the y axis, with x as the radius and y as the height. The points
    // should go from bottom to top: the side's normals follow that direction, and the caps assume
    // the first point is the lower end.
    bool BuildGameLathe(Mesh& mesh, const char* name, const std::vector<SectionPoint>& profile, int segments)
    {
        if (profile.size() < 2 || segments < 3)
            return false;
        // Refuses negative radii, which would turn the surface inside out, and NaN as well, thanks
        // to the negated comparison.
        for (const SectionPoint& point : profile)
            if (!(point.x >= 0.0f))
                return false;
        // v runs from 0 to 1 along the profile.
        float total = 0.0f;
        for (size_t i = 0; i + 1 < profile.size(); ++i)
            total += std::sqrt((profile[i + 1].x - profile[i].x) * (profile[i + 1].x - profile[i].x) + (profile[i + 1].y - profile[i].y) * (profile[i + 1].y - profile[i].y));
        // The total length is a divisor below, so a profile whose points all coincide is refused.
        if (!(total > 0.0f))
            return false;
        GameMeshData data;
        float v = 0.0f;
        for (size_t i = 0; i + 1 < profile.size(); ++i)
        {
            const SectionPoint a = profile[i], b = profile[i + 1];
            const float dr = b.x - a.x, dy = b.y - a.y;
            const float length = std::sqrt(dr * dr + dy * dy);
            // A repeated point has no direction and would divide by zero in the normal. Skipping
            // it leaves v unchanged, as it adds nothing to the length either.
            if (length <= 0.0f)
                continue;
            // The band's own slope: out from the axis by dy, up by -dr (a band narrowing upwards
            // faces up, one widening faces down).
            const float outward = dy / length, up = -dr / length;
            // For a step from (1, 0) to (0, 1) the normal's parts above come out as about 0.707
            // outwards and 0.707 up. v advances by the band's share of the total length, so a long
            // band gets more of the texture than a short one.
            const float v2 = v + length / total;
            // Each band adds two rings of its own instead of sharing one with its neighbour, which
            // keeps the profile's corners sharp.
            const uint32_t first = uint32_t(data.vertices.size());
            for (int ring = 0; ring < 2; ++ring)
            {
                const SectionPoint& p = ring == 0 ? a : b;
                for (int s = 0; s <= segments; ++s)
                {
                    const float angle = 2.0f * kGameAssetsPi * float(s) / float(segments);
                    const float c = std::cos(angle), sn = std::sin(angle);
                    data.Add(Vector3f(p.x * c, p.y, p.x * sn), Vector3f(outward * c, up, outward * sn), float(s) / float(segments), ring == 0 ? v : v2);
                }
            }
            JoinGameRings(data, first, 2, segments);
            v = v2;
        }
        // An end that lies off the axis would leave a hole, so it gets a flat cap; an end on the
        // axis is already closed by its band.
        if (profile.front().x > 0.0f)
            AddGameCap(data, profile.front().y, profile.front().x, -1.0f, segments);
        if (profile.back().x > 0.0f)
            AddGameCap(data, profile.back().y, profile.back().x, 1.0f, segments);
        return FillGameMesh(mesh, name, data);
    }

    // A flat plate with the outline in the xy plane, its thickness centred on z = 0. The faces are
    // fans around the origin, so each outline point must be visible from there in a straight line
    // inside the shape. Either direction round the outline works, and the first point need not be
    // repeated at the end.
    bool BuildGamePlate(Mesh& mesh, const char* name, const std::vector<SectionPoint>& outline, float depth)
    {
        if (outline.size() < 3 || !(depth > 0.0f))
            return false;
        // The largest distance from the origin along either axis. It scales u and v alike, so the
        // texture isn't stretched on an oblong plate: with an extent of 2 the point (1, -2) gets
        // (0.75, 0).
        float extent = 0.0f;
        for (const SectionPoint& point : outline)
            extent = std::fmax(extent, std::fmax(std::fabs(point.x), std::fabs(point.y)));
        if (!(extent > 0.0f))
            return false;
        GameMeshData data;
        const size_t n = outline.size();
        auto uvOf = [extent](const SectionPoint& p, float& u, float& v) {
            u = 0.5f + 0.5f * p.x / extent;
            v = 0.5f + 0.5f * p.y / extent;
        };
        // The two faces, each a fan around the origin.
        for (int side = 0; side < 2; ++side)
        {
            const float z = side == 0 ? -depth / 2 : depth / 2;
            const Vector3f normal(0, 0, side == 0 ? -1.0f : 1.0f);
            const uint32_t centre = data.Add(Vector3f(0, 0, z), normal, 0.5f, 0.5f);
            const uint32_t first = uint32_t(data.vertices.size());
            for (const SectionPoint& point : outline)
            {
                float u = 0, v = 0;
                uvOf(point, u, v);
                data.Add(Vector3f(point.x, point.y, z), normal, u, v);
            }
            // The modulo joins the last point back to the first; the rim below closes the same
            // way.
            for (size_t i = 0; i < n; ++i)
                data.Triangle(centre, first + uint32_t(i), first + uint32_t((i + 1) % n));
        }
        // The rim: one flat band per edge, facing away from the origin.
        for (size_t i = 0; i < n; ++i)
        {
            const SectionPoint a = outline[i], b = outline[(i + 1) % n];
            // The edge's perpendicular points outwards for one direction round the outline and
            // inwards for the other, so it is compared with the edge's middle. From (1, -1) to (1,
            // 1) it is (1, 0) and stays; with the points reversed it is (-1, 0) and is flipped.
            Vector3f normal = GameNormalized(Vector3f(b.y - a.y, a.x - b.x, 0));
            const Vector3f middle((a.x + b.x) / 2, (a.y + b.y) / 2, 0);
            if (normal.x * middle.x + normal.y * middle.y < 0.0f)
                normal = Vector3f(-normal.x, -normal.y, 0);
            float ua = 0, va = 0, ub = 0, vb = 0;
            uvOf(a, ua, va);
            uvOf(b, ub, vb);
            // The rim repeats the faces' texture coordinates at both depths, so it carries on the
            // colours at the outline's edge.
            const uint32_t p0 = data.Add(Vector3f(a.x, a.y, -depth / 2), normal, ua, va);
            const uint32_t p1 = data.Add(Vector3f(b.x, b.y, -depth / 2), normal, ub, vb);
            const uint32_t p2 = data.Add(Vector3f(b.x, b.y, depth / 2), normal, ub, vb);
            const uint32_t p3 = data.Add(Vector3f(a.x, a.y, depth / 2), normal, ua, va);
            data.Quad(p0, p1, p2, p3);
        }
        return FillGameMesh(mesh, name, data);
    }

    // A ball with fourteen six-sided spikes in one mesh, 369 vertices in all. The spikes simply
    // pass through the ball's surface; they aren't welded to it.
    bool BuildGameSpikedBall(Mesh& mesh, const char* name, float radius, float spikeLength, float spikeRadius)
    {
        if (!(radius > 0.0f) || !(spikeLength > 0.0f) || !(spikeRadius > 0.0f))
            return false;
        GameMeshData data;
        AddGameSphere(data, radius, 8, 12);
        // A cone on each of the six axes and the eight corners' directions, its base sunk a little
        // into the ball.
        std::vector<Vector3f> directions = {Vector3f(1, 0, 0), Vector3f(-1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, -1, 0), Vector3f(0, 0, 1), Vector3f(0, 0, -1)};
        // The three bits of the counter pick the signs of x, y and z: corner 5, binary 101, gives
        // (1, -1, 1), scaled to unit length.
        for (int corner = 0; corner < 8; ++corner)
            directions.push_back(GameNormalized(Vector3f(corner & 1 ? 1.0f : -1.0f, corner & 2 ? 1.0f : -1.0f, corner & 4 ? 1.0f : -1.0f)));
        constexpr int kConeSides = 6;
        for (const Vector3f& d : directions)
        {
            // Two axes across the spike.
            const Vector3f helper = std::fabs(d.y) < 0.9f ? Vector3f(0, 1, 0) : Vector3f(1, 0, 0);
            // The helper is chosen so that it is never nearly parallel to d, where the cross
            // product would shrink to nothing: the two vertical spikes use the x axis, the others
            // the y axis. As d and across are perpendicular unit vectors, other needs no
            // normalising.
            const Vector3f across = GameNormalized(Cross(d, helper));
            const Vector3f other = Cross(d, across);
            // The tip stands spikeLength clear of the ball. The base has no disc of its own
            // because it sits at 0.85 of the radius, where the ball hides it; a spikeRadius beyond
            // about half the ball's radius would bring its rim out of the surface.
            const Vector3f base = d * (radius * 0.85f), tip = d * (radius + spikeLength);
            // How far the normals lean towards the tip: a spike radius of 3 and a length of 4 give
            // 0.6, so a normal mixes 0.4 of the sideways direction with 0.6 of the spike's.
            // Slender spikes have normals pointing almost straight sideways.
            const float lean = spikeRadius / std::sqrt(spikeRadius * spikeRadius + spikeLength * spikeLength);
            for (int s = 0; s < kConeSides; ++s)
            {
                const float a0 = 2.0f * kGameAssetsPi * float(s) / float(kConeSides), a1 = 2.0f * kGameAssetsPi * float(s + 1) / float(kConeSides);
                const Vector3f r0 = across * std::cos(a0) + other * std::sin(a0), r1 = across * std::cos(a1) + other * std::sin(a1);
                const Vector3f n0 = GameNormalized(r0 * (1.0f - lean) + d * lean), n1 = GameNormalized(r1 * (1.0f - lean) + d * lean);
                const uint32_t b0 = data.Add(base + r0 * spikeRadius, n0, 0.0f, 0.0f);
                const uint32_t b1 = data.Add(base + r1 * spikeRadius, n1, 1.0f, 0.0f);
                // The tip is added anew for each side, because its normal is the middle of that
                // side's two and no single one would suit all six.
                const uint32_t t = data.Add(tip, GameNormalized(n0 + n1), 0.5f, 1.0f);
                data.Triangle(b0, b1, t);
            }
        }
        return FillGameMesh(mesh, name, data);
    }

    // Calls texel once for each pixel, row by row from y = 0. The texture is reset before the size
    // is checked, so even a failed call clears what it held.
    bool MakeGameTexture(Texture2D& texture, const char* name, int width, int height, const TexelFunction& texel, bool pointFilter)
    {
        texture.Reset();
        if (width <= 0 || height <= 0 || !texture.InitTexture(width, height, kTexFormatRGBA32, 0, 1, 1))
            return false;
        texture.SetName(name);
        texture.GetSettingsForWrite().m_FilterMode = pointFilter ? 0 : 1;
        texture.GetSettingsForWrite().m_WrapU = texture.GetSettingsForWrite().m_WrapV = texture.GetSettingsForWrite().m_WrapW = 0;
        ImageReference pixels;
        if (!texture.GetWritableImageReference(pixels, 0, 0))
            return false;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const TexelColour colour = texel(x, y);
                const uint8_t bytes[4] = {colour.r, colour.g, colour.b, colour.a};
                // The row's start comes from the image, which allows for padding between rows. The
                // step of 4 bytes and the channel order belong to the RGBA32 format chosen above
                // and must change with it.
                std::memcpy(pixels.GetRowPtr(y) + x * 4, bytes, 4);
            }
        return true;
    }

    // The arguments are captured by value, so the returned function may outlive this call. cell is
    // a divisor and must not be zero. With a cell of 8, (7, 0) gets a, (8, 0) gets b and (8, 8)
    // gets a again.
    TexelFunction CheckerTexels(int cell, TexelColour a, TexelColour b)
    {
        return [=](int x, int y) { return ((x / cell) + (y / cell)) % 2 == 0 ? a : b; };
    }

    // Bands run along y, as the row is ignored. width is the width of one stripe, not the
    // texture's, and must not be zero.
    TexelFunction StripeTexels(int width, TexelColour a, TexelColour b)
    {
        return [=](int x, int) { return (x / width) % 2 == 0 ? a : b; };
    }

    // width and height must be those of the texture being filled, as they place the end of the
    // gradient.
    TexelFunction GradientTexels(int width, int height, TexelColour a, TexelColour b, bool vertical)
    {
        return [=](int x, int y) {
            const int extent = vertical ? height : width;
            // Dividing by extent - 1 makes the last texel exactly b: with 5 texels, the third gets
            // t = 0.5. A single texel would divide by zero, so it gets a.
            return GameMix(a, b, extent > 1 ? float(vertical ? y : x) / float(extent - 1) : 0.0f);
        };
    }

    // One tile of the track, drawn for a texture of 64 x 64 texels: u runs across the section, v
    // along the track. The tests go from the outside in, slopes first, then edge lines, lane marks
    // and asphalt.
    TexelColour TrackTexels(int x, int y)
    {
        // The half puts the sample in the texel's middle, so the pattern is symmetrical: columns 0
        // and 63 lie equally far from their edges.
        const float u = (float(x) + 0.5f) / 64.0f, v = (float(y) + 0.5f) / 64.0f;
        // The slopes take their share of the section: sqrt(1 + 0.36) of its 8.33 units each.
        const float slope = 1.16619f / kTrackSectionLength;
        // With the 8.33 units named above, slope is about 0.14, so nine columns on each side
        // belong to the slopes. They change colour halfway along v, which makes stripes when the
        // tile repeats.
        if (u < slope || u > 1.0f - slope)
            return v < 0.5f ? TexelColour{200, 40, 40, 255} : TexelColour{235, 235, 235, 255};
        const float floor = (u - slope) / (1.0f - 2.0f * slope);  // 0..1 across the floor
        // A fixed pattern in place of random noise, so every build gives the same texture. It
        // takes the values 0, 3, 6, 9 and 12: at (1, 0), 7 % 5 = 2 gives 6 and the asphalt becomes
        // (76, 78, 86).
        const uint8_t grain = uint8_t(((x * 7 + y * 13) % 5) * 3);
        const TexelColour asphalt = {uint8_t(70 + grain), uint8_t(72 + grain), uint8_t(80 + grain), 255};
        if (floor < 0.03f || floor > 0.97f)
            return {230, 230, 225, 255};
        // Marks at the two borders between three equal lanes, each 0.03 of the floor wide. They
        // fill just half of v, so the repeated tile shows dashes.
        for (float lane : {1.0f / 3.0f, 2.0f / 3.0f})
            if (std::fabs(floor - lane) < 0.015f && v < 0.5f)
                return {235, 215, 120, 255};
        return asphalt;
    }

    TexelFunction GroundTexels(TexelColour a, TexelColour b)
    {
        return [a, b](int x, int y) {
            // Checks of 8 x 8 texels, so the base pattern repeats every 16 and joins up in
            // textures whose sides are multiples of that.
            const TexelColour base = ((x / 8) + (y / 8)) % 2 == 0 ? a : b;
            // A few lighter tufts, scattered the same way in every tile.
            const int h = (x * 37 + y * 91 + (x * y) % 7) % 23;
            // Two of the 23 possible remainders make a tuft. (0, 0) gives 0 and is one, while (1,
            // 0) gives 37 % 23 = 14 and keeps the base colour.
            if (h == 0 || h == 11)
                return GameMix(base, {235, 240, 200, 255}, 0.35f);
            return base;
        };
    }

    TexelFunction FlatTexels(TexelColour colour)
    {
        return [=](int, int) { return colour; };
    }

    // Made to be passed to MakeGameTexture with the title texture's own width and height, since
    // both the band and the gradient are measured from those constants.
    TexelColour TitleTexel(int x, int y)
    {
        // The band covers the middle third of the rows and all but a margin of the columns.
        const bool band = y >= kTitleTextureHeight / 3 && y < kTitleTextureHeight - kTitleTextureHeight / 3 && x >= 4 && x < kTitleTextureWidth - 4;
        if (band)
            return kTitleBandColour;
        // The divisor is one less than the height, so the last row reaches the second colour
        // exactly. The gradient runs on behind the band as if it weren't there.
        return GameMix({20, 24, 60, 255}, {90, 30, 110, 255}, float(y) / float(kTitleTextureHeight - 1));
    }

    // Gets the object from make and returns null if that does. Without a main texture no entry is
    // written for "_MainTex".
    Material* MakeGameMaterial(const MakeBuiltObject& make, const char* name, Shader* shader, Texture2D* mainTexture)
    {
        Material* material = static_cast<Material*>(make(TYPEOF(Material)));
        if (material == nullptr)
            return nullptr;
        material->Reset();
        material->SetName(name);
        material->SetShader(shader);
        if (mainTexture != nullptr)
        {
            FastPropertyName mainTex;
            mainTex.Init("_MainTex");
            // The texture is referred to by its instance ID, not by pointer. The entry is written
            // after Reset and SetShader, so neither of them can overwrite it.
            material->GetSavedProperties().textures[mainTex.index].textureInstanceID = mainTexture->GetInstanceID();
        }
        return material;
    }

    // A texture lit by the sun and ambient light, moved in the vertex stage by _Scroll.xy times
    // _Time.y: a scroll of (0, 0.5) at _Time.y = 4 shifts v by 2. The motion lives in the shader,
    // so the mesh and its texture coordinates stay unchanged.
    ShaderAssetDescription MakeWorldScrollShaderDescription()
    {
        ShaderAssetDescription description;
        description.name = kWorldScrollShaderName;
        description.platforms = {9, 5};
        ShaderPropertyDescription mainTex;
        mainTex.name = "_MainTex";
        mainTex.description = "Texture";
        mainTex.type = 4;
        mainTex.defaultTexture = "white";
        description.properties.push_back(mainTex);
        ShaderPropertyDescription scroll;
        scroll.name = "_Scroll";
        scroll.description = "Scroll";
        scroll.type = 1;
        description.properties.push_back(scroll);

        // Without and with the sun's shadow: the track and the ground read the sun's map itself (its
        // coordinate from the vertex, exact for the sun's parallel projection), with the shadow's
        // strength and its fade towards the shadow distance.
        const std::string program =
            "#version 300 es\n"
            "uniform highp mat4 velto_ObjectToWorld;\n"
            "uniform highp mat4 velto_MatrixVP;\n"
            "uniform highp vec4 _MainTex_ST;\n"
            "uniform mediump vec4 _WorldSpaceLightPos0;\n"
            "uniform mediump vec4 _LightColor0;\n"
            "uniform mediump vec4 velto_SHAr;\n"
            "uniform mediump vec4 velto_SHAg;\n"
            "uniform mediump vec4 velto_SHAb;\n"
            "uniform highp vec4 _Scroll;\n"
            "uniform highp vec4 _Time;\n"
            "#ifdef SHADOWS_DEPTH\n"
            "uniform highp mat4 velto_WorldToShadow0;\n"
            "uniform highp vec4 _LightShadowData;\n"
            "uniform highp vec4 velto_ShadowFadeCenterAndType;\n"
            "#endif\n"
            "#ifdef VERTEX\n"
            "in highp vec4 in_POSITION0;\n"
            "in mediump vec3 in_NORMAL0;\n"
            "in highp vec4 in_TEXCOORD0;\n"
            "out highp vec2 v_UV;\n"
            "out mediump vec3 v_Normal;\n"
            "#ifdef SHADOWS_DEPTH\n"
            "out highp vec3 v_ShadowCoord;\n"
            "out highp vec3 v_World;\n"
            "#endif\n"
            "void main()\n"
            "{\n"
            "    v_UV = in_TEXCOORD0.xy * _MainTex_ST.xy + _MainTex_ST.zw + _Scroll.xy * _Time.y;\n"
            "    v_Normal = mat3(velto_ObjectToWorld) * in_NORMAL0;\n"
            "    highp vec4 world = velto_ObjectToWorld * in_POSITION0;\n"
            "#ifdef SHADOWS_DEPTH\n"
            "    v_ShadowCoord = (velto_WorldToShadow0 * world).xyz;\n"
            "    v_World = world.xyz;\n"
            "#endif\n"
            "    gl_Position = velto_MatrixVP * world;\n"
            "}\n"
            "#endif\n"
            "#ifdef FRAGMENT\n"
            "uniform lowp sampler2D _MainTex;\n"
            "#ifdef SHADOWS_DEPTH\n"
            "uniform highp sampler2DShadow _ShadowMapTexture;\n"
            "in highp vec3 v_ShadowCoord;\n"
            "in highp vec3 v_World;\n"
            "#endif\n"
            "in highp vec2 v_UV;\n"
            "in mediump vec3 v_Normal;\n"
            "layout(location = 0) out mediump vec4 out_Color;\n"
            "void main()\n"
            "{\n"
            "    mediump vec4 n = vec4(normalize(v_Normal), 1.0);\n"
            "    mediump vec3 ambient = max(vec3(dot(velto_SHAr, n), dot(velto_SHAg, n), dot(velto_SHAb, n)), vec3(0.0));\n"
            "    mediump float attenuation = 1.0;\n"
            "#ifdef SHADOWS_DEPTH\n"
            "    highp float lit = mix(_LightShadowData.x, 1.0, texture(_ShadowMapTexture, v_ShadowCoord));\n"
            "    highp float fadeDistance = velto_ShadowFadeCenterAndType.w > 0.5 ? distance(v_World, velto_ShadowFadeCenterAndType.xyz) : 1.0 / gl_FragCoord.w;\n"
            "    attenuation = clamp(lit + clamp(fadeDistance * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0), 0.0, 1.0);\n"
            "#endif\n"
            "    mediump vec3 light = _LightColor0.rgb * (max(0.0, dot(n.xyz, _WorldSpaceLightPos0.xyz)) * attenuation) + ambient;\n"
            "    out_Color = vec4(texture(_MainTex, v_UV).rgb * light, 1.0);\n"
            "}\n"
            "#endif\n";
        // In the program above the shadow dims the sun's part alone, never the ambient part. With
        // _LightShadowData.x = 0.3 a fully shadowed point keeps 0.3 of the sunlight; the fade term
        // then grows with distance, by its factor z and offset w, until the clamp brings the light
        // back to 1.
        ShaderPassDescription pass;
        pass.name = "FORWARD";
        pass.tags = {{"LIGHTMODE", "FORWARDBASE"}};
        // Both variants come from one source text, so a change to the lighting reaches them
        // together.
        for (bool shadows : {false, true})
        {
            ShaderVariantDescription variant;
            // The define switches on the shadow code in the text, and the keyword set further down
            // is what the variant is chosen by. The two must go together, or the inputs bound
            // would not be those the program declares.
            variant.programText = shadows ? GameProgramWithDefine(program, "SHADOWS_DEPTH") : program;
            // One entry for each vertex input of the program: position, normal and first texture
            // coordinate.
            variant.channels = {{0, 0}, {1, 1}, {4, 4}};
            // The number after each name is a running byte offset: a mat4 takes 64 bytes and a
            // vec4 takes 16, so _MainTex_ST follows the two matrices at 128. A new uniform needs
            // an entry here as well as in the text, at an offset that overlaps no other.
            variant.parameters = {{"velto_ObjectToWorld", 0, 4, 4}, {"velto_MatrixVP", 64, 4, 4}, {"_MainTex_ST", 128, 4, 0},
                                  {"_WorldSpaceLightPos0", 144, 4, 0}, {"_LightColor0", 160, 4, 0}, {"velto_SHAr", 176, 4, 0},
                                  {"velto_SHAg", 192, 4, 0}, {"velto_SHAb", 208, 4, 0}, {"_Scroll", 224, 4, 0},
                                  {"_Time", 240, 4, 0}};
            variant.textures = {{"_MainTex", 0, 2}};
            if (shadows)
            {
                variant.keywords = {"SHADOWS_DEPTH"};
                // The shadow's values are appended from 256, straight after _Time at 240, so the
                // shared ones keep the same offsets in both variants.
                variant.parameters.push_back({"velto_WorldToShadow0", 256, 4, 4});
                variant.parameters.push_back({"_LightShadowData", 320, 4, 0});
                variant.parameters.push_back({"velto_ShadowFadeCenterAndType", 336, 4, 0});
                variant.textures.push_back({"_ShadowMapTexture", 1, 2});
            }
            pass.variants.push_back(variant);
        }
        ShaderSubShaderDescription subShader;
        subShader.tags = {{"RenderType", "Opaque"}, {"QUEUE", "Geometry"}};
        subShader.passes.push_back(pass);
        // The track and the ground stand in the camera's depth and, lit by the sun, in its shadow map.
        subShader.passes.push_back(MakeShadowCasterPass());
        description.subShaders.push_back(subShader);
        return description;
    }

    ShaderAssetDescription MakeSkyShaderDescription()
    {
        // Writes a colour as GLSL source. std::to_string gives a float six decimals, so even a
        // zero becomes "0.000000", a float literal; the GLSL ES language converts no integers to
        // floats implicitly.
        auto colour = [](TexelColour c) {
            return "vec3(" + std::to_string(float(c.r) / 255.0f) + ", " + std::to_string(float(c.g) / 255.0f) + ", " + std::to_string(float(c.b) / 255.0f) + ")";
        };
        // h is the sine of the view's elevation. Its square root makes the sky leave the horizon
        // colour quickly, being halfway to the zenith colour at h = 0.25. Below the horizon the
        // blend is three times as steep and reaches the ground colour at h = -1/3. Both blends
        // start from the horizon colour, so no seam shows at h = 0.
        const std::string program = "#version 300 es\n"
                                    "uniform highp mat4 velto_ObjectToWorld;\n"
                                    "uniform highp mat4 velto_MatrixVP;\n"
                                    "#ifdef VERTEX\n"
                                    "in highp vec4 in_POSITION0;\n"
                                    "out highp vec3 v_Direction;\n"
                                    "void main()\n"
                                    "{\n"
                                    "    v_Direction = in_POSITION0.xyz;\n"
                                    "    gl_Position = velto_MatrixVP * (velto_ObjectToWorld * in_POSITION0);\n"
                                    "}\n"
                                    "#endif\n"
                                    "#ifdef FRAGMENT\n"
                                    "in highp vec3 v_Direction;\n"
                                    "layout(location = 0) out mediump vec4 out_Color;\n"
                                    "void main()\n"
                                    "{\n"
                                    "    highp float h = normalize(v_Direction).y;\n"
                                    "    mediump vec3 above = mix(" + colour(kSkyHorizonColour) + ", " + colour(kSkyZenithColour) + ", sqrt(clamp(h, 0.0, 1.0)));\n"
                                    "    mediump vec3 below = mix(" + colour(kSkyHorizonColour) + ", vec3(0.55, 0.6, 0.65), clamp(-h * 3.0, 0.0, 1.0));\n"
                                    "    out_Color = vec4(h >= 0.0 ? above : below, 1.0);\n"
                                    "}\n"
                                    "#endif\n";
        // The callback holds program by reference, so it is valid just while this function runs
        // and must not be stored. It ignores its index and gives the same program for each.
        return MakeSkyBoxShaderDescription(kSkyShaderName, [&program](int) { return program; });
    }

    // The title shader's unlit texture with a shadow caster pass added: the figure isn't shaded
    // itself, but can still cast a shadow. The change is made to a copy, so the title shader stays
    // without that pass.
    ShaderAssetDescription MakeFlatFigureShaderDescription()
    {
        ShaderAssetDescription description = MakeTitleShaderDescription();
        description.name = kFlatFigureShaderName;
        description.subShaders.front().passes.push_back(MakeShadowCasterPass());
        return description;
    }

    ShaderAssetDescription MakeFigureShaderDescription()
    {
        ShaderAssetDescription description = MakeLitTextureShaderDescription();
        description.name = kFigureShaderName;
        // front() needs the description to have a subshader already. The pass is appended, so the
        // lit passes keep their places.
        description.subShaders.front().passes.push_back(MakeShadowCasterPass());
        return description;
    }

    // Draws the texture as it is, with no lighting and an alpha of 1 whatever the texture's alpha.
    // MakeFlatFigureShaderDescription builds on this description, so changes here reach that
    // shader too.
    ShaderAssetDescription MakeTitleShaderDescription()
    {
        ShaderAssetDescription description;
        description.name = kTitleShaderName;
        description.platforms = {9, 5};
        ShaderPropertyDescription mainTex;
        mainTex.name = "_MainTex";
        mainTex.description = "Texture";
        mainTex.type = 4;
        mainTex.defaultTexture = "white";
        description.properties.push_back(mainTex);
        ShaderVariantDescription variant;
        variant.programText =
            "#version 300 es\n"
            "uniform highp mat4 velto_ObjectToWorld;\n"
            "uniform highp mat4 velto_MatrixVP;\n"
            "uniform highp vec4 _MainTex_ST;\n"
            "#ifdef VERTEX\n"
            "in highp vec4 in_POSITION0;\n"
            "in highp vec4 in_TEXCOORD0;\n"
            "out highp vec2 v_UV;\n"
            "void main()\n"
            "{\n"
            "    v_UV = in_TEXCOORD0.xy * _MainTex_ST.xy + _MainTex_ST.zw;\n"
            "    gl_Position = velto_MatrixVP * (velto_ObjectToWorld * in_POSITION0);\n"
            "}\n"
            "#endif\n"
            "#ifdef FRAGMENT\n"
            "uniform lowp sampler2D _MainTex;\n"
            "in highp vec2 v_UV;\n"
            "layout(location = 0) out mediump vec4 out_Color;\n"
            "void main()\n"
            "{\n"
            "    out_Color = vec4(texture(_MainTex, v_UV).rgb, 1.0);\n"
            "}\n"
            "#endif\n";
        // The program reads no normal, so there are entries just for the position and the texture
        // coordinate.
        variant.channels = {{0, 0}, {4, 4}};
        // The same offset scheme as in the scrolling shader: two matrices of 64 bytes, then the
        // tiling and offset at 128.
        variant.parameters = {{"velto_ObjectToWorld", 0, 4, 4}, {"velto_MatrixVP", 64, 4, 4}, {"_MainTex_ST", 128, 4, 0}};
        variant.textures = {{"_MainTex", 0, 2}};
        ShaderPassDescription pass;
        pass.name = "FORWARD";
        pass.tags = {{"LIGHTMODE", "Always"}};
        pass.variants.push_back(variant);
        ShaderSubShaderDescription subShader;
        subShader.tags = {{"RenderType", "Opaque"}, {"QUEUE", "Geometry"}};
        subShader.passes.push_back(pass);
        description.subShaders.push_back(subShader);
        return description;
    }

    // The table is built on the first call and kept for the rest of the program, so the returned
    // reference stays valid and later calls cost nothing.
    const std::vector<GameSound>& GameSounds()
    {
        // Music loops of held chords, a noise burst for the shot, a rising sweep for a window, a square
        // beep and the plain test tone; 22050 Hz mono 16-bit keeps the bank small.
        static const std::vector<GameSound> sounds = [] {
            auto sound = [](BankSignal signal, float seconds, double frequency, double endFrequency, float amplitude, BankEnvelope envelope) {
                BankSubSound s;
                s.signal = signal;
                s.rate = 22050;
                s.channels = 1;
                // Rounded to whole frames: 0.25 seconds are 5512.5 frames and become 5513. Four
                // seconds make 88200 frames, or 176400 bytes at 16 bits each.
                s.frames = uint32_t(std::lround(seconds * 22050.0f));
                s.frequency = frequency;
                s.endFrequency = endFrequency;
                s.amplitude = amplitude;
                s.envelope = envelope;
                return s;
            };
            // Each row pairs a clip name with its recipe: signal, seconds, start and end
            // frequency, amplitude and envelope. A steady pitch is given twice and sweeps have two
            // different values; noise has no pitch and passes zeros. The names are how clips are
            // told apart, so each should appear once.
            return std::vector<GameSound>{
                {GameNames::kRunMusic, sound(BankSignal::kChord, 4.0f, 220.0, 220.0, 0.4f, {0.05f, 0.0f, 1.0f, 0.05f})},
                {GameNames::kWindowMusic, sound(BankSignal::kChord, 3.0f, 261.63, 261.63, 0.3f, {0.2f, 0.0f, 1.0f, 0.2f})},
                {GameNames::kMenuMusic, sound(BankSignal::kChord, 4.0f, 196.0, 196.0, 0.3f, {0.3f, 0.0f, 1.0f, 0.3f})},
                {GameNames::kShotClip, sound(BankSignal::kNoise, 0.25f, 0.0, 0.0, 0.6f, {0.005f, 0.1f, 0.3f, 0.1f})},
                {GameNames::kWindowOpenClip, sound(BankSignal::kSweep, 0.4f, 300.0, 900.0, 0.4f, {0.02f, 0.0f, 1.0f, 0.1f})},
                {GameNames::kBeepClip, sound(BankSignal::kSquare, 0.15f, 880.0, 880.0, 0.3f, {0.005f, 0.0f, 1.0f, 0.02f})},
                {GameNames::kTestToneClip, sound(BankSignal::kSine, 1.0f, 440.0, 440.0, 0.5f, {})},
                // The look's clips: a hit's falling blip, a pick-up's rising chime, a blast's long
                // noise and a button's click.
                {kHitClip, sound(BankSignal::kSweep, 0.15f, 700.0, 250.0, 0.5f, {0.002f, 0.0f, 1.0f, 0.05f})},
                {kPickupClip, sound(BankSignal::kSweep, 0.25f, 600.0, 1400.0, 0.35f, {0.005f, 0.0f, 1.0f, 0.08f})},
                {kBlastClip, sound(BankSignal::kNoise, 0.6f, 0.0, 0.0, 0.7f, {0.005f, 0.15f, 0.4f, 0.3f})},
                {kClickClip, sound(BankSignal::kSquare, 0.04f, 1200.0, 1200.0, 0.25f, {0.001f, 0.0f, 1.0f, 0.01f})},
                // The runner's running hum: a low square of whole periods in its one second, so that
                // it loops without a seam.
                {kRunLoopClip, sound(BankSignal::kSquare, 1.0f, 70.0, 70.0, 0.12f, {})},
                // A gun's overheating whine falling away, and a shot's whoosh past the runner.
                {kOverheatClip, sound(BankSignal::kSweep, 0.35f, 1100.0, 220.0, 0.35f, {0.005f, 0.0f, 1.0f, 0.1f})},
                {kNearMissClip, sound(BankSignal::kNoise, 0.18f, 0.0, 0.0, 0.3f, {0.06f, 0.0f, 1.0f, 0.1f})},
            };
        }();
        return sounds;
    }
}
