#pragma once
// Branch-free pseudo-inverse of a 3x3 matrix through its singular value decomposition, for
// geometry code whose matrices may be degenerate.
#include "Runtime/Math/Vector4.h"

// A 3x3 matrix as three columns of four floats; the fourth lane is not used.
struct Matrix3x3Columns
{
    Vector4f columns[3];
};

// V * pseudo-inverse(Sigma) * U^T; singular values below 1e-6 in magnitude invert to 0. The
// fourth lane of each result column is 0.
Matrix3x3Columns InvertMatrix3x3Svd(const Matrix3x3Columns& m);
