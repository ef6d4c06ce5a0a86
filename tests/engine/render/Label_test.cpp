#include "engine/platform/FileUtils.h"
#include "engine/render/FontAtlas.h"
#include "engine/render/NullRenderer.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/Label.h"
#include "engine/scene/Scene.h"

#include "support/Screenshot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <tuple>

using namespace engine;
using testsupport::PixelRect;
using testsupport::regionIs;

namespace {

constexpr const char* LABEL_FONT = "DejaVuSans.ttf";

// The smallest pixel rectangle holding every pixel brighter than `threshold` in `within`.
std::optional<PixelRect> inkBounds(const Image& image, const PixelRect& within,
                                   int threshold = 40) {
    int minX = INT32_MAX, minY = INT32_MAX, maxX = -1, maxY = -1;
    for (int y = std::max(0, within.y); y < std::min(image.height(), within.y + within.height); ++y)
        for (int x = std::max(0, within.x); x < std::min(image.width(), within.x + within.width);
             ++x) {
            Color4B p = image.pixel(x, y);
            if (std::max({p.r, p.g, p.b}) > threshold) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
        }
    if (maxX < 0) return std::nullopt;
    return PixelRect{minX, minY, maxX - minX + 1, maxY - minY + 1};
}

class LabelTest : public testsupport::OffscreenTest {
protected:
    Label* add(const std::string& text, float size, Vec2 at) {
        Label* label = Label::createWithTTF(text, LABEL_FONT, size);
        EXPECT_NE(label, nullptr);
        if (!label) return nullptr;
        label->setAnchorPoint(Vec2::ANCHOR_BOTTOM_LEFT);
        label->setPosition(at);
        scene()->addChild(label);
        return label;
    }
};

} // namespace

TEST_F(LabelTest, ContentSizeHoldsEveryGlyphAndNothingIsDrawnOutsideIt) {
    Label* label = add("Hgjy Qp|", 40, Vec2(20, 40));
    ASSERT_NE(label, nullptr);
    const Size size = label->getContentSize();
    FontAtlas* atlas = FontAtlasCache::shared().atlas(LABEL_FONT, 40);
    ASSERT_NE(atlas, nullptr);
    // One line: as tall as the font's ascender to descender.
    EXPECT_NEAR(size.height, atlas->ascender() - atlas->descender(), 0.5f);
    EXPECT_GT(size.width, 100.0f);

    Image frame = render();
    const PixelRect box = pixelRectOf(Rect(20, 40, size.width, size.height));
    auto ink = inkBounds(frame, testsupport::wholeOf(frame));
    ASSERT_TRUE(ink.has_value());
    EXPECT_GE(ink->x, box.x);
    EXPECT_GE(ink->y, box.y);
    EXPECT_LE(ink->x + ink->width, box.x + box.width);
    EXPECT_LE(ink->y + ink->height, box.y + box.height);
    // The glyphs fill the box: the ink reaches close to its left, right and bottom edges.
    EXPECT_LE(ink->x - box.x, 4);
    EXPECT_LE(box.x + box.width - (ink->x + ink->width), 4);
    EXPECT_LE(box.y + box.height - (ink->y + ink->height), 4);
}

TEST_F(LabelTest, LinesAlignInsideTheLabel) {
    struct Case {
        TextHAlignment alignment;
        const char* name;
    };
    for (const Case& c :
         {Case{TextHAlignment::LEFT, "left"}, Case{TextHAlignment::CENTER, "centre"},
          Case{TextHAlignment::RIGHT, "right"}}) {
        scene()->removeAllChildren();
        Label* label = add("WWWWWW\nI", 24, Vec2(40, 40));
        ASSERT_NE(label, nullptr);
        label->setAlignment(c.alignment);
        EXPECT_EQ(label->getLineCount(), 2u);
        const Size size = label->getContentSize();
        Image frame = render();
        // The second line's band holds the lone "I".
        const PixelRect band = pixelRectOf(Rect(40, 40, size.width, size.height / 2 - 2));
        auto ink = inkBounds(frame, band);
        ASSERT_TRUE(ink.has_value()) << c.name;
        const float centre = ink->x + ink->width / 2.0f;
        const float boxLeft = static_cast<float>(band.x), boxRight = boxLeft + band.width;
        if (c.alignment == TextHAlignment::LEFT) {
            EXPECT_LT(centre - boxLeft, 10.0f) << c.name;
        } else if (c.alignment == TextHAlignment::CENTER) {
            EXPECT_NEAR(centre, (boxLeft + boxRight) / 2.0f, 2.0f) << c.name;
        } else {
            EXPECT_LT(boxRight - centre, 10.0f) << c.name;
        }
    }
}

