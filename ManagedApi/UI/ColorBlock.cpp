#include "ManagedApi/UI/ColorBlock.h"

#include "ManagedApi/CoreModule/ValueRecords.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine::UI
{
    namespace
    {
        managed::Class* g_AnimationTriggers = nullptr;

        Color FromBytes(uint8_t r, uint8_t g, uint8_t b, uint8_t a) { return Color32_ToColor(Color32{r, g, b, a}); }

        Color ColorBlock_get_normalColor(ColorBlock* self) { return self->m_NormalColor; }
        void ColorBlock_set_normalColor(ColorBlock* self, Color value) { self->m_NormalColor = value; }
        Color ColorBlock_get_highlightedColor(ColorBlock* self) { return self->m_HighlightedColor; }
        void ColorBlock_set_highlightedColor(ColorBlock* self, Color value) { self->m_HighlightedColor = value; }
        Color ColorBlock_get_pressedColor(ColorBlock* self) { return self->m_PressedColor; }
        void ColorBlock_set_pressedColor(ColorBlock* self, Color value) { self->m_PressedColor = value; }
        Color ColorBlock_get_disabledColor(ColorBlock* self) { return self->m_DisabledColor; }
        void ColorBlock_set_disabledColor(ColorBlock* self, Color value) { self->m_DisabledColor = value; }
        float ColorBlock_get_colorMultiplier(ColorBlock* self) { return self->m_ColorMultiplier; }
        void ColorBlock_set_colorMultiplier(ColorBlock* self, float value) { self->m_ColorMultiplier = value; }
        float ColorBlock_get_fadeDuration(ColorBlock* self) { return self->m_FadeDuration; }
        void ColorBlock_set_fadeDuration(ColorBlock* self, float value) { self->m_FadeDuration = value; }

        bool ColorBlock_EqualsBlock(ColorBlock* self, ColorBlock other) { return ColorBlock_Equals(*self, other); }
        bool ColorBlock_EqualsObject(ColorBlock* self, managed::Object* other)
        {
            if (other == nullptr || managed::ObjectGetClass(other) != managed::ClassOf<ColorBlock>())
                return false;
            return ColorBlock_Equals(*self, *static_cast<ColorBlock*>(managed::ObjectUnbox(other)));
        }
        bool ColorBlock_op_Equality(ColorBlock a, ColorBlock b) { return ColorBlock_Equals(a, b); }
        bool ColorBlock_op_Inequality(ColorBlock a, ColorBlock b) { return !ColorBlock_Equals(a, b); }
        // The structure hash of the record's bytes.
        int32_t ColorBlock_GetHashCode(ColorBlock* self)
        {
            uint32_t hash = 2166136261u;
            const auto* bytes = reinterpret_cast<const unsigned char*>(self);
            for (size_t i = 0; i < sizeof(ColorBlock); ++i)
                hash = (hash ^ bytes[i]) * 16777619u;
            return int32_t(hash);
        }

        managed::String* AnimationTriggers_get_normalTrigger(AnimationTriggers* self) { return self->m_NormalTrigger; }
        void AnimationTriggers_set_normalTrigger(AnimationTriggers* self, managed::String* value) { self->m_NormalTrigger = value; }
        managed::String* AnimationTriggers_get_highlightedTrigger(AnimationTriggers* self) { return self->m_HighlightedTrigger; }
        void AnimationTriggers_set_highlightedTrigger(AnimationTriggers* self, managed::String* value) { self->m_HighlightedTrigger = value; }
        managed::String* AnimationTriggers_get_pressedTrigger(AnimationTriggers* self) { return self->m_PressedTrigger; }
        void AnimationTriggers_set_pressedTrigger(AnimationTriggers* self, managed::String* value) { self->m_PressedTrigger = value; }
        managed::String* AnimationTriggers_get_disabledTrigger(AnimationTriggers* self) { return self->m_DisabledTrigger; }
        void AnimationTriggers_set_disabledTrigger(AnimationTriggers* self, managed::String* value) { self->m_DisabledTrigger = value; }
    }

    ColorBlock ColorBlock_get_defaultColorBlock()
    {
        ColorBlock block;
        block.m_NormalColor = FromBytes(255, 255, 255, 255);
        block.m_HighlightedColor = FromBytes(245, 245, 245, 255);
        block.m_PressedColor = FromBytes(200, 200, 200, 255);
        block.m_DisabledColor = FromBytes(200, 200, 200, 128);
        block.m_ColorMultiplier = 1.0f;
        block.m_FadeDuration = 0.1f;
        return block;
    }

    bool ColorBlock_Equals(const ColorBlock& a, const ColorBlock& b)
    {
        return Color_op_Equality(a.m_NormalColor, b.m_NormalColor) && Color_op_Equality(a.m_HighlightedColor, b.m_HighlightedColor) &&
               Color_op_Equality(a.m_PressedColor, b.m_PressedColor) && Color_op_Equality(a.m_DisabledColor, b.m_DisabledColor) &&
               a.m_ColorMultiplier == b.m_ColorMultiplier && a.m_FadeDuration == b.m_FadeDuration;
    }

    void AnimationTriggers_ctor(AnimationTriggers* self)
    {
        self->m_NormalTrigger = managed::StringNew("Normal");
        self->m_HighlightedTrigger = managed::StringNew("Highlighted");
        self->m_PressedTrigger = managed::StringNew("Pressed");
        self->m_DisabledTrigger = managed::StringNew("Disabled");
    }

    AnimationTriggers* AnimationTriggers_New()
    {
        auto* triggers = static_cast<AnimationTriggers*>(managed::ObjectNew(g_AnimationTriggers));
        AnimationTriggers_ctor(triggers);
        return triggers;
    }
}

