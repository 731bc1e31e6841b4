/*
 * Builds the shader descriptions of the post-processing stack, plus a colour lookup shader and a
 * palette shader, from GLSL ES 3.00 source held in string constants. A fragment string and a list
 * of keyword groups go into PassOfCombinations; KeywordCombinations expands the groups,
 * ScreenVariant joins one program text per keyword set, and Described wraps the finished passes
 * into an asset description. The strings depend on their order: the header leaves its FRAGMENT
 * block open, the helpers and the fragment follow inside it, and the fragment closes it with its
 * own #endif. Nothing is kept between calls but constant strings and two static keyword tables.
 */
#include "Testing/ContentBuilder/PostProcessingShaderWriter.h"

#include "GameScripts/Effects/Camera/CameraImageEffects.h"
#include "GameScripts/Effects/Post/UberEffects.h"

namespace contentbuilder
{
    namespace
    {
        namespace K = PostProcessing::Keywords;

        // The full-screen pass: position through the matrices, the quad's texture coordinate as is.
        const char kScreenHeader[] =
            "uniform highp mat4 velto_ObjectToWorld;\n"
            "uniform highp mat4 velto_MatrixVP;\n"
            "#ifdef VERTEX\n"
            "in highp vec4 in_POSITION0;\n"
            "in highp vec4 in_TEXCOORD0;\n"
            "out highp vec2 v_UV;\n"
            "void main()\n"
            "{\n"
            "    v_UV = in_TEXCOORD0.xy;\n"
            "    gl_Position = velto_MatrixVP * (velto_ObjectToWorld * in_POSITION0);\n"
            "}\n"
            "#endif\n"
            "#ifdef FRAGMENT\n"
            "precision highp float;\n"
            "precision highp sampler2D;\n"
            "precision highp sampler3D;\n"
            "in highp vec2 v_UV;\n"
            "layout(location = 0) out highp vec4 out_Color;\n";

        // Colour helpers shared by the stack's fragment stages.
        const char kColorHelpers[] =
            "vec3 SRGBToLinear(vec3 c) {\n"
            "    c = max(c, vec3(0.0));\n"
            "    return mix(c / 12.92, pow((c + 0.055) / 1.055, vec3(2.4)), step(vec3(0.04045), c));\n"
            "}\n"
            "vec3 LinearToSRGB(vec3 c) {\n"
            "    c = max(c, vec3(0.0));\n"
            "    return mix(c * 12.92, 1.055 * pow(c, vec3(0.416666667)) - 0.055, step(vec3(0.0031308), c));\n"
            "}\n"
            "float Luminance(vec3 c) { return dot(c, vec3(0.2126729, 0.7151522, 0.0721750)); }\n"
            "vec3 LinearToLogC(vec3 x) {\n"
            "    vec3 hi = 0.244161 * log2(5.555556 * x + 0.047996) / log2(10.0) + 0.386036;\n"
            "    vec3 lo = 5.301883 * x + 0.092819;\n"
            "    return mix(lo, hi, step(vec3(0.011361), x));\n"
            "}\n"
            "vec3 LogCToLinear(vec3 x) {\n"
            "    vec3 hi = (pow(vec3(10.0), (x - 0.386036) / 0.244161) - 0.047996) / 5.555556;\n"
            "    vec3 lo = (x - 0.092819) / 5.301883;\n"
            "    return mix(lo, hi, step(vec3(5.301883 * 0.011361 + 0.092819), x));\n"
            "}\n"
            // A strip of size slices of size x size (red across a slice, green up, blue by slice).
            "vec3 ApplyLut2d(sampler2D lut, vec3 uvw, vec3 scaleOffset) {\n"
            "    uvw.z *= scaleOffset.z;\n"
            "    float shift = floor(uvw.z);\n"
            "    uvw.xy = uvw.xy * scaleOffset.z * scaleOffset.xy + scaleOffset.xy * 0.5;\n"
            "    uvw.x += shift * scaleOffset.y;\n"
            "    return mix(texture(lut, uvw.xy).rgb, texture(lut, uvw.xy + vec2(scaleOffset.y, 0.0)).rgb, uvw.z - shift);\n"
            "}\n"
            "vec3 Tent(sampler2D tex, vec2 uv, float scale) {\n"
            "    vec2 t = 1.0 / vec2(textureSize(tex, 0));\n"
            "    vec4 d = vec4(t.x, t.y, t.x, t.y) * vec4(1.0, 1.0, -1.0, 0.0) * scale;\n"
            "    vec3 s = texture(tex, uv - d.xy).rgb;\n"
            "    s += texture(tex, uv - d.wy).rgb * 2.0;\n"
            "    s += texture(tex, uv - d.zy).rgb;\n"
            "    s += texture(tex, uv + d.zw).rgb * 2.0;\n"
            "    s += texture(tex, uv).rgb * 4.0;\n"
            "    s += texture(tex, uv + d.xw).rgb * 2.0;\n"
            "    s += texture(tex, uv + d.zy).rgb;\n"
            "    s += texture(tex, uv + d.wy).rgb * 2.0;\n"
            "    s += texture(tex, uv + d.xy).rgb;\n"
            "    return s * (1.0 / 16.0);\n"
            "}\n";

        // Film grain and dithering at the end of a pass, on gamma-space colour.
        const char kNoiseBlocks[] =
            "uniform sampler2D _GrainTex;\n"
            "uniform highp vec4 _Grain_Params1;\n"
            "uniform highp vec4 _Grain_Params2;\n"
            "uniform sampler2D _DitheringTex;\n"
            "uniform highp vec4 _DitheringCoords;\n"
            "vec3 ApplyNoise(vec3 color, vec2 uv) {\n"
            "#ifdef GRAIN\n"
            "    vec3 grain = texture(_GrainTex, uv * _Grain_Params2.xy + _Grain_Params2.zw).rgb;\n"
            "    float lum = 1.0 - sqrt(Luminance(clamp(color, 0.0, 1.0)));\n"
            "    lum = mix(1.0, lum, _Grain_Params1.x);\n"
            "    color += color * grain * _Grain_Params1.y * lum;\n"
            "#endif\n"
            "#ifdef DITHERING\n"
            "    float noise = texture(_DitheringTex, uv * _DitheringCoords.xy + _DitheringCoords.zw).a * 2.0 - 1.0;\n"
            "    noise = sign(noise) * (1.0 - sqrt(1.0 - abs(noise)));\n"
            "    color += noise / 255.0;\n"
            "#endif\n"
            "    return color;\n"
            "}\n";