TEST_F(LabelTest, WrapsAtTheMaximumLineWidth) {
    Label* label = add("one two three four five", 20, Vec2(10, 10));
    ASSERT_NE(label, nullptr);
    const Size oneLine = label->getContentSize();
    EXPECT_EQ(label->getLineCount(), 1u);

    label->setMaxLineWidth(90);
    EXPECT_GE(label->getLineCount(), 3u);
    EXPECT_LE(label->getContentSize().width, 90.0f);
    FontAtlas* atlas = FontAtlasCache::shared().atlas(LABEL_FONT, 20);
    const float advance = atlas->lineHeight();
    EXPECT_NEAR(label->getContentSize().height,
                oneLine.height + advance * static_cast<float>(label->getLineCount() - 1), 0.5f);

    // Extra line spacing adds to every gap between lines.
    const float before = label->getContentSize().height;
    label->setLineSpacing(5);
    EXPECT_NEAR(label->getContentSize().height,
                before + 5.0f * static_cast<float>(label->getLineCount() - 1), 0.5f);

    // A word longer than a line is broken between letters rather than overflowing.
    label->setString("abcdefghijklmnopqrstuvwxyz");
    EXPECT_GE(label->getLineCount(), 3u);
    EXPECT_LE(label->getContentSize().width, 90.0f);
}

TEST_F(LabelTest, FixedDimensionsAlignTheTextInsideTheBox) {
    Label* label = Label::createWithTTF("Box", LABEL_FONT, 20, Size(200, 100),
                                        TextHAlignment::RIGHT, TextVAlignment::BOTTOM);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getContentSize(), Size(200, 100));
    label->setAnchorPoint(Vec2::ANCHOR_BOTTOM_LEFT);
    label->setPosition(50, 40);
    scene()->addChild(label);

    Image frame = render();
    auto ink = inkBounds(frame, testsupport::wholeOf(frame));
    ASSERT_TRUE(ink.has_value());
    const PixelRect box = pixelRectOf(Rect(50, 40, 200, 100));
    EXPECT_LT(box.x + box.width - (ink->x + ink->width), 6);   // at the right edge
    EXPECT_LT(box.y + box.height - (ink->y + ink->height), 8); // at the bottom
    EXPECT_GT(ink->y, box.y + 60);                             // far from the top
}

TEST_F(LabelTest, TextColourAndNodeOpacityMultiply) {
    Label* label = add("\xE2\x96\x88\xE2\x96\x88", 40, Vec2(20, 40)); // two full blocks
    ASSERT_NE(label, nullptr);
    label->setTextColor(Color4B(255, 0, 0, 255));
    label->setOpacity(128);
    Image frame = render();
    const Size s = label->getContentSize();
    // The middle of the block glyphs is solid: half red over black.
    EXPECT_TRUE(regionIs(frame,
                         pixelRectOf(Rect(20 + s.width * 0.25f, 40 + s.height * 0.4f, 10, 6)),
                         Color4B(128, 0, 0, 255), {4, 0}, "label-colour"));
}

