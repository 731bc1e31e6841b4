#pragma once
// Four-lane sign patterns of 1 and -1 for vector and quaternion arithmetic (multiplying by one
// flips the signs of chosen lanes).
struct alignas(16) SignVector4
{
    float v[4];
};

extern const SignVector4 kSignPPPP;  // ( 1,  1,  1,  1)
extern const SignVector4 kSignMMMM;  // (-1, -1, -1, -1)
extern const SignVector4 kSignPMPM;  // ( 1, -1,  1, -1)
extern const SignVector4 kSignMPMP;  // (-1,  1, -1,  1)
extern const SignVector4 kSignPPMM;  // ( 1,  1, -1, -1)
extern const SignVector4 kSignMMPP;  // (-1, -1,  1,  1)
extern const SignVector4 kSignPMMP;  // ( 1, -1, -1,  1)
extern const SignVector4 kSignMPPM;  // (-1,  1,  1, -1)
