#pragma once
// The shop's and the inventory's driver, declared into "VeltoPlayerTests.dll" with the others
// (ShopProbeScript.cpp).
namespace managed
{
    struct Image;
}

namespace PlayerTests
{
    void DeclareShopProbeScript(managed::Image* image);
}