TEST_F(LabelTest, OutlineGrowsTheBoxAndDrawsBehindTheGlyphs) {
    Label* label = add("I", 40, Vec2(40, 40));
    ASSERT_NE(label, nullptr);
    const Size plain = label->getContentSize();
    ASSERT_TRUE(label->enableOutline(Color4B::RED, 3));
    EXPECT_NEAR(label->getContentSize().width, plain.width + 6.0f, 0.5f);
    EXPECT_NEAR(label->getContentSize().height, plain.height + 6.0f, 0.5f);
    Image frame = render();
    // White glyph with a red rim: both colours are present.
    EXPECT_GT(testsupport::countMatches(frame, testsupport::wholeOf(frame), Color4B::WHITE, 10),
              20u);
    EXPECT_GT(testsupport::countMatches(frame, testsupport::wholeOf(frame), Color4B::RED, 10), 20u);
    label->disableOutline();
    EXPECT_EQ(label->getContentSize(), plain);
}

TEST_F(LabelTest, LabelsStayCorrectWhenTheSharedAtlasGrows) {
    FontAtlasCache::shared().purge(); // start from a small atlas, whatever ran before
    Label* first = add("AB", 200, Vec2(10, 0));
    ASSERT_NE(first, nullptr);
    Image before = render();
    FontAtlas* atlas = FontAtlasCache::shared().atlas(LABEL_FONT, 200);
    const uint32_t version = atlas->version();

    // Enough big glyphs to outgrow the atlas, drawn once and taken away.
    std::string many;
    for (char c = '!'; c <= '~'; ++c) many += c;
    many += "\xC3\x80\xC3\x81\xC3\x82\xC3\x83\xC3\x84\xC3\x85\xC3\x86\xC3\x87\xC3\x88"
            "\xC3\x89\xC3\x8A\xC3\x8B\xC3\x8C\xC3\x8D\xC3\x8E\xC3\x8F\xC3\x90\xC3\x91";
    Label* second = Label::createWithTTF(many, LABEL_FONT, 200);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(atlas->version(), version) << "laying text out draws no glyph";
    scene()->addChild(second);
    render();
    EXPECT_NE(atlas->version(), version);
    second->removeFromParent();

    Image after = render();
    auto result = testsupport::compareImages(after, before, {4, 4}, "label-atlas-growth");
    EXPECT_TRUE(result.matches) << result.message;
}

// Names are shown small whatever their font size: above a label's maximum render size its
// glyphs come from one atlas at that size, scaled up, so names of every length share their
// pictures, while the label keeps the size and the ink of its font size.
TEST_F(LabelTest, TextAboveTheMaximumRenderSizeSharesOnePictureSetAtItsOwnSize) {
    FontAtlasCache::shared().purge();
    constexpr int LIMIT = 64;
    const std::string text = "Zorvo"; // four glyphs with ink: Z, o, r, v
    struct Case {
        float fontSize;
        float scale; // drawn at about 40 pixels tall
    };
    const Case cases[] = {{182.4f, 0.2f}, {236.4f, 0.16f}, {333.3f, 0.12f}, {800.0f, 0.05f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fontSize);
        const int outline = static_cast<int>(c.fontSize / 15.0f); // as a creature's name has it
        Label* reference = add(text, c.fontSize, Vec2(10, 10));
        ASSERT_NE(reference, nullptr);
        ASSERT_TRUE(reference->enableOutline(Color4B::RED, outline));
        reference->setScale(c.scale);
        const Image referenceFrame = render();
        const Size referenceSize = reference->getContentSize();
        reference->removeFromParent();

        Label* limited = add("", c.fontSize, Vec2(10, 10));
        ASSERT_NE(limited, nullptr);
        ASSERT_TRUE(limited->setMaxRenderSize(LIMIT));
        ASSERT_TRUE(limited->enableOutline(Color4B::RED, outline));
        limited->setString(text);
        limited->setScale(c.scale);
        const Image frame = render();
        EXPECT_EQ(limited->getFontSize(), c.fontSize);
        EXPECT_NEAR(limited->getContentSize().width, referenceSize.width,
                    referenceSize.width * 0.04f);
        EXPECT_NEAR(limited->getContentSize().height, referenceSize.height,
                    referenceSize.height * 0.04f);
        const auto ink = inkBounds(frame, testsupport::wholeOf(frame));
        const auto referenceInk = inkBounds(referenceFrame, testsupport::wholeOf(referenceFrame));
        ASSERT_TRUE(ink && referenceInk);
        EXPECT_NEAR(ink->x, referenceInk->x, 2);
        EXPECT_NEAR(ink->y, referenceInk->y, 2);
        EXPECT_NEAR(ink->width, referenceInk->width, 2);
        EXPECT_NEAR(ink->height, referenceInk->height, 2);
        limited->removeFromParent();
    }
    // Every size drew the same pictures: one atlas at the limit, each glyph rasterised once.
    FontAtlas* shared = FontAtlasCache::shared().atlas(LABEL_FONT, LIMIT, 4);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->rasterisedCount(), 4u);

    Label* label = add(text, 300.0f, Vec2(0, 0));
    ASSERT_NE(label, nullptr);
    EXPECT_FALSE(label->setMaxRenderSize(0));
    EXPECT_EQ(label->getMaxRenderSize(), Label::DEFAULT_MAX_RENDER_SIZE);
    FontAtlasCache::shared().purge();
}

