#pragma once
// The script of the asset-catalog process test, declared into "VeltoPlayerTests.dll" with the
// others (CatalogReadScript.cpp).
namespace managed
{
    struct Image;
}

namespace PlayerTests
{
    void DeclareCatalogReadScript(managed::Image* image);
}
