#pragma once
// A fixed stack of 16 matrices for saving and restoring the device's matrices (GL push and pop):
// depth 1 after Reset with identity in entry 0; at most 15 matrices can be saved.
#include "Runtime/Math/Matrix4x4.h"

class MatrixStack
{
public:
    static constexpr int kCapacity = 16;

    MatrixStack() { Reset(); }
    void Reset();
    // Saves the matrix; at depth 16 logs "Matrix stack full depth reached" and changes nothing.
    void Push(const Matrix4x4f& matrix);
    // Drops the last saved matrix; with none logs "Matrix stack empty" and changes nothing.
    void Pop();
    // After a Pop: the matrix the matching Push saved.
    const Matrix4x4f& GetMatrix() const { return m_Entries[m_Depth - 1]; }
    int GetDepth() const { return m_Depth; }

private:
    Matrix4x4f m_Entries[kCapacity];
    int m_Depth = 1;
};
