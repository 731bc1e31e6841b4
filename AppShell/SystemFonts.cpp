/*
 * Scans font folders with FreeType into a flat list of faces and picks the best match by family
 * and traits. The constructor fills the list once, and lookups then only read it. Scan order
 * matters, because the first of equally scored faces wins. If FreeType does not start, the list
 * stays empty and each lookup answers an empty face.
 */
#include "AppShell/SystemFonts.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <strings.h>

#include "AppShell/DeviceInfo.h"

namespace
{
    bool SystemFontsIsFontFile(const std::filesystem::path& path)
    {
        std::string extension = path.extension().string();
        // The lambda takes unsigned char because tolower is undefined for negative char values.
        std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        return extension == ".ttf" || extension == ".otf" || extension == ".ttc";
    }

    bool SystemFontsIsRegularStyle(const std::string& style)
    {
        for (const char* regular : {"Regular", "Book", "Normal", "Roman"})
            if (strcasecmp(style.c_str(), regular) == 0)
                return true;
        return false;
    }

    void SystemFontsReadFile(FT_Library library, const std::string& path, std::vector<SystemFontFace>& faces)
    {
        // The real count is known only after the first face opens, so 1 gets the loop started; a
        // collection of three then reads indices 0, 1 and 2.
        long count = 1;
        for (long index = 0; index < count; ++index)
        {
            FT_Face face = nullptr;
            if (FT_New_Face(library, path.c_str(), index, &face) != 0)
                return;
            count = face->num_faces;
            if (face->family_name != nullptr)
            {
                SystemFontFace read;
                read.path = path;
                read.faceIndex = index;
                read.familyName = face->family_name;
                read.styleName = face->style_name != nullptr ? face->style_name : "";
                const char* postScript = FT_Get_Postscript_Name(face);
                // Without a PostScript name, family "Foo" with style "Bold" becomes "Foo Bold",
                // and with no style just "Foo".
                read.fontName = postScript != nullptr ? postScript : read.familyName + (read.styleName.empty() ? "" : " " + read.styleName);
                read.bold = (face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
                read.italic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
                faces.push_back(read);
            }
            // The names were copied into strings above, since FreeType's own go away with the
            // face.
            FT_Done_Face(face);
        }
    }

    bool SystemFontsIsFallbackFamily(const char* family)
    {
        const char* const* list = FallbackFontListFor(nullptr);
        for (int i = 0; i < 4; ++i)
            if (strcasecmp(list[i], family) == 0)
                return true;
        return false;
    }
}

SystemFontCatalogue::SystemFontCatalogue(const std::vector<std::string>& folders)
{
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        return;
    for (const std::string& folder : folders)
    {
        std::error_code error;
        std::vector<std::string> files;
        std::filesystem::recursive_directory_iterator it(folder, std::filesystem::directory_options::skip_permission_denied, error);
        for (; !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
        {
            // A separate error code keeps one unreadable entry from ending the walk, which stops
            // once the iterator's own error is set.
            std::error_code kindError;
            if (it->is_regular_file(kindError) && SystemFontsIsFontFile(it->path()))
                files.push_back(it->path().string());
        }
        // Directory iteration order is unspecified; sorting makes ties in Best come out the same
        // on each run.
        std::sort(files.begin(), files.end());
        for (const std::string& file : files)
            SystemFontsReadFile(library, file, m_Faces);
    }
    FT_Done_FreeType(library);
}

const SystemFontFace* SystemFontCatalogue::Best(const char* family, bool bold, bool italic) const
{
    const SystemFontFace* best = nullptr;
    // Below the lowest score of 0, so a family match with neither trait still beats no face.
    int bestScore = -1;
    for (const SystemFontFace& face : m_Faces)
    {
        if (strcasecmp(face.familyName.c_str(), family) != 0)
            continue;
        // Both traits, then boldness, then slant; a regular style name breaks a tie.
        const int score = (face.bold == bold ? 4 : 0) + (face.italic == italic ? 2 : 0) + (SystemFontsIsRegularStyle(face.styleName) ? 1 : 0);
        // Strictly greater keeps the earlier face on a tie. Asked for bold upright, a bold italic
        // face scores 4 and a "Regular" one 2 + 1 = 3, so boldness wins.
        if (score > bestScore)
        {
            // Points into m_Faces, so it holds only while that vector is unchanged; Find returns a
            // copy.
            best = &face;
            bestScore = score;
        }
    }
    return best;
}

SystemFontFace SystemFontCatalogue::Find(const char* family, bool bold, bool italic) const
{
    if (family == nullptr || family[0] == 0)
        return SystemFontFace();
    const SystemFontFace* face = Best(family, bold, italic);
    if (face == nullptr && SystemFontsIsFallbackFamily(family))
        face = Best(kSystemFontStandInFamily, bold, italic);
    return face != nullptr ? *face : SystemFontFace();
}

std::vector<std::string> SystemFontFolders()
{
    std::vector<std::string> folders;
    const char* home = std::getenv("HOME");
    // Relative paths are ignored, as they would depend on the working directory.
    const bool haveHome = home != nullptr && home[0] == '/';
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome != nullptr && dataHome[0] == '/')
        folders.push_back(std::string(dataHome) + "/fonts");
    else if (haveHome)
        folders.push_back(std::string(home) + "/.local/share/fonts");
    if (haveHome)
        folders.push_back(std::string(home) + "/.fonts");
    folders.push_back("/usr/local/share/fonts");
    folders.push_back("/usr/share/fonts");
    return folders;
}

SystemFontFace FindSystemFont(const char* family, bool bold, bool italic)
{
    // Built by the first caller and kept for the process's life, so that call pays for the whole
    // scan and fonts installed later are not seen.
    static const SystemFontCatalogue catalogue(SystemFontFolders());
    return catalogue.Find(family, bold, italic);
}