void DeclareUIColorBlock(managed::Image* image)
{
    using namespace managed;
    using namespace VeltoEngine::UI;
    const char* ns = "VeltoEngine.UI";
    Image* core = ImageFromName("VeltoEngine.CoreModule.dll");
    Class* serializeField = ClassFromName(core, "VeltoEngine", "SerializeField");
    Class* formerly = ClassFromName(core, "VeltoEngine.Serialization", "FormerlySerializedAsAttribute");

    auto block = DeclareValueType<ColorBlock>(image, ns, "ColorBlock", kClassPublic | kClassSealed | kClassSerializable);
    block.Field("m_NormalColor", &ColorBlock::m_NormalColor, kFieldPrivate).Attribute(serializeField).Attribute(formerly, {"normalColor"});
    block.Field("m_HighlightedColor", &ColorBlock::m_HighlightedColor, kFieldPrivate)
        .Attribute(serializeField)
        .Attribute(formerly, {"highlightedColor"})
        .Attribute(formerly, {"m_SelectedColor"});
    block.Field("m_PressedColor", &ColorBlock::m_PressedColor, kFieldPrivate).Attribute(serializeField).Attribute(formerly, {"pressedColor"});
    block.Field("m_DisabledColor", &ColorBlock::m_DisabledColor, kFieldPrivate).Attribute(serializeField).Attribute(formerly, {"disabledColor"});
    block.Field("m_ColorMultiplier", &ColorBlock::m_ColorMultiplier, kFieldPrivate).Attribute(serializeField);
    block.Field("m_FadeDuration", &ColorBlock::m_FadeDuration, kFieldPrivate).Attribute(serializeField).Attribute(formerly, {"fadeDuration"});
    block.InstanceMethod<&ColorBlock_get_normalColor>("get_normalColor");
    block.InstanceMethod<&ColorBlock_set_normalColor>("set_normalColor");
    block.InstanceMethod<&ColorBlock_get_highlightedColor>("get_highlightedColor");
    block.InstanceMethod<&ColorBlock_set_highlightedColor>("set_highlightedColor");
    block.InstanceMethod<&ColorBlock_get_pressedColor>("get_pressedColor");
    block.InstanceMethod<&ColorBlock_set_pressedColor>("set_pressedColor");
    block.InstanceMethod<&ColorBlock_get_disabledColor>("get_disabledColor");
    block.InstanceMethod<&ColorBlock_set_disabledColor>("set_disabledColor");
    block.InstanceMethod<&ColorBlock_get_colorMultiplier>("get_colorMultiplier");
    block.InstanceMethod<&ColorBlock_set_colorMultiplier>("set_colorMultiplier");
    block.InstanceMethod<&ColorBlock_get_fadeDuration>("get_fadeDuration");
    block.InstanceMethod<&ColorBlock_set_fadeDuration>("set_fadeDuration");
    block.Method<&ColorBlock_get_defaultColorBlock>("get_defaultColorBlock");
    block.InstanceMethod<&ColorBlock_EqualsObject>("Equals", kMethodPublic | kMethodVirtual);
    block.InstanceMethod<&ColorBlock_EqualsBlock>("Equals");
    block.InstanceMethod<&ColorBlock_GetHashCode>("GetHashCode", kMethodPublic | kMethodVirtual);
    block.Method<&ColorBlock_op_Equality>("op_Equality");
    block.Method<&ColorBlock_op_Inequality>("op_Inequality");

    auto triggers = DeclareClass<AnimationTriggers>(image, ns, "AnimationTriggers", nullptr, kClassPublic | kClassSerializable);
    g_AnimationTriggers = triggers.Get();
    triggers.Field("m_NormalTrigger", &AnimationTriggers::m_NormalTrigger, kFieldPrivate).Attribute(serializeField).Attribute(formerly, {"normalTrigger"});
    triggers.Field("m_HighlightedTrigger", &AnimationTriggers::m_HighlightedTrigger, kFieldPrivate)
        .Attribute(serializeField)
        .Attribute(formerly, {"highlightedTrigger"})
        .Attribute(formerly, {"m_SelectedTrigger"});
    triggers.Field("m_PressedTrigger", &AnimationTriggers::m_PressedTrigger, kFieldPrivate).Attribute(serializeField).Attribute(formerly, {"pressedTrigger"});
    triggers.Field("m_DisabledTrigger", &AnimationTriggers::m_DisabledTrigger, kFieldPrivate)
        .Attribute(serializeField)
        .Attribute(formerly, {"disabledTrigger"});
    triggers.InstanceMethod<&AnimationTriggers_ctor>(".ctor");
    triggers.InstanceMethod<&AnimationTriggers_get_normalTrigger>("get_normalTrigger");
    triggers.InstanceMethod<&AnimationTriggers_set_normalTrigger>("set_normalTrigger");
    triggers.InstanceMethod<&AnimationTriggers_get_highlightedTrigger>("get_highlightedTrigger");
    triggers.InstanceMethod<&AnimationTriggers_set_highlightedTrigger>("set_highlightedTrigger");
    triggers.InstanceMethod<&AnimationTriggers_get_pressedTrigger>("get_pressedTrigger");
    triggers.InstanceMethod<&AnimationTriggers_set_pressedTrigger>("set_pressedTrigger");
    triggers.InstanceMethod<&AnimationTriggers_get_disabledTrigger>("get_disabledTrigger");
    triggers.InstanceMethod<&AnimationTriggers_set_disabledTrigger>("set_disabledTrigger");
}
