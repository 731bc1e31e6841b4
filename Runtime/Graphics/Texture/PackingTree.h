#pragma once
// The rectangle packing tree of texture atlases: a binary tree of split nodes over one atlas page.
// Each insertion walks the tree for a free leaf that can take the rectangle (with its padding),
// splits it until the rectangle fills a leaf and marks that leaf used. Padding may be dropped where a
// rectangle meets the atlas's right or top edge, sizes may be shrunk to fit a node that spans the
// whole atlas, and block-compressed atlases split at multiples of 4 texels. Also here: finishing
// the atlas texture once its pixels are in place.
#include <cstdint>

class Texture2D;

// Which atlas edges a node touches.
enum PackingTreeBorder : uint32_t
{
    kPackingBorderLeft = 1u << 0,
    kPackingBorderRight = 1u << 1,
    kPackingBorderBottom = 1u << 2,
    kPackingBorderTop = 1u << 3,
    kPackingBorderAll = 15u,
};

struct PackingTreeNode
{
    PackingTreeNode() = default;
    // Frees both subtrees.
    ~PackingTreeNode();
    PackingTreeNode(const PackingTreeNode&) = delete;
    PackingTreeNode& operator=(const PackingTreeNode&) = delete;

    bool IsLeaf() const { return first == nullptr; }

    PackingTreeNode* first = nullptr;   // owned; null for a leaf
    PackingTreeNode* second = nullptr;  // owned; null for a leaf
    float x = 0, y = 0, width = 0, height = 0;  // texels
    uint32_t borderFlags = 0;
    uint8_t used = 0;
};

namespace PackingTree
{
    // Frees both subtrees, clears the border flags and the used byte (the caller then sets the
    // node's rectangle and flags; a root takes the whole atlas and kPackingBorderAll).
    void Reset(PackingTreeNode& node);

    // Places a width x height rectangle in the tree under node: the leaf that now holds it, or null
    // when it does not fit. align puts split positions on multiples of 4 texels; shrinkToFit scales
    // a rectangle larger than a node spanning the atlas down to it (width and height then hold the
    // scaled size).
    PackingTreeNode* Insert(PackingTreeNode& node, float& width, float& height, bool align, bool shrinkToFit, float paddingX, float paddingY);
}

// Ends the making of a packed texture: its mip levels are rebuilt from level 0 (not for
// block-compressed formats), it stops being readable when asked, then it wakes as made by code,
// which uploads it.
void FinishPackedTexture(Texture2D& texture, bool giveUpCPUCopy);