// Glyphs added to an atlas that is already on the GPU send only their rows, and the text looks
// the same as from an atlas sent whole.
TEST_F(LabelTest, GlyphsAddedLaterSendOnlyTheirRowsAndDrawAsFromAWholeAtlas) {
    FontAtlasCache::shared().purge();
    Label* first = add("AB", 60, Vec2(10, 100));
    ASSERT_NE(first, nullptr);
    render();
    FontAtlas* atlas = FontAtlasCache::shared().atlas(LABEL_FONT, 60);
    ASSERT_NE(atlas, nullptr);
    const int side = atlas->textureWidth();
    const uint64_t before = Texture2D::uploadedBytes();
    Label* second = add("yq", 60, Vec2(160, 100)); // lower on the shelf than A and B reach
    ASSERT_NE(second, nullptr);
    const Image added = render();
    ASSERT_EQ(atlas->textureWidth(), side) << "the atlas must not have grown for this test";
    const uint64_t sent = Texture2D::uploadedBytes() - before;
    EXPECT_GT(sent, 0u);
    EXPECT_LT(sent, static_cast<uint64_t>(side) * static_cast<uint64_t>(atlas->textureHeight()));

    // The same labels from a fresh atlas, sent whole with every glyph in it.
    FontAtlasCache::shared().purge();
    first->setFontSize(61);
    first->setFontSize(60);
    second->setFontSize(61);
    second->setFontSize(60);
    const Image whole = render();
    auto result = testsupport::compareImages(added, whole, {0, 0}, "label-rows-sent");
    EXPECT_TRUE(result.matches) << result.message;
    FontAtlasCache::shared().purge();
}

