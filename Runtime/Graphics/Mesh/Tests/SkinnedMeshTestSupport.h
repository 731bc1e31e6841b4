#pragma once
// Skinned meshes built in code for the skinning tests and benchmarks. Each builder fills an existing
// (empty) mesh; compile SkinnedMeshTestSupport.cpp into the test executable.
#include <cstdint>

class Mesh;

// A 100 x 100 grid in the xz plane (position, normal, tangent in stream 0; 10,000 vertices, one
// sub-mesh of triangles), weighted to four of 32 bones per vertex (weights 0.4, 0.3, 0.2, 0.1) with
// 32 identity bind poses.
inline constexpr int kSkinGridSide = 100;
inline constexpr int kSkinGridVertexCount = kSkinGridSide * kSkinGridSide;
inline constexpr int kSkinGridBoneCount = 32;
void BuildSkinGridMesh(Mesh& mesh);

// A cylinder standing on the origin along +y (radius 0.15, height 2, 24 sides, 12 rings of 25
// vertices each: position, normal, tangent), skinned to three bones "Bone0" (root, at y 0),
// "Bone1" (y 2/3) and "Bone2" (y 4/3) with their bind poses (the inverse bone positions). Each
// vertex takes its ring's nearest two bones (weights summing to 1). The bone name hashes are the
// CRC-32 of the bone paths "Bone0", "Bone0/Bone1", "Bone0/Bone1/Bone2"; the root bone's is
// "Bone0"'s. One blend-shape channel "Bulge" (name hash the CRC-32 of "Bulge") of two frames with
// full weights 50 and 100: frame 0 moves every vertex of the two middle rings (5 and 6) out along
// its normal by 0.05, frame 1 by 0.1 (frames with normals, whose normal deltas are zero).
inline constexpr int kSkinCylinderSides = 24;
inline constexpr int kSkinCylinderRings = 12;
inline constexpr int kSkinCylinderVertexCount = (kSkinCylinderSides + 1) * kSkinCylinderRings;
inline constexpr float kSkinCylinderRadius = 0.15f;
inline constexpr float kSkinCylinderHeight = 2.0f;
void BuildSkinCylinderMesh(Mesh& mesh);
// The CRC-32 of a bone path as the cylinder's bone name hashes use it.
uint32_t SkinBonePathHash(const char* path);