        // The order of the steps matters. FXAA, aberration and depth of field work on the source
        // as stored. Exposure, bloom, vignette and grading need linear light, so a gamma-space
        // source is converted before them. The user lookup and the noise need gamma-space values,
        // so the colour is encoded first, and decoded again only when POSTFX_GAMMA_SPACE is off.
        // FXAA replaces just the centre tap; the shifted aberration taps stay unfiltered. On a
        // source 1080 high, depth of field starts at a radius of 1/1080, is half blended at 2/1080
        // and complete at 3/1080.
        const char kUberFragment[] =
            "uniform sampler2D _MainTex;\n"
            "uniform sampler2D _AutoExposure;\n"
            "uniform sampler2D _BloomTex;\n"
            "uniform highp vec4 _Bloom_Settings;\n"
            "uniform sampler2D _Bloom_DirtTex;\n"
            "uniform highp float _Bloom_DirtIntensity;\n"
            "uniform sampler2D _LogLut;\n"
            "uniform highp vec4 _LogLut_Params;\n"
            "uniform highp float _ExposureEV;\n"
            "uniform sampler2D _UserLut;\n"
            "uniform highp vec4 _UserLut_Params;\n"
            "uniform highp vec4 _Vignette_Color;\n"
            "uniform highp vec4 _Vignette_Center;\n"
            "uniform highp vec4 _Vignette_Settings;\n"
            "uniform sampler2D _Vignette_Mask;\n"
            "uniform highp float _Vignette_Opacity;\n"
            "uniform highp float _ChromaticAberration_Amount;\n"
            "uniform sampler2D _ChromaticAberration_Spectrum;\n"
            "uniform sampler2D _DepthOfFieldTex;\n"
            "uniform sampler2D _DepthOfFieldCoCTex;\n"
            "uniform highp vec4 _DepthOfFieldParams;\n"
            "uniform highp vec4 _QualitySettings;\n"
            "uniform highp vec4 _ConsoleSettings;\n"
            // FXAA of the source around uv (the FXAA pass's filter, folded into this pass).
            "#ifdef FXAA_FOLDED\n"
            "float FxaaLuma(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }\n"
            "vec3 FxaaSource(vec2 uv, vec3 rgbM) {\n"
            "    vec2 t = 1.0 / vec2(textureSize(_MainTex, 0));\n"
            "    float lumaM = FxaaLuma(rgbM);\n"
            "    float lumaNW = FxaaLuma(texture(_MainTex, uv + vec2(-t.x, t.y) * _ConsoleSettings.x).rgb);\n"
            "    float lumaNE = FxaaLuma(texture(_MainTex, uv + vec2(t.x, t.y) * _ConsoleSettings.x).rgb);\n"
            "    float lumaSW = FxaaLuma(texture(_MainTex, uv + vec2(-t.x, -t.y) * _ConsoleSettings.x).rgb);\n"
            "    float lumaSE = FxaaLuma(texture(_MainTex, uv + vec2(t.x, -t.y) * _ConsoleSettings.x).rgb);\n"
            "    float lumaMin = min(lumaM, min(min(lumaNW, lumaNE), min(lumaSW, lumaSE)));\n"
            "    float lumaMax = max(lumaM, max(max(lumaNW, lumaNE), max(lumaSW, lumaSE)));\n"
            "    if (lumaMax - lumaMin < max(_ConsoleSettings.w, lumaMax * _ConsoleSettings.z)) return rgbM;\n"
            "    vec2 dir = vec2(-((lumaNW + lumaNE) - (lumaSW + lumaSE)), (lumaNW + lumaSW) - (lumaNE + lumaSE));\n"
            "    float reduce = max((lumaNW + lumaNE + lumaSW + lumaSE) * 0.03125, 1.0 / 128.0);\n"
            "    float rcp = 1.0 / (min(abs(dir.x), abs(dir.y)) + reduce);\n"
            "    dir = clamp(dir * rcp, vec2(-_ConsoleSettings.y), vec2(_ConsoleSettings.y)) * t;\n"
            "    vec3 rgbA = 0.5 * (texture(_MainTex, uv + dir * (1.0 / 3.0 - 0.5)).rgb + texture(_MainTex, uv + dir * (2.0 / 3.0 - 0.5)).rgb);\n"
            "    vec3 rgbB = rgbA * 0.5 + 0.25 * (texture(_MainTex, uv - dir * 0.5).rgb + texture(_MainTex, uv + dir * 0.5).rgb);\n"
            "    float lumaB = FxaaLuma(rgbB);\n"
            "    vec3 color = (lumaB < lumaMin || lumaB > lumaMax) ? rgbA : rgbB;\n"
            "    return mix(color, (color + rgbM) * 0.5, 1.0 - _QualitySettings.x);\n"
            "}\n"
            "#endif\n"
            "void main()\n"
            "{\n"
            "    vec2 uv = v_UV;\n"
            "    vec2 size = vec2(textureSize(_MainTex, 0));\n"
            "    float autoExposure = texture(_AutoExposure, uv).r;\n"
            "    vec3 centre = texture(_MainTex, uv).rgb;\n"
            "#ifdef FXAA_FOLDED\n"
            "    centre = FxaaSource(uv, centre);\n"
            "#endif\n"
            "    vec3 color;\n"
            "#ifdef CHROMATIC_ABERRATION\n"
            // Three taps along the radial shift, weighted by the spectrum at their places.
            "    vec2 coords = 2.0 * uv - 1.0;\n"
            "    vec2 diff = -coords * dot(coords, coords) * _ChromaticAberration_Amount;\n"
            "    vec3 w0 = texture(_ChromaticAberration_Spectrum, vec2(1.0 / 6.0, 0.5)).rgb;\n"
            "    vec3 w1 = texture(_ChromaticAberration_Spectrum, vec2(0.5, 0.5)).rgb;\n"
            "    vec3 w2 = texture(_ChromaticAberration_Spectrum, vec2(5.0 / 6.0, 0.5)).rgb;\n"
            "    vec3 sum = centre * w0 + texture(_MainTex, uv + diff * 0.5).rgb * w1 + texture(_MainTex, uv + diff).rgb * w2;\n"
            "    color = sum / max(w0 + w1 + w2, vec3(1e-4));\n"
            "#else\n"
            "    color = centre;\n"
            "#endif\n"
            "#if defined(DEPTH_OF_FIELD) || defined(DEPTH_OF_FIELD_COC_VIEW)\n"
            // The signed confusion radius as a fraction of the height.
            "    float coc = (texture(_DepthOfFieldCoCTex, uv).r * 2.0 - 1.0) * _DepthOfFieldParams.z;\n"
            "#endif\n"
            "#ifdef DEPTH_OF_FIELD\n"
            // Sharp below one pixel of confusion, the blurred image from three pixels on.
            "    float dofBlend = smoothstep(1.0 / size.y, 3.0 / size.y, abs(coc));\n"
            "    color = mix(color, texture(_DepthOfFieldTex, uv).rgb, dofBlend);\n"
            "#endif\n"
            "#ifdef DEPTH_OF_FIELD_COC_VIEW\n"
            // The focus plane: the image's grey where sharp, red behind it, blue in front, by the radius
            // against the largest one.
            "    float cocAmount = clamp(coc / max(_DepthOfFieldParams.z, 1e-6), -1.0, 1.0);\n"
            "    vec3 cocColor = cocAmount > 0.0 ? vec3(1.0, 0.0, 0.0) : vec3(0.0, 0.0, 1.0);\n"
            "    out_Color = vec4(mix(vec3(Luminance(color)), cocColor, abs(cocAmount)), 1.0);\n"
            "    return;\n"
            "#endif\n"
            "#ifdef POSTFX_GAMMA_SPACE\n"
            "    color = SRGBToLinear(color);\n"
            "#endif\n"
            "    color *= autoExposure;\n"
            "#if defined(BLOOM) || defined(BLOOM_LENS_DIRT)\n"
            "    vec3 bloom = texture(_BloomTex, uv).rgb * _Bloom_Settings.y;\n"
            "    color += bloom;\n"
            "#ifdef BLOOM_LENS_DIRT\n"
            "    color += bloom * texture(_Bloom_DirtTex, uv).rgb * _Bloom_DirtIntensity;\n"
            "#endif\n"
            "#endif\n"
            "#ifdef VIGNETTE_CLASSIC\n"
            "    vec2 d = abs(uv - _Vignette_Center.xy) * _Vignette_Settings.x;\n"
            "    d.x *= mix(1.0, size.x / size.y, _Vignette_Settings.w);\n"
            "    if (_Vignette_Settings.z != 1.0) d = pow(d, vec2(_Vignette_Settings.z));\n"
            "    float vfactor = clamp(1.0 - dot(d, d), 0.0, 1.0);\n"
            "    if (_Vignette_Settings.y != 1.0) vfactor = pow(vfactor, _Vignette_Settings.y);\n"
            "    color *= mix(_Vignette_Color.rgb, vec3(1.0), vfactor);\n"
            "#endif\n"
            "#ifdef VIGNETTE_MASKED\n"
            "    float mfactor = texture(_Vignette_Mask, uv).a;\n"
            "    vec3 masked = color * mix(_Vignette_Color.rgb, vec3(1.0), mfactor);\n"
            "    color = mix(color, masked, _Vignette_Opacity);\n"
            "#endif\n"
            "#ifdef COLOR_GRADING\n"
            "    color *= _ExposureEV;\n"
            "    color = ApplyLut2d(_LogLut, clamp(LinearToLogC(color), 0.0, 1.0), _LogLut_Params.xyz);\n"
            "#endif\n"
            "#ifdef COLOR_GRADING_LOG_VIEW\n"
            "    color *= _ExposureEV;\n"
            "    color = SRGBToLinear(clamp(LinearToLogC(color), 0.0, 1.0));\n"
            "#endif\n"
            "    color = clamp(LinearToSRGB(color), 0.0, 1.0);\n"
            "#ifdef USER_LUT\n"
            "    vec3 graded = ApplyLut2d(_UserLut, color, _UserLut_Params.xyz);\n"
            "    color = mix(color, graded, _UserLut_Params.w);\n"
            "#endif\n"
            "    color = ApplyNoise(color, uv);\n"
            "#ifndef POSTFX_GAMMA_SPACE\n"
            "    color = SRGBToLinear(color);\n"
            "#endif\n"
            "    out_Color = vec4(color, 1.0);\n"
            "}\n"
            "#endif\n";

