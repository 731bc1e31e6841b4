#pragma once
// The bundle's asset-catalog files (--catalog-file): data assets the player serves under "res:"
// paths, written into the bundle's "Data/Resources/Catalog" folder, one file per asset name.
#include <string>
#include <vector>

namespace contentbuilder
{
    struct CatalogFile
    {
        std::string name;   // the asset name: "Level" is served as "res:Level" and "res:/Level"
        std::string bytes;  // its contents
    };

    // Whether the name can be a catalog file's: not empty, no "." or ".." part, no empty part.
    bool IsCatalogFileName(const std::string& name);
    // Writes each file below the bundle folder (its folders made as needed). False with the file
    // and the problem in error.
    [[nodiscard]] bool WriteCatalogFiles(const std::string& bundleFolder, const std::vector<CatalogFile>& files, std::string& error);

    // Copies each file into the bundle's "Data/Raw" folder under its own file name (--video-clip). False with the file and the
    // problem in error.
    [[nodiscard]] bool CopyStreamingFiles(const std::string& bundleFolder, const std::vector<std::string>& files, std::string& error);
}
