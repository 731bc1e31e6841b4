/*
 * Puts test content into a bundle folder: catalog bytes go under Data/Resources/Catalog by name,
 * and existing files are copied into Data/Raw. Both writers stop at the first failure, describe it
 * in `error` and leave the files already written in place.
 */
#include "Testing/ContentBuilder/CatalogFileWriter.h"

#include <filesystem>
#include <fstream>
#include <system_error>

namespace contentbuilder
{
    bool IsCatalogFileName(const std::string& name)
    {
        if (name.empty())
            return false;
        size_t start = 0;
        // The bound includes name.size() so that a trailing slash yields one more, empty part:
        // "a/" gives "a" and then "", and is refused. "/a" and "a//b" fail on an empty part too.
        while (start <= name.size())
        {
            size_t end = name.find('/', start);
            if (end == std::string::npos)
                end = name.size();
            const std::string part = name.substr(start, end - start);
            if (part.empty() || part == "." || part == "..")
                return false;
            start = end + 1;
        }
        return true;
    }

    bool WriteCatalogFiles(const std::string& bundleFolder, const std::vector<CatalogFile>& files, std::string& error)
    {
        const std::filesystem::path catalog = std::filesystem::path(bundleFolder) / "Data" / "Resources" / "Catalog";
        for (const CatalogFile& file : files)
        {
            // Checked before joining, because an absolute name would replace the catalog path and
            // ".." would step out of it.
            if (!IsCatalogFileName(file.name))
            {
                error = "the catalog file name \"" + file.name + "\" is not an asset name";
                return false;
            }
            const std::filesystem::path path = catalog / file.name;
            // This error is not read: if the folder is missing, the stream fails to open and the
            // check below reports it.
            std::error_code made;
            std::filesystem::create_directories(path.parent_path(), made);
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(file.bytes.data(), std::streamsize(file.bytes.size()));
            out.close();
            // Tested after close, since buffered bytes may reach the disk only then.
            if (!out)
            {
                error = "the catalog file " + path.string() + " could not be written";
                return false;
            }
        }
        return true;
    }

    bool CopyStreamingFiles(const std::string& bundleFolder, const std::vector<std::string>& files, std::string& error)
    {
        const std::filesystem::path raw = std::filesystem::path(bundleFolder) / "Data" / "Raw";
        for (const std::string& file : files)
        {
            std::error_code failed;
            // Done inside the loop, so an empty list creates no folder.
            std::filesystem::create_directories(raw, failed);
            const std::filesystem::path source(file);
            // Only the file name is kept, so of two sources with the same name the later one wins.
            if (!failed)
                std::filesystem::copy_file(source, raw / source.filename(), std::filesystem::copy_options::overwrite_existing, failed);
            if (failed)
            {
                error = "the streaming file " + file + " could not be copied: " + failed.message();
                return false;
            }
        }
        return true;
    }
}