        // The same filter as FxaaSource in the uber fragment, so a change to one has to be
        // repeated in the other to keep both paths alike. Low contrast leaves the pixel as it is:
        // with _ConsoleSettings.z = 0.125, .w = 0.05 and a brightest luma of 0.8 the limit is
        // max(0.05, 0.1) = 0.1, and a contrast of 0.06 is skipped. The floor of 1/128 in reduce
        // keeps the division finite when both direction components are zero. The wide average rgbB
        // is dropped for rgbA when its luma leaves the neighbourhood's range, a sign that it
        // crossed another edge.
        const char kFxaaFragment[] =
            "uniform sampler2D _MainTex;\n"
            "uniform highp vec4 _QualitySettings;\n"
            "uniform highp vec4 _ConsoleSettings;\n"
            "float Luma(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }\n"
            "void main()\n"
            "{\n"
            "    vec2 uv = v_UV;\n"
            "    vec2 t = 1.0 / vec2(textureSize(_MainTex, 0));\n"
            "    vec3 rgbM = texture(_MainTex, uv).rgb;\n"
            "    float lumaM = Luma(rgbM);\n"
            "    float lumaNW = Luma(texture(_MainTex, uv + vec2(-t.x, t.y) * _ConsoleSettings.x).rgb);\n"
            "    float lumaNE = Luma(texture(_MainTex, uv + vec2(t.x, t.y) * _ConsoleSettings.x).rgb);\n"
            "    float lumaSW = Luma(texture(_MainTex, uv + vec2(-t.x, -t.y) * _ConsoleSettings.x).rgb);\n"
            "    float lumaSE = Luma(texture(_MainTex, uv + vec2(t.x, -t.y) * _ConsoleSettings.x).rgb);\n"
            "    float lumaMin = min(lumaM, min(min(lumaNW, lumaNE), min(lumaSW, lumaSE)));\n"
            "    float lumaMax = max(lumaM, max(max(lumaNW, lumaNE), max(lumaSW, lumaSE)));\n"
            "    vec3 color = rgbM;\n"
            "    if (lumaMax - lumaMin >= max(_ConsoleSettings.w, lumaMax * _ConsoleSettings.z)) {\n"
            "        vec2 dir = vec2(-((lumaNW + lumaNE) - (lumaSW + lumaSE)), (lumaNW + lumaSW) - (lumaNE + lumaSE));\n"
            "        float reduce = max((lumaNW + lumaNE + lumaSW + lumaSE) * 0.03125, 1.0 / 128.0);\n"
            "        float rcp = 1.0 / (min(abs(dir.x), abs(dir.y)) + reduce);\n"
            "        dir = clamp(dir * rcp, vec2(-_ConsoleSettings.y), vec2(_ConsoleSettings.y)) * t;\n"
            "        vec3 rgbA = 0.5 * (texture(_MainTex, uv + dir * (1.0 / 3.0 - 0.5)).rgb + texture(_MainTex, uv + dir * (2.0 / 3.0 - 0.5)).rgb);\n"
            "        vec3 rgbB = rgbA * 0.5 + 0.25 * (texture(_MainTex, uv - dir * 0.5).rgb + texture(_MainTex, uv + dir * 0.5).rgb);\n"
            "        float lumaB = Luma(rgbB);\n"
            "        color = (lumaB < lumaMin || lumaB > lumaMax) ? rgbA : rgbB;\n"
            "        color = mix(color, (color + rgbM) * 0.5, 1.0 - _QualitySettings.x);\n"
            "    }\n"
            "#ifdef POSTFX_GAMMA_SPACE\n"
            "    color = ApplyNoise(color, uv);\n"
            "#else\n"
            "    color = SRGBToLinear(ApplyNoise(LinearToSRGB(color), uv));\n"
            "#endif\n"
            "    out_Color = vec4(color, 1.0);\n"
            "}\n"
            "#endif\n";

