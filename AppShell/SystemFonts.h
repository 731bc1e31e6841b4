#pragma once
// The installed system fonts for the text renderer's font fallback: the font files under the font
// folders, read once, looked up by family and traits. The four East Asian families the device's
// fallback list names are not installed on this desktop; a lookup of one of them answers the
// installed DejaVu Sans face of the traits instead, so the fallback still finds a face.
#include <string>
#include <vector>

// One face of a font file as the catalogue read it.
struct SystemFontFace
{
    std::string path;
    long faceIndex = 0;
    std::string fontName;    // the face's PostScript name (the family and style when it has none)
    std::string familyName;
    std::string styleName;
    bool bold = false;
    bool italic = false;
};

// The family that stands in for one of the fallback list's families when that is not installed.
constexpr const char* kSystemFontStandInFamily = "DejaVu Sans";

class SystemFontCatalogue
{
public:
    // Reads every font file (".ttf", ".otf", ".ttc", any case) below the folders, in the folders'
    // order, each folder's files in name order; unreadable files and folders are skipped.
    explicit SystemFontCatalogue(const std::vector<std::string>& folders);

    // The best face of the family (compared without regard to case): the one with both traits,
    // else the requested boldness, else the requested slant, else the family's regular face; among
    // equals a regular style name ("Regular", "Book", "Normal", "Roman") first, then the first read.
    // An uninstalled family of the fallback list answers the stand-in family's face. Nothing: an
    // empty face (empty path and names, both flags false).
    SystemFontFace Find(const char* family, bool bold, bool italic) const;

    const std::vector<SystemFontFace>& Faces() const { return m_Faces; }

private:
    const SystemFontFace* Best(const char* family, bool bold, bool italic) const;
    std::vector<SystemFontFace> m_Faces;
};

// The desktop's font folders: "$XDG_DATA_HOME/fonts" (or "~/.local/share/fonts"), "~/.fonts",
// "/usr/local/share/fonts", "/usr/share/fonts".
std::vector<std::string> SystemFontFolders();
// The lookup over the desktop's folders, read on the first call.
SystemFontFace FindSystemFont(const char* family, bool bold, bool italic);
