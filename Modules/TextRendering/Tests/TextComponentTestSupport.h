#pragma once
// The text component tests' world: the object model with transforms, meshes, mesh renderers,
// materials, textures, fonts, the GUI layer and the text components, and a static font made in
// memory whose glyph sizes make layouts easy to read.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Modules/TextRendering/Font.h"
#include "Runtime/Math/Vector3.h"

class GameObject;
class Material;

// A static font of size 10, ascent 8, line spacing 12, with material and texture: every printable
// ASCII character is a 5 x 7 glyph with advance 6; 'M' is 33 wide with advance 33; the space has
// no glyph and advance 10.
TextRendering::Font* MakeStaticTestFont(Material* material);

// An active game object with a Transform at the position.
GameObject* NewTextObject(const char* name, const Vector3f& position);

// The messages logged while it lives.
class TextMessageLog
{
public:
    TextMessageLog();
    ~TextMessageLog();
    TextMessageLog(const TextMessageLog&) = delete;
    TextMessageLog& operator=(const TextMessageLog&) = delete;
    int Count(const std::string& message) const;
    std::vector<std::string> messages;
};

// Each test starts with the text module running and no remembered default font, and ends with
// every generator released.
class TextComponentFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
};