        // Bloom: 0 prefilter (threshold with a soft knee), 1 first downsample, 2 downsample, 3 upsample,
        // 4 prefilter and first downsample in one.
        const char kBloomCommon[] =
            "uniform sampler2D _MainTex;\n"
            "uniform sampler2D _BaseTex;\n"
            "uniform sampler2D _AutoExposure;\n"
            "uniform highp float _Threshold;\n"
            "uniform highp vec4 _Curve;\n"
            "uniform highp float _PrefilterOffs;\n"
            "uniform highp float _SampleScale;\n"
            "vec3 Box4(sampler2D tex, vec2 uv) {\n"
            "    vec4 d = (1.0 / vec2(textureSize(tex, 0))).xyxy * vec4(-1.0, -1.0, 1.0, 1.0);\n"
            "    vec3 s0 = texture(tex, uv + d.xy).rgb; vec3 s1 = texture(tex, uv + d.zy).rgb;\n"
            "    vec3 s2 = texture(tex, uv + d.xw).rgb; vec3 s3 = texture(tex, uv + d.zw).rgb;\n"
            "#ifdef ANTI_FLICKER\n"
            "    float w0 = 1.0 / (Luminance(s0) + 1.0); float w1 = 1.0 / (Luminance(s1) + 1.0);\n"
            "    float w2 = 1.0 / (Luminance(s2) + 1.0); float w3 = 1.0 / (Luminance(s3) + 1.0);\n"
            "    return (s0 * w0 + s1 * w1 + s2 * w2 + s3 * w3) / (w0 + w1 + w2 + w3);\n"
            "#else\n"
            "    return (s0 + s1 + s2 + s3) * 0.25;\n"
            "#endif\n"
            "}\n";

        // Joins kBloomCommon, the Prefiltered helper and the opening of main, then lets the switch
        // add the statements of one pass. Each case has to write out_Color and must leave main
        // open, since the return statement closes both main and the FRAGMENT block. Prefiltered is
        // part of every pass's text, but only pass 4 calls it.
        std::string BloomFragment(int pass)
        {
            // The prefilter's threshold with its soft knee, of one source tap.
            std::string body =
                "vec3 Prefiltered(vec2 uv, float exposure) {\n"
                "    vec3 m = SRGBToLinear(texture(_MainTex, uv).rgb) * exposure;\n"
                "    float br = max(max(m.r, m.g), m.b);\n"
                "    float rq = clamp(br - _Curve.x, 0.0, _Curve.y);\n"
                "    rq = _Curve.z * rq * rq;\n"
                "    return m * (max(rq, br - _Threshold) / max(br, 1e-5));\n"
                "}\n"
                "void main()\n{\n    vec2 uv = v_UV;\n";
            // The number is also the pass's index in the bloom shader, because
            // MakePostProcessingShaderDescriptions pushes the passes in the order 0 to 4.
            // Renumbering a case therefore changes which pass a given index draws. ANTI_FLICKER
            // alters the result of passes 1, 2 and 4 only; passes 0 and 3 give the same image with
            // and without it.
            switch (pass)
            {
                // The knee lets brightness fade in around the threshold instead of cutting it off.
                // With _Threshold = 1 and _Curve = (0.5, 1, 0.5), a brightness of 0.4 gives 0; a
                // brightness of 1 gives rq = 0.5 * 0.5 * 0.5 = 0.125, so an eighth of the colour
                // stays; a brightness of 2 gives max(0.5, 1) / 2, so half stays. All channels are
                // scaled by one factor, which keeps the hue, and the 1e-5 floor avoids dividing by
                // zero on black. The exposure is read at the unshifted coordinate.
                case 0:
                    body +=
                        "    vec2 t = 1.0 / vec2(textureSize(_MainTex, 0));\n"
                        "    vec3 m = texture(_MainTex, uv + t * _PrefilterOffs).rgb;\n"
                        "    m = SRGBToLinear(m) * texture(_AutoExposure, uv).r;\n"
                        "    float br = max(max(m.r, m.g), m.b);\n"
                        "    float rq = clamp(br - _Curve.x, 0.0, _Curve.y);\n"
                        "    rq = _Curve.z * rq * rq;\n"
                        "    m *= max(rq, br - _Threshold) / max(br, 1e-5);\n"
                        "    out_Color = vec4(m, 0.0);\n";
                    break;
                // Both downsamples run the same code. They stay separate passes, so the index of
                // every later pass depends on this one being present.
                case 1:
                // Box4 takes four taps, each one source texel away on both axes. With ANTI_FLICKER
                // a tap weighs 1 / (luminance + 1), so a single hot pixel can't dominate:
                // luminances 9, 0, 0, 0 give 0.9 / 3.1, about 0.29, where the plain mean gives
                // 2.25. Dividing by the sum of the weights keeps a flat area unchanged.
                case 2:
                    body += "    out_Color = vec4(Box4(_MainTex, uv), 0.0);\n";
                    break;
                // The threshold is applied to each tap before the averaging, so a small bright
                // spot still counts even when the mean of its surroundings would fall below the
                // threshold. The exposure is sampled once and shared by the four taps.
                // _PrefilterOffs plays no part here, unlike in pass 0. The weights repeat those of
                // Box4 and should change together with them.
                case 4:
                    // The prefilter straight into the first downsample's size: four thresholded taps
                    // of the source, each the mean of two by two source texels, in one box.
                    body +=
                        "    vec4 d = (1.0 / vec2(textureSize(_MainTex, 0))).xyxy * vec4(-1.0, -1.0, 1.0, 1.0);\n"
                        "    float exposure = texture(_AutoExposure, uv).r;\n"
                        "    vec3 s0 = Prefiltered(uv + d.xy, exposure); vec3 s1 = Prefiltered(uv + d.zy, exposure);\n"
                        "    vec3 s2 = Prefiltered(uv + d.xw, exposure); vec3 s3 = Prefiltered(uv + d.zw, exposure);\n"
                        "#ifdef ANTI_FLICKER\n"
                        "    float w0 = 1.0 / (Luminance(s0) + 1.0); float w1 = 1.0 / (Luminance(s1) + 1.0);\n"
                        "    float w2 = 1.0 / (Luminance(s2) + 1.0); float w3 = 1.0 / (Luminance(s3) + 1.0);\n"
                        "    out_Color = vec4((s0 * w0 + s1 * w1 + s2 * w2 + s3 * w3) / (w0 + w1 + w2 + w3), 0.0);\n"
                        "#else\n"
                        "    out_Color = vec4((s0 + s1 + s2 + s3) * 0.25, 0.0);\n"
                        "#endif\n";
                    break;
                // Pass 3, and also any number without a case of its own. Tent blurs the smaller
                // image with a 3 x 3 kernel: four corners of weight 1, four edges of weight 2 and
                // a centre of weight 4 add up to 16, hence its factor of 1/16, which keeps the
                // brightness of a flat area. _SampleScale stretches the distance between the taps
                // in texels of _MainTex. The result is added to _BaseTex, not averaged with it, so
                // each upsampling step gathers more light.
                default:
                    body +=
                        "    vec3 base = texture(_BaseTex, uv).rgb;\n"
                        "    out_Color = vec4(base + Tent(_MainTex, uv, _SampleScale), 0.0);\n";
                    break;
            }
            // The brace ends the main that the body opened, and the #endif ends the FRAGMENT block
            // that kScreenHeader opened; the other fragment constants carry both at their own end.
            return std::string(kBloomCommon) + body + "}\n#endif\n";
        }