// Laying text out needs only the font's metrics: no glyph is rasterised until the text is drawn
// on a back end that shows pixels, and then each glyph it needs once, whatever draws it again.
TEST_F(LabelTest, GlyphsAreRasterisedOnceWhenFirstDrawnNotWhenLaidOut) {
    FontAtlasCache::shared().purge();
    const std::string text = "Hello, W\xC3\xB6rld"; // 9 glyphs with ink
    const std::vector<uint32_t> inked = {'H', 'e', 'l', 'o', ',', 'W', 0xF6, 'r', 'd'};
    Label* label = add(text, 37, Vec2(10, 60));
    ASSERT_NE(label, nullptr);
    ASSERT_TRUE(label->enableOutline(Color4B::RED, 2));
    label->setMaxLineWidth(100);
    FontAtlas* plain = FontAtlasCache::shared().atlas(LABEL_FONT, 37);
    FontAtlas* outlined = FontAtlasCache::shared().atlas(LABEL_FONT, 37, 2);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(outlined, nullptr);
    const Size laidOut = label->getContentSize();
    EXPECT_GE(label->getLineCount(), 2u);
    EXPECT_EQ(plain->rasterisedCount(), 0u);
    EXPECT_EQ(outlined->rasterisedCount(), 0u);
    std::vector<FontAtlas::Glyph> measured;
    for (uint32_t cp : inked) measured.push_back(outlined->metrics(cp));

    // The null back end takes the quads but shows nothing: still nothing to rasterise.
    NullRenderer null(320, 180);
    null.beginFrame(Color4F::BLACK, Rect(0, 0, 320, 180));
    label->visit(&null, AffineTransform::IDENTITY);
    null.endFrame();
    EXPECT_EQ(null.lastFrameStats().vertices, 4u * 2u * 11u) << "a fill and an outline quad each";
    EXPECT_EQ(outlined->rasterisedCount(), 0u);

    const Image first = render();
    EXPECT_EQ(outlined->rasterisedCount(), inked.size());
    EXPECT_EQ(plain->rasterisedCount(), 0u) << "the label was only ever drawn outlined";
    EXPECT_GT(testsupport::countMatches(first, testsupport::wholeOf(first), Color4B::WHITE, 10),
              20u);
    EXPECT_GT(testsupport::countMatches(first, testsupport::wholeOf(first), Color4B::RED, 10), 20u);
    // Drawing leaves the layout and the metrics as they were.
    EXPECT_EQ(label->getContentSize(), laidOut);
    for (size_t i = 0; i < inked.size(); ++i) {
        const FontAtlas::Glyph& g = outlined->glyph(inked[i]);
        const FontAtlas::Glyph& m = measured[i];
        EXPECT_TRUE(g.inAtlas && g.outlineInAtlas) << inked[i];
        EXPECT_EQ(std::tie(g.advance, g.left, g.top, g.width, g.height),
                  std::tie(m.advance, m.left, m.top, m.width, m.height))
            << inked[i];
        EXPECT_EQ(std::tie(g.outlineLeft, g.outlineTop, g.outlineWidth, g.outlineHeight),
                  std::tie(m.outlineLeft, m.outlineTop, m.outlineWidth, m.outlineHeight))
            << inked[i];
    }

    // Drawn again, and another label of the same letters beside it: nothing new to rasterise.
    Label* other = add("Hello", 37, Vec2(10, 10));
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(other->enableOutline(Color4B::RED, 2));
    render();
    EXPECT_EQ(outlined->rasterisedCount(), inked.size());
    other->setString("Hello Z");
    render();
    EXPECT_EQ(outlined->rasterisedCount(), inked.size() + 1);
    FontAtlasCache::shared().purge();
}

// "Zhang Wei", "Sakura" in kana and "Kim" in Hangul: none of them in the main font.
constexpr const char* CJK_NAME = "\xE5\xBC\xA0\xE4\xBC\x9F \xE3\x81\x95\xE3\x81\x8F\xE3\x82\x89 "
                                 "\xEA\xB9\x80";
constexpr uint32_t CJK_CODE_POINTS[] = {0x5F20, 0x4F1F, 0x3055, 0x304F, 0x3089, 0xAE40};

TEST_F(LabelTest, ACjkNameDrawsItsOwnGlyphsNotReplacementBoxes) {
    ASSERT_EQ(FontAtlasCache::shared().fallbackFont(), FontAtlasCache::DEFAULT_FALLBACK_FONT);
    Label* label = add(CJK_NAME, 28, Vec2(10, 60));
    ASSERT_NE(label, nullptr);
    const Image name = render();
    const auto ink = inkBounds(name, testsupport::wholeOf(name));
    ASSERT_TRUE(ink.has_value());
    EXPECT_GT(testsupport::countMatches(name, testsupport::wholeOf(name), Color4B::WHITE, 60), 60u);
    // Six replacement glyphs in the same places would draw six copies of one picture.
    label->setString("\xEF\xBF\xBD\xEF\xBF\xBD \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD \xEF\xBF\xBD");
    const Image boxes = render();
    EXPECT_FALSE(testsupport::compareImages(name, boxes, {8, 200}, "cjk-vs-boxes").matches);
}

