/*
 * Places rectangles in an atlas by cutting free leaves in two, and finishes the atlas texture
 * afterwards. Insert walks the tree and offers each free or used leaf it meets to InsertIntoLeaf,
 * which returns null to send the walk on to the next leaf. A leaf that is too big gets two
 * children, and the search goes on in the first while the second stays free for later insertions.
 * The tree owns its nodes, so freeing or resetting a root ends the life of the leaves Insert
 * returned.
 */
#include "Runtime/Graphics/Texture/PackingTree.h"

#include <algorithm>
#include <vector>

#include "Runtime/Graphics/Texture/Texture2D.h"

namespace
{
    // The leftover a node may keep beside a rectangle and still count as filled.
    constexpr float kExactFitSlack = 0.00001f;

    // The split position v raised to the next multiple of 4 texels when aligning.
    float SplitPosition(float v, bool align)
    {
        if (!align)
            return v;
        // With whole texels, 5 becomes 8 and 8 stays 8.
        const int whole = int(v);
        return float((whole + 3) & ~3);
    }

    PackingTreeNode* NewChild(float x, float y, float width, float height, uint32_t flags)
    {
        PackingTreeNode* child = new PackingTreeNode();
        child->x = x;
        child->y = y;
        child->width = width;
        child->height = height;
        child->borderFlags = flags;
        return child;
    }

    // Tries one free leaf: fits the rectangle, splitting the leaf until a child is filled by it.
    // Paddings changed at the atlas's edges hold for the splits below this leaf.
    PackingTreeNode* InsertIntoLeaf(PackingTreeNode* node, float& w, float& h, bool align, bool shrinkToFit, float padX, float padY)
    {
        for (;;)
        {
            // A used node has no children and so still counts as a leaf in Insert's walk; it is
            // turned away here.
            if (node->used != 0)
                return nullptr;
            const float W = node->width, H = node->height;

            if (shrinkToFit)
            {
                float scaleX = 1.0f, scaleY = 1.0f;
                const uint32_t horizontal = kPackingBorderLeft | kPackingBorderRight;
                const uint32_t vertical = kPackingBorderBottom | kPackingBorderTop;
                // An axis is scaled only in a node touching both of its edges. The smaller factor
                // goes to both sides to keep the proportions: 2048x1024 in a 1024x1024 root
                // becomes 1024x512.
                if ((node->borderFlags & horizontal) == horizontal && w > W)
                    scaleX = W / w;
                if ((node->borderFlags & vertical) == vertical && h > H)
                    scaleY = H / h;
                const float scale = std::min(scaleX, scaleY);
                w *= scale;
                h *= scale;
            }

            // A rectangle on the atlas's right or top edge needs no padding beyond it.
            if (!(w <= W - padX + 0.5f))
            {
                if ((node->borderFlags & kPackingBorderRight) == 0 || !(w <= W))
                    return nullptr;
                // The padding shrinks to the room that is left, so the leftover on this axis
                // passes the fill test below.
                padX = W - w;
            }
            if (!(h <= H - padY + 0.5f))
            {
                if ((node->borderFlags & kPackingBorderTop) == 0 || !(h <= H))
                    return nullptr;
                padY = H - h;
            }

            const float leftoverX = W - w, leftoverY = H - h;
            // Up to twice the padding may stay free: 100 wide with padding 2 fills a leaf of 104.
            // Aligned leaves may also keep under 4 texels; without that, a width of 5 in a leaf of
            // 8 would be split at 8 again and again.
            if ((leftoverX <= std::max(2.0f * padX, kExactFitSlack) && leftoverY <= std::max(2.0f * padY, kExactFitSlack)) ||
                (align && leftoverX < 4.0f && leftoverY < 4.0f))
            {
                node->used = 1;
                return node;
            }

            const uint32_t flags = node->borderFlags;
            // The axis with more room is cut first. For 100x200 with padding 2 in a 1024x1024
            // root, the cut at x = 102 leaves 922x1024 free; the first child is then cut at y =
            // 202, and its 102x202 part is filled.
            if (leftoverX > leftoverY)
            {
                const float v = SplitPosition(w + padX, align);
                // Each child loses the flag of the edge on the cut side, because the padding and
                // shrink rules above rely on flags naming real atlas edges.
                node->first = NewChild(node->x, node->y, v, H, flags & (kPackingBorderLeft | kPackingBorderBottom | kPackingBorderTop));
                node->second = NewChild(node->x + v, node->y, W - v, H, flags & (kPackingBorderRight | kPackingBorderBottom | kPackingBorderTop));
            }
            else
            {
                const float v = SplitPosition(h + padY, align);
                node->first = NewChild(node->x, node->y, W, v, flags & (kPackingBorderLeft | kPackingBorderRight | kPackingBorderBottom));
                node->second = NewChild(node->x, node->y + v, W, H - v, flags & (kPackingBorderLeft | kPackingBorderRight | kPackingBorderTop));
            }
            node = node->first;
        }
    }

    // Frees the subtrees below node without recursion (a tree of many insertions grows deep).
    void FreeSubtrees(PackingTreeNode& node)
    {
        std::vector<PackingTreeNode*> pending;
        for (PackingTreeNode* child : {node.first, node.second})
            if (child != nullptr)
                pending.push_back(child);
        node.first = node.second = nullptr;
        while (!pending.empty())
        {
            PackingTreeNode* current = pending.back();
            pending.pop_back();
            for (PackingTreeNode* child : {current->first, current->second})
                if (child != nullptr)
                    pending.push_back(child);
            // The links must be null before the delete: the destructor calls FreeSubtrees again
            // and would free children that are already pending.
            current->first = current->second = nullptr;
            delete current;
        }
    }
}

PackingTreeNode::~PackingTreeNode() { FreeSubtrees(*this); }

namespace PackingTree
{
    void Reset(PackingTreeNode& node)
    {
        FreeSubtrees(node);
        node.borderFlags = 0;
        node.used = 0;
    }

    PackingTreeNode* Insert(PackingTreeNode& root, float& width, float& height, bool align, bool shrinkToFit, float paddingX, float paddingY)
    {
        // Depth first, first child before second: the leaves in the order the splits made them.
        std::vector<PackingTreeNode*> pending{&root};
        while (!pending.empty())
        {
            PackingTreeNode* node = pending.back();
            pending.pop_back();
            if (!node->IsLeaf())
            {
                pending.push_back(node->second);
                pending.push_back(node->first);
                continue;
            }
            // Paddings go in by value, so each leaf starts from the requested ones; a size shrunk
            // for one leaf stays shrunk for the next and for the caller.
            if (PackingTreeNode* placed = InsertIntoLeaf(node, width, height, align, shrinkToFit, paddingX, paddingY))
                return placed;
        }
        return nullptr;
    }
}

void FinishPackedTexture(Texture2D& texture, bool giveUpCPUCopy)
{
    if (!IsBlockCompressedTextureFormat(texture.GetEffectiveFormat()))
        texture.RebuildMipMap();
    if (giveUpCPUCopy)
    {
        texture.SetIsReadable(false);
        texture.MarkMadeUnreadable();
    }
    // Comes last so that the wake finds the rebuilt mip levels and the final readable state.
    texture.AwakeAfterLoad(kDefaultAwakeFromLoad);
}