        // The grading lookup: one texel per strip position, through balance, contrast, wheels,
        // hue and saturation, the mixer, the curves and the tonemapper.
        const char kLutFragment[] =
            "uniform highp vec4 _LutParams;\n"
            "uniform highp vec4 _NeutralTonemapperParams1;\n"
            "uniform highp vec4 _NeutralTonemapperParams2;\n"
            "uniform highp float _HueShift;\n"
            "uniform highp float _Saturation;\n"
            "uniform highp float _Contrast;\n"
            "uniform highp vec4 _Balance;\n"
            "uniform highp vec4 _Lift;\n"
            "uniform highp vec4 _InvGamma;\n"
            "uniform highp vec4 _Gain;\n"
            "uniform highp vec4 _Slope;\n"
            "uniform highp vec4 _Power;\n"
            "uniform highp vec4 _Offset;\n"
            "uniform highp vec4 _ChannelMixerRed;\n"
            "uniform highp vec4 _ChannelMixerGreen;\n"
            "uniform highp vec4 _ChannelMixerBlue;\n"
            "uniform sampler2D _Curves;\n"
            "const mat3 LIN_2_LMS = mat3(3.90405e-1, 7.08416e-2, 2.31082e-2, 5.49941e-1, 9.63172e-1, 1.28021e-1, 8.92632e-3, 1.35775e-3, 9.36245e-1);\n"
            "const mat3 LMS_2_LIN = mat3(2.85847e+0, -2.10182e-1, -4.18120e-2, -1.62879e+0, 1.15820e+0, -1.18169e-1, -2.48910e-2, 3.24281e-4, 1.06867e+0);\n"
            "vec3 RgbToHsv(vec3 c) {\n"
            "    vec4 K = vec4(0.0, -1.0 / 3.0, 2.0 / 3.0, -1.0);\n"
            "    vec4 p = mix(vec4(c.bg, K.wz), vec4(c.gb, K.xy), step(c.b, c.g));\n"
            "    vec4 q = mix(vec4(p.xyw, c.r), vec4(c.r, p.yzx), step(p.x, c.r));\n"
            "    float d = q.x - min(q.w, q.y);\n"
            "    return vec3(abs(q.z + (q.w - q.y) / (6.0 * d + 1e-4)), d / (q.x + 1e-4), q.x);\n"
            "}\n"
            "vec3 HsvToRgb(vec3 c) {\n"
            "    vec3 p = abs(fract(c.xxx + vec3(1.0, 2.0 / 3.0, 1.0 / 3.0)) * 6.0 - 3.0);\n"
            "    return c.z * mix(vec3(1.0), clamp(p - 1.0, 0.0, 1.0), c.y);\n"
            "}\n"
            "float Curve(float x, vec2 row, int channel) { return texture(_Curves, vec2(clamp(x, 0.0, 1.0) * 127.0 / 128.0 + 0.5 / 128.0, row.y))[channel]; }\n"
            "vec3 NeutralCurve(vec3 x, float a, float b, float c, float d, float e, float f) {\n"
            "    return ((x * (a * x + c * b) + d * e) / (x * (a * x + b) + d * f)) - e / f;\n"
            "}\n"
            "vec3 NeutralTonemap(vec3 x) {\n"
            "    vec4 p1 = _NeutralTonemapperParams1; vec4 p2 = _NeutralTonemapperParams2;\n"
            "    x = max(vec3(0.0), x);\n"
            "    float whiteScale = 1.0 / NeutralCurve(vec3(p2.z), p1.x, p1.y, p1.z, p1.w, p2.x, p2.y).x;\n"
            "    x = NeutralCurve(x * whiteScale, p1.x, p1.y, p1.z, p1.w, p2.x, p2.y);\n"
            "    x *= whiteScale;\n"
            "    return x / p2.w;\n"
            "}\n"
            "vec3 FilmicTonemap(vec3 x) { x = max(x, vec3(0.0)); return clamp((x * (2.51 * x + 0.03)) / (x * (2.43 * x + 0.59) + 0.14), 0.0, 1.0); }\n"
            "void main()\n"
            "{\n"
            "    vec2 uv = v_UV - _LutParams.yz;\n"
            "    vec3 strip;\n"
            "    strip.r = fract(uv.x * _LutParams.x);\n"
            "    strip.b = uv.x - strip.r / _LutParams.x;\n"
            "    strip.g = uv.y;\n"
            "    vec3 c = LogCToLinear(strip * _LutParams.w);\n"
            "    c = LMS_2_LIN * ((LIN_2_LMS * c) * _Balance.rgb);\n"
            "    vec3 log = LinearToLogC(c);\n"
            "    log = (log - 0.4135884) * _Contrast + 0.4135884;\n"
            "    c = LogCToLinear(log);\n"
            "    c = _Gain.rgb * (c + _Lift.rgb * (1.0 - c));\n"
            "    c = sign(c) * pow(abs(c), _InvGamma.rgb);\n"
            "    c = pow(max(c * _Slope.rgb + _Offset.rgb, 0.0), _Power.rgb);\n"
            "    vec3 hsv = RgbToHsv(max(c, 0.0));\n"
            "    hsv.x = fract(hsv.x + _HueShift + Curve(hsv.x, vec2(0.0, 0.25), 0) - 0.5);\n"
            "    c = HsvToRgb(hsv);\n"
            "    float sat = _Saturation * Curve(hsv.x, vec2(0.0, 0.25), 1) * 2.0 * Curve(hsv.y, vec2(0.0, 0.25), 2) * 2.0 *\n"
            "                Curve(Luminance(c), vec2(0.0, 0.25), 3) * 2.0;\n"
            "    float luma = Luminance(c);\n"
            "    c = luma + sat * (c - luma);\n"
            "    c = vec3(dot(c, _ChannelMixerRed.rgb), dot(c, _ChannelMixerGreen.rgb), dot(c, _ChannelMixerBlue.rgb));\n"
            "    vec3 g = clamp(LinearToSRGB(c), 0.0, 1.0);\n"
            "    g = vec3(Curve(g.r, vec2(0.0, 0.75), 0), Curve(g.g, vec2(0.0, 0.75), 1), Curve(g.b, vec2(0.0, 0.75), 2));\n"
            "    g = vec3(Curve(g.r, vec2(0.0, 0.75), 3), Curve(g.g, vec2(0.0, 0.75), 3), Curve(g.b, vec2(0.0, 0.75), 3));\n"
            "    c = SRGBToLinear(g) + max(c - 1.0, 0.0);\n"
            "#if defined(TONEMAPPING_NEUTRAL)\n"
            "    c = NeutralTonemap(c);\n"
            "#elif defined(TONEMAPPING_FILMIC)\n"
            "    c = FilmicTonemap(c);\n"
            "#endif\n"
            "    out_Color = vec4(c, 1.0);\n"
            "}\n"
            "#endif\n";