// The fallback only adds glyphs: what the main font has keeps its metrics, pictures and
// kerning, and the line metrics stay the main font's.
TEST(FontFallback, AddsMissingGlyphsAndLeavesTheMainFontsMetricsAlone) {
    FileUtils::shared().addSearchPath(std::string(ZORVO_SOURCE_DIR) + "/resources/fonts");
    FontAtlasCache& cache = FontAtlasCache::shared();
    const std::string latin = "Zorvo AVATAR Wy.";
    struct Metrics {
        float advance, left, top;
        int width, height;
        float kerning;
        bool operator==(const Metrics&) const = default;
    };
    auto measure = [&](FontAtlas* atlas) {
        std::vector<Metrics> out;
        for (size_t i = 0; i < latin.size(); ++i) {
            const FontAtlas::Glyph& g = atlas->glyph(static_cast<uint8_t>(latin[i]));
            const float k = i + 1 < latin.size()
                                ? atlas->kerning(static_cast<uint8_t>(latin[i]),
                                                 static_cast<uint8_t>(latin[i + 1]))
                                : 0.0f;
            out.push_back({g.advance, g.left, g.top, g.width, g.height, k});
        }
        out.push_back({atlas->ascender(), atlas->descender(), atlas->lineHeight(), 0, 0, 0.0f});
        return out;
    };

    cache.setFallbackFont("");
    FontAtlas* alone = cache.atlas(LABEL_FONT, 32, 2);
    ASSERT_NE(alone, nullptr);
    const std::vector<Metrics> before = measure(alone);
    for (uint32_t cp : CJK_CODE_POINTS) EXPECT_FALSE(alone->hasGlyph(cp)) << cp;
    EXPECT_TRUE(alone->hasGlyph('A'));

    cache.setFallbackFont(FontAtlasCache::DEFAULT_FALLBACK_FONT);
    FontAtlas* atlas = cache.atlas(LABEL_FONT, 32, 2);
    ASSERT_NE(atlas, nullptr);
    EXPECT_EQ(measure(atlas), before);
    EXPECT_GT(std::count_if(before.begin(), before.end(),
                            [](const Metrics& m) { return m.kerning != 0.0f; }),
              0)
        << "the main font kerns some of these pairs";

    // Each CJK glyph is a picture of its own with ink in it, and its outline picture too.
    std::vector<uint32_t> inkSums;
    for (uint32_t cp : CJK_CODE_POINTS) {
        ASSERT_TRUE(atlas->hasGlyph(cp)) << cp;
        const FontAtlas::Glyph g = atlas->glyph(cp);
        ASSERT_GT(g.width, 8) << cp;
        ASSERT_GT(g.height, 8) << cp;
        EXPECT_GT(g.outlineWidth, g.width) << cp;
        EXPECT_NEAR(g.advance, 32.0f, 4.0f) << "full-width glyphs take an em: " << cp;
        const uint8_t* pixels = atlas->texture()->editPixels();
        ASSERT_NE(pixels, nullptr);
        uint32_t sum = 0;
        for (int y = g.y; y < g.y + g.height; ++y)
            for (int x = g.x; x < g.x + g.width; ++x)
                sum += pixels[static_cast<size_t>(y) * atlas->textureWidth() + x];
        EXPECT_GT(sum, 255u * 20) << cp;
        inkSums.push_back(sum);
    }
    std::sort(inkSums.begin(), inkSums.end());
    EXPECT_EQ(std::adjacent_find(inkSums.begin(), inkSums.end()), inkSums.end())
        << "six different characters draw six different pictures";
    cache.purge();
}

