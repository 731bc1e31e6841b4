#pragma once
// The flag words of the transfers: transfer flags (one word per transfer, given at construction) and
// meta flags (one word per field, carried by its type-tree node).
#include <cstdint>

enum TransferInstructionFlags : uint32_t
{
    kNoTransferInstructionFlags = 0,
    // The object is read from or written to a serialized file: pointers take their file form.
    kTransferReadWriteFromSerializedFile = 0x1,
    // Type-tree generation: nodes carrying kMetaFlagNoIndex get no index.
    kTransferSkipUnindexedNodes = 0x20,
    // A mesh with a compression level is transferred in its raw form (its compressed record empty).
    kTransferRawMeshData = 0x40,
    // The stored data has the other byte order.
    kTransferSwapEndianess = 0x200,
    // Type-tree generation that produces the running layout for comparison with a stored tree.
    kTransferCompareLayout = 0x2000,
    // Object copies (write, read and their type-tree generations).
    kTransferObjectCopy = 0x4000,
    // The read runs on the loading thread.
    kTransferThreadedRead = 0x800000,
};

enum TransferMetaFlags : uint32_t
{
    kNoTransferMetaFlags = 0,
    // Carried by the character array of strings and by the fields of pointer records.
    kMetaFlagHidden = 0x1,
    // A pointer field that holds its target strongly (followed by the reference collector).
    kMetaFlagStrongPPtr = 0x40,
    // A byte field that holds a boolean (0 or 1).
    kMetaFlagByteIsBoolean = 0x100,
    // The node gets no index when the generating transfer's flags contain kTransferSkipUnindexedNodes.
    kMetaFlagNoIndex = 0x1000,
    // After this field's data the stream advances to the next multiple of 4.
    kMetaFlagAlignBytes = 0x4000,
    // Some node below this one carries kMetaFlagAlignBytes.
    kMetaFlagAnyChildAligns = 0x8000,
    // Carried by the vector and quaternion value fields of the transform family.
    kMetaFlagVectorValue = 0x200000,
    // Carried (with kMetaFlagHidden) by the two fields of a persistent pointer's record.
    kMetaFlagPPtrField = 0x800000,
};

// Node type flags.
enum TypeTreeNodeTypeFlags : uint8_t
{
    kTypeTreeNodeIsArray = 0x1,
};