        // Splits the image into 192 x 192 cells and hashes each cell's position, so every pixel of
        // a cell gets the same value; _Phase moves the hash input and so changes the pattern. The
        // coloured form hashes three shifted positions to make the channels differ. Noise lies in
        // 0 to 1, so the output lies between -0.025 and 0.025, and the target has to hold negative
        // values. ApplyNoise adds its grain sample without removing a bias, which suits a pattern
        // centred on zero: it doesn't shift the average brightness.
        const char kGrainFragment[] =
            "uniform highp float _Phase;\n"
            "float Noise(vec2 p) { return fract(sin(dot(p, vec2(12.9898, 78.233))) * 43758.5453); }\n"
            "void main()\n"
            "{\n"
            "    vec2 p = floor(v_UV * 192.0) + _Phase * 37.0;\n"
            "#ifdef GRAIN_COLORED\n"
            "    vec3 n = vec3(Noise(p), Noise(p + 17.3), Noise(p + 41.9)) - 0.5;\n"
            "#else\n"
            "    vec3 n = vec3(Noise(p) - 0.5);\n"
            "#endif\n"
            "    out_Color = vec4(n * 0.05, 1.0);\n"
            "}\n"
            "#endif\n";

        // Passes the source's alpha through, whereas the uber and FXAA fragments write 1. No
        // colour conversion takes place, so the values arrive as they were sampled.
        const char kBlitFragment[] =
            "uniform sampler2D _MainTex;\n"
            "void main() { out_Color = texture(_MainTex, v_UV); }\n"
            "#endif\n";

        // Sharpens first, then grades. A flat area keeps its colour when _SharpenCenter - 4 *
        // _SharpenSide is 1, for example 2 and 0.25. The clamp must come before the lookup, as
        // sharpening can leave the 0 to 1 range. _Scale and _Offset move the colour onto texel
        // centres: for a 16-texel cube, 15/16 and 1/32 map 0 to 1/32 and 1 to 31/32. RotateHue
        // turns the colour about the grey axis, so greys don't change. LINEAR_PASS wraps the whole
        // grade in an encode and a decode, and the max before decoding removes negatives left by
        // the contrast step.
        const char kColorLookupFragment[] =
            "uniform sampler2D _MainTex;\n"
            "uniform sampler3D _ClutTex;\n"
            "uniform highp float _Amount;\n"
            "uniform highp vec4 _TintColor;\n"
            "uniform highp float _Hue;\n"
            "uniform highp float _Saturation;\n"
            "uniform highp float _Brightness;\n"
            "uniform highp float _Contrast;\n"
            "uniform highp float _Scale;\n"
            "uniform highp float _Offset;\n"
            "uniform highp float _SharpenCenter;\n"
            "uniform highp float _SharpenSide;\n"
            "uniform highp vec4 _TexelX;\n"
            "uniform highp vec4 _TexelY;\n"
            "vec3 RotateHue(vec3 c, float degrees) {\n"
            "    float a = radians(degrees);\n"
            "    vec3 k = vec3(0.57735);\n"
            "    float cosA = cos(a);\n"
            "    return c * cosA + cross(k, c) * sin(a) + k * dot(k, c) * (1.0 - cosA);\n"
            "}\n"
            "void main()\n"
            "{\n"
            "    vec2 uv = v_UV;\n"
            "    vec4 src = texture(_MainTex, uv);\n"
            "    vec3 c = src.rgb * _SharpenCenter - (texture(_MainTex, uv + _TexelX.xy).rgb + texture(_MainTex, uv - _TexelX.xy).rgb +\n"
            "                                         texture(_MainTex, uv + _TexelY.xy).rgb + texture(_MainTex, uv - _TexelY.xy).rgb) * _SharpenSide;\n"
            "#ifdef LINEAR_PASS\n"
            "    c = LinearToSRGB(c);\n"
            "#endif\n"
            "    c = clamp(c, 0.0, 1.0);\n"
            "    vec3 looked = texture(_ClutTex, c * _Scale + _Offset).rgb;\n"
            "    c = mix(c, looked, _Amount);\n"
            "    c = RotateHue(c, _Hue);\n"
            "    float luma = dot(c, vec3(0.2126, 0.7152, 0.0722));\n"
            "    c = mix(vec3(luma), c, _Saturation);\n"
            "    c *= _Brightness;\n"
            "    c = (c - 0.5) * _Contrast + 0.5;\n"
            "    c *= _TintColor.rgb;\n"
            "#ifdef LINEAR_PASS\n"
            "    c = SRGBToLinear(max(c, 0.0));\n"
            "#endif\n"
            "    out_Color = vec4(c, src.a);\n"
            "}\n"
            "#endif\n";