// The outline is the glyph grown by its width on every side: across the middle of an 'I' (a
// plain bar) it is 2 x width wider and taller than the fill, whatever the width.
TEST(FontAtlasOutline, GrowsTheGlyphByTheOutlineWidthOnEverySide) {
    FileUtils::shared().addSearchPath(std::string(ZORVO_SOURCE_DIR) + "/resources/fonts");
    for (int width : {1, 3, 6}) {
        FontAtlas* atlas = FontAtlasCache::shared().atlas(LABEL_FONT, 48, width);
        ASSERT_NE(atlas, nullptr);
        const FontAtlas::Glyph g = atlas->glyph('I');
        ASSERT_GT(g.outlineWidth, 0);
        const uint8_t* pixels = atlas->texture()->editPixels();
        ASSERT_NE(pixels, nullptr);
        // Ink along one row or column of a picture, in pixels (coverage summed).
        auto ink = [&](int x0, int y0, int w, int h, bool row, int at) {
            float sum = 0.0f;
            for (int i = 0; i < (row ? w : h); ++i) {
                const int x = x0 + (row ? i : at), y = y0 + (row ? at : i);
                sum += pixels[static_cast<size_t>(y) * atlas->textureWidth() + x] / 255.0f;
            }
            return sum;
        };
        const float fillAcross = ink(g.x, g.y, g.width, g.height, true, g.height / 2);
        const float fillDown = ink(g.x, g.y, g.width, g.height, false, g.width / 2);
        const int outlineRow = static_cast<int>(g.outlineTop - g.top) + g.height / 2;
        const int outlineColumn = static_cast<int>(g.left - g.outlineLeft) + g.width / 2;
        EXPECT_NEAR(ink(g.ox, g.oy, g.outlineWidth, g.outlineHeight, true, outlineRow),
                    fillAcross + 2.0f * width, 0.6f)
            << width;
        EXPECT_NEAR(ink(g.ox, g.oy, g.outlineWidth, g.outlineHeight, false, outlineColumn),
                    fillDown + 2.0f * width, 0.6f)
            << width;
    }
    FontAtlasCache::shared().purge();
}

TEST(LabelText, DecodesUtf8AndReplacesBrokenBytes) {
    FileUtils::shared().addSearchPath(std::string(ZORVO_SOURCE_DIR) + "/resources/fonts");
    Label* label = Label::createWithTTF("h\xC3\xA9llo", LABEL_FONT, 16); // é is two bytes
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getStringLength(), 5u);
    // Cut sequences, stray continuation bytes and overlong forms each become one replacement.
    label->setString("a\xFF"
                     "b\xC3"
                     "c\x80"
                     "d\xC0\xAF");
    EXPECT_EQ(label->getStringLength(), 8u); // a ? b ? c ? d ?
    EXPECT_GT(label->getContentSize().width, 0.0f);
    label->setString("");
    EXPECT_EQ(label->getContentSize(), Size::ZERO);
    EXPECT_EQ(label->getLineCount(), 0u);
    AutoreleasePool::shared().drain();
}

TEST(LabelText, UnusableFontsAndSizesGiveNoLabel) {
    EXPECT_EQ(Label::createWithTTF("x", "no-such-font.ttf", 16), nullptr);
    const std::string notAFont = testsupport::scratchDirectory("fonts") + "fake.ttf";
    std::ofstream(notAFont) << "these bytes are not a TrueType font";
    EXPECT_EQ(Label::createWithTTF("x", notAFont, 16), nullptr);
    FileUtils::shared().addSearchPath(std::string(ZORVO_SOURCE_DIR) + "/resources/fonts");
    EXPECT_EQ(Label::createWithTTF("x", LABEL_FONT, 0), nullptr);
    EXPECT_EQ(Label::createWithTTF("x", LABEL_FONT, -3), nullptr);
    // Very large sizes (a player's name label) are fine: rendered smaller, scaled up.
    Label* big = Label::createWithTTF("Zorvo", LABEL_FONT, 1500);
    ASSERT_NE(big, nullptr);
    EXPECT_GT(big->getContentSize().height, 1500.0f);
    AutoreleasePool::shared().drain();
}