        // Replaces each pixel by the palette entry with the smallest squared RGB distance. A mid
        // grey of 0.4 against black and white gives 3 * 0.16 = 0.48 and 3 * 0.36 = 1.08, so it
        // turns black. The comparison is strict, so the first of two equally near entries wins.
        // COLOR_COUNT isn't declared here: it must come in through the defines, and it must not
        // exceed the 128 slots of _Palette. The palette is compared with the colour as sampled, so
        // both have to be in the same colour space.
        const char kRetroFragment[] =
            "uniform sampler2D _MainTex;\n"
            "uniform highp vec4 _Palette[128];\n"
            "void main()\n"
            "{\n"
            "    vec3 c = texture(_MainTex, v_UV).rgb;\n"
            "    vec3 best = _Palette[0].rgb;\n"
            "    float bestDistance = 1e9;\n"
            "    for (int i = 0; i < COLOR_COUNT; ++i) {\n"
            "        vec3 d = c - _Palette[i].rgb;\n"
            "        float distance = dot(d, d);\n"
            "        if (distance < bestDistance) { bestDistance = distance; best = _Palette[i].rgb; }\n"
            "    }\n"
            "    out_Color = vec4(best, 1.0);\n"
            "}\n"
            "#endif\n";

        // One variant's program: the version line, its keywords and extra defines, the shared header
        // and the fragment stage.
        ShaderVariantDescription ScreenVariant(const std::vector<std::string>& keywords, const std::vector<std::string>& defines,
                                               const std::string& fragment)
        {
            // The keywords are both stored with the variant and written into its text, whereas the
            // defines appear in the text only. A choice made through a define is therefore
            // invisible in the variant's keyword list and has to be told apart some other way,
            // such as by the pass index or the shader name.
            ShaderVariantDescription variant;
            variant.keywords = keywords;
            // GLSL ES accepts nothing but white space and comments ahead of the version directive,
            // so this line has to stay the first piece of the text.
            std::string text = "#version 300 es\n";
            // The fragments test these names with #ifdef or defined(), so a keyword must be
            // spelled exactly as in the shader source; a mismatch still compiles, but the effect
            // is silently missing.
            for (const std::string& keyword : keywords)
                text += "#define " + keyword + " 1\n";
            // Each define is written as given, so an entry may carry a value after a space:
            // "COLOR_COUNT 16" becomes "#define COLOR_COUNT 16", while "LINEAR_PASS" becomes an
            // empty macro that #ifdef still sees.
            for (const std::string& define : defines)
                text += "#define " + define + "\n";
            // The header comes before the helpers because it opens the FRAGMENT block and sets the
            // default precisions they rely on. Placed ahead of it, the helpers would also be
            // compiled into the vertex stage.
            text += kScreenHeader;
            text += kColorHelpers;
            // GLSL needs a function to be declared before its use, so the fragment, which calls
            // the helpers, goes last. It also has to bring the #endif that closes the header's
            // open block.
            text += fragment;
            variant.programText = std::move(text);
            variant.channels = {{0, 0}, {4, 4}};
            // The names repeat the two matrix uniforms of kScreenHeader and have to change along
            // with them. The fragments' own uniforms aren't listed here.
            variant.parameters = {{"velto_ObjectToWorld", 0, 4, 4}, {"velto_MatrixVP", 64, 4, 4}};
            return variant;
        }

        // Gives every pass of this file the same render state and no variants; PassOfCombinations
        // fills those in. A change here reaches all the full-screen shaders at once.
        ShaderPassDescription ScreenPass()
        {
            ShaderPassDescription pass;
            pass.zWrite = 0.0f;
            pass.zTest = 8.0f;
            pass.culling = 0.0f;
            return pass;
        }

        // Wraps the passes into a description with a single subshader. The passes keep the order
        // in which they are handed over, and that order is their index, so callers must not
        // reorder their lists lightly.
        ShaderAssetDescription Described(const char* name, std::vector<ShaderPassDescription> passes)
        {
            ShaderAssetDescription description;
            description.name = name;
            description.platforms = {9, 5};
            // _MainTex is the one property declared, with a default texture, since it is the
            // source image shared by the fragments that read one. The other uniforms get no
            // property entry, and the grain and grading generators don't sample _MainTex at all.
            ShaderPropertyDescription mainTex;
            mainTex.name = "_MainTex";
            mainTex.type = 4;
            mainTex.defaultTexture = "white";
            description.properties.push_back(mainTex);
            ShaderSubShaderDescription subShader;
            subShader.passes = std::move(passes);
            description.subShaders.push_back(subShader);
            return description;
        }

        // Makes one variant for each way of picking one entry from every group. The defines and
        // the fragment are the same in all of them. With no groups the result is one variant
        // without keywords, which is how the single-program passes are made.
        ShaderPassDescription PassOfCombinations(const std::vector<std::vector<std::string>>& groups, const std::vector<std::string>& defines,
                                                 const std::string& fragment)
        {
            ShaderPassDescription pass = ScreenPass();
            // The order of the variants follows KeywordCombinations, so the set made of each
            // group's first entry comes first; in the tables used here that entry is the empty
            // one, meaning every effect is off.
            for (const std::vector<std::string>& keywords : KeywordCombinations(groups))
                pass.variants.push_back(ScreenVariant(keywords, defines, fragment));
            return pass;
        }
    }

    // Forms the product of the groups, taking exactly one entry from each. The groups {"", A} and
    // {"", B} give {}, {B}, {A}, {A, B}: the last group changes fastest, and the keywords within a
    // set keep the order of their groups. Duplicate entries aren't merged, and a group without any
    // entries makes the whole result empty.
    std::vector<std::vector<std::string>> KeywordCombinations(const std::vector<std::vector<std::string>>& groups)
    {
        // Starts from one empty set, not from no sets: the loop only extends what is already
        // there, so an empty start would yield nothing for any input. It is also the answer when
        // there are no groups.
        std::vector<std::vector<std::string>> combinations = {{}};
        for (const std::vector<std::string>& group : groups)
        {
            // The longer sets are gathered in a separate list because the current one is being
            // iterated; adding to it in place would invalidate the loop's iterators.
            std::vector<std::vector<std::string>> next;
            for (const std::vector<std::string>& partial : combinations)
                for (const std::string& keyword : group)
                {
                    std::vector<std::string> combination = partial;
                    // An empty string stands for "none of this group". It still yields a set, but
                    // leaves no keyword in it, so ScreenVariant never writes a #define without a
                    // name.
                    if (!keyword.empty())
                        combination.push_back(keyword);
                    next.push_back(std::move(combination));
                }
            combinations = std::move(next);
        }
        return combinations;
    }

    // Entries of one group exclude each other, and entries of different groups combine freely.
    // Five groups of two and four groups of three make 32 * 81 = 2592 variants, so one more on/off
    // group would double that to 5184.
    const std::vector<std::vector<std::string>>& UberKeywordGroups()
    {
        // Because only one entry per group is ever set, the fragment can't expect BLOOM to
        // accompany BLOOM_LENS_DIRT; it tests for either one before adding bloom. The log view
        // likewise applies the exposure itself instead of relying on COLOR_GRADING. The static
        // table is built on the first call and lives until the program ends, so returning a
        // reference to it is valid.
        static const std::vector<std::vector<std::string>> kGroups = {
            {"", K::kGammaColorSpace},
            {"", K::kChromaticAberration},
            {"", K::kBloom, K::kBloomLensDirt},
            {"", K::kVignetteClassic, K::kVignetteMasked},
            {"", K::kColorGrading, K::kColorGradingLogView},
            {"", K::kUserLut},
            {"", K::kGrain},
            {"", K::kDithering},
            // The fold of FXAA leaves depth of field to the two-pass path.
            {"", kUberDepthOfField, K::kFxaaFolded},
        };
        return kGroups;
    }

    // Lists whole keyword sets, not groups to be multiplied. The view returns before exposure,
    // bloom, vignette, grading and noise, so combining it with those keywords would only repeat
    // the same image. As a fourth entry in the depth of field group it would raise the 2592
    // variants to 3456; listed here it adds two.
    const std::vector<std::vector<std::string>>& UberCoCViewKeywordSets()
    {
        // Both sets show the same picture, because the view also returns before the colour space
        // conversion; the second one covers the case where the gamma keyword is set as well.
        static const std::vector<std::vector<std::string>> kSets = {{kUberDepthOfFieldCoCView}, {K::kGammaColorSpace, kUberDepthOfFieldCoCView}};
        return kSets;
    }

    // Returns six descriptions: uber, FXAA, bloom, grading lookup, grain and plain copy. The uber
    // shader has by far the most variants, so its keyword table decides most of the build's size
    // and time.
    std::vector<ShaderAssetDescription> MakePostProcessingShaderDescriptions()
    {
        std::vector<ShaderAssetDescription> shaders;
        // ApplyNoise has to stand in front of the uber and FXAA fragments, which call it. It uses
        // Luminance in turn, which ScreenVariant has already placed ahead through kColorHelpers.
        // The other fragments don't call it and are passed without it.
        const std::string noise = kNoiseBlocks;
        ShaderPassDescription uber = PassOfCombinations(UberKeywordGroups(), {}, noise + kUberFragment);
        // The view's sets are appended to the same pass after the product, so they share its
        // fragment and render state and bring it to 2594 variants.
        for (const std::vector<std::string>& keywords : UberCoCViewKeywordSets())
            uber.variants.push_back(ScreenVariant(keywords, {}, noise + kUberFragment));
        shaders.push_back(Described(PostProcessing::Shaders::kUber, {std::move(uber)}));
        // Three on/off groups give eight variants. Grain and dithering are offered here too, since
        // this pass can be the one that writes the final image and the noise belongs at the very
        // end.
        shaders.push_back(Described(PostProcessing::Shaders::kFxaa,
                                    {PassOfCombinations({{"", K::kGammaColorSpace}, {"", K::kGrain}, {"", K::kDithering}}, {}, noise + kFxaaFragment)}));
        std::vector<ShaderPassDescription> bloomPasses;
        // The bound has to match the cases of BloomFragment: a sixth pass would fall into its
        // default and become another upsample. Each pass gets two variants, without and with the
        // anti-flicker keyword.
        for (int pass = 0; pass < 5; ++pass)
            bloomPasses.push_back(PassOfCombinations({{"", K::kAntiFlicker}}, {}, BloomFragment(pass)));
        shaders.push_back(Described(PostProcessing::Shaders::kBloom, std::move(bloomPasses)));
        // The fragment finds its colour from the strip position. With _LutParams = (32, 0.5/1024,
        // 0.5/32, 32/31), the texel centre at x = 33.5/1024 becomes 33/1024; red is fract(1.03125)
        // = 1/32 and blue is 33/1024 - 1/1024 = 1/32, and the last factor turns both into 1/31,
        // the second step of 32. Positions are read as LogC and the output is linear, matching the
        // uber pass, which encodes with LinearToLogC before the lookup. The three variants are no
        // tonemapper, filmic and neutral.
        shaders.push_back(Described(PostProcessing::Shaders::kLutGenerator,
                                    {PassOfCombinations({{"", K::kTonemappingFilmic, K::kTonemappingNeutral}}, {}, kLutFragment)}));
        // Pass 0 makes grey grain and pass 1 coloured grain. The choice is a define, not a
        // keyword, so it is made by pass index and each pass holds a single variant.
        shaders.push_back(Described(PostProcessing::Shaders::kGrainGenerator,
                                    {PassOfCombinations({}, {}, kGrainFragment), PassOfCombinations({}, {"GRAIN_COLORED"}, kGrainFragment)}));
        shaders.push_back(Described(kPostBlitShaderName, {PassOfCombinations({}, {}, kBlitFragment)}));
        return shaders;
    }

    // Produces the lookup shader on its own, outside the list of the stack's shaders, so a caller
    // that wants it has to ask for it separately.
    ShaderAssetDescription MakeColorLookupShaderDescription()
    {
        // Pass 0 takes the source as gamma-space colour; pass 1 is for linear colour and converts
        // before and after the grade. The order fixes the indices, so swapping the two would apply
        // the wrong conversion.
        return Described(kColorLookupShaderName,
                         {PassOfCombinations({}, {}, kColorLookupFragment), PassOfCombinations({}, {"LINEAR_PASS"}, kColorLookupFragment)});
    }

    // Builds one shader per palette size, because the loop length is compiled in through
    // COLOR_COUNT. colorCount should lie between 1 and 128: the palette array has 128 slots, and
    // with 0 the loop doesn't run and every pixel becomes the first entry.
    ShaderAssetDescription MakeRetroPixelShaderDescription(int colorCount)
    {
        // The count is part of the name, so shaders of different sizes stay distinct: 16 gives the
        // prefix followed by "16".
        const std::string name = std::string(CameraEffectNames::kRetroShaderPrefix) + std::to_string(colorCount);
        // The same count goes into the define, so the name and the loop length can't drift apart.
        // The space in the string separates the macro's name from its value.
        ShaderAssetDescription description = Described(name.c_str(), {PassOfCombinations({}, {"COLOR_COUNT " + std::to_string(colorCount)}, kRetroFragment)});
        return description;
    }
}
