// Pictures without a GPU: PNG and PPM in and out, shrinking, mipmap levels, and the golden
// comparison.
#include "platform/graphics/graphics_error.h"
#include "platform/graphics/image.h"
#include "platform/graphics/mipmaps.h"

#include "tests/support/temp_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using namespace Platform::Graphics;
using ::testing::HasSubstr;

// Red follows the column and green the row, so swapped axes or shifted rows would show. Both stay
// within a byte up to index 25; the sizes used here end at 10.
Image Gradient(int w, int h) {
    Image image(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = image.At(x, y);
            p[0] = static_cast<std::uint8_t>(x * 10), p[1] = static_cast<std::uint8_t>(y * 10), p[2] = 77, p[3] = 255;
        }
    return image;
}

TEST(Image, PngRoundTripsAndEqualPixelsGiveEqualBytes) {
    TestSupport::TempFolder folder;
    const Image image = Gradient(7, 5);
    WritePng(image, folder.File("a.png"));
    const Image back = LoadPicture(folder.File("a.png"));
    EXPECT_EQ(back.Width, 7);
    EXPECT_EQ(back.Height, 5);
    EXPECT_EQ(back.Pixels, image.Pixels);
    // Encoding must depend on the pixels alone, since whole runs are compared byte by byte.
    EXPECT_EQ(EncodePng(image), EncodePng(back));
    // No partly written file may stay beside the finished one.
    EXPECT_FALSE(std::filesystem::exists(folder.File("a.png.part")));
}

// An opaque picture is written without its alpha channel, a translucent one with it: both read
// back as they were.
TEST(Image, OpaqueAndTranslucentPicturesRoundTrip) {
    Image opaque = Gradient(9, 4);
    Image translucent = opaque;
    translucent.At(8, 3)[3] = 254;
    const auto opaquePng = EncodePng(opaque), translucentPng = EncodePng(translucent);
    EXPECT_EQ(DecodePng(opaquePng, "opaque").Pixels, opaque.Pixels);
    EXPECT_EQ(DecodePng(translucentPng, "translucent").Pixels, translucent.Pixels);
    // The colour type in the header (byte 25): 2 is RGB, 6 RGBA.
    ASSERT_GT(opaquePng.size(), 25u);
    EXPECT_EQ(opaquePng[25], 2);
    EXPECT_EQ(translucentPng[25], 6);
}

// Rows are deflated in strips of 64 joined into one stream: heights at and around a strip's
// edge, and a picture of many strips with noise and flat runs across the edges, read back as
// they were through libspng, in both colour types.
TEST(Image, PicturesOfOneOrManyStripsRoundTrip) {
    std::uint32_t seed = 12345;
    auto next = [&seed] { return static_cast<std::uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24); };
    for (const auto& [w, h] : {std::pair{1, 1}, {3, 63}, {3, 64}, {5, 65}, {130, 300}}) {
        Image image(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                std::uint8_t* p = image.At(x, y);
                const bool flat = (y / 10) % 2 == 0;
                for (int c = 0; c < 3; ++c) p[c] = flat ? static_cast<std::uint8_t>(40 * c) : next();
                p[3] = 255;
            }
        Image translucent = image;
        translucent.At(w - 1, h - 1)[3] = 7;
        for (const Image* picture : {&image, &translucent}) {
            SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + (picture == &image ? " opaque" : " translucent"));
            const auto png = EncodePng(*picture);
            EXPECT_EQ(DecodePng(png, "strips").Pixels, picture->Pixels);
            EXPECT_EQ(EncodePng(*picture), png);
        }
    }
}

TEST(Image, APictureWithoutItsPixelsIsNotEncoded) {
    Image missing(4, 4);
    missing.Pixels.resize(10);
    for (const Image& bad : {Image(), Image(0, 3), missing})
        EXPECT_THROW(EncodePng(bad), GraphicsError) << bad.Width << "x" << bad.Height;
}

TEST(Image, PlainPpmIsReadWithCommentsAndScaledSamples) {
    TestSupport::TempFolder folder;
    // Two pixels in one row with a maximum of 15, so each sample is multiplied by 255 / 15 = 17:
    // 15 becomes 255 and 7 becomes 119. The format has no alpha, which is filled in as 255.
    const std::string file = folder.Write("p.ppm", "P3\n# a comment\n2 1\n# another\n15\n15 0 0  0 15 7\n").string();
    const Image image = LoadPicture(file);
    ASSERT_EQ(image.Width, 2);
    EXPECT_EQ(image.At(0, 0)[0], 255);
    EXPECT_EQ(image.At(1, 0)[1], 255);
    EXPECT_EQ(image.At(1, 0)[2], 119); // 7 of 15
    EXPECT_EQ(image.At(1, 0)[3], 255);
}

TEST(Image, BadPictureFilesAreOneLineErrorsNamingTheFile) {
    TestSupport::TempFolder folder;
    const struct {
        const char* Name;
        const char* Bytes;
        const char* Says;
    } cases[] = {
        {"short.ppm", "P3 2 2 255 1 2 3", "a number is missing"},
        {"big.ppm", "P3 2 1 255 1 2 3 4 5 300", "above the maximum"},
        {"huge.ppm", "P3 100000 100000 255", "not supported"},
        {"zero.ppm", "P3 0 1 255", "not supported"},
        {"text.png", "not a picture at all", "not a PNG, JPEG or WebP image"},
    };
    for (const auto& c : cases) {
        const std::string file = folder.Write(c.Name, c.Bytes).string();
        try {
            LoadPicture(file);
            ADD_FAILURE() << c.Name << " was read";
        } catch (const GraphicsError& e) {
            EXPECT_THAT(e.what(), HasSubstr(file)) << c.Name;
            EXPECT_THAT(e.what(), HasSubstr(c.Says)) << c.Name;
            EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos);
        }
    }
    EXPECT_THROW(LoadPicture(folder.File("absent.png")), GraphicsError);
}

TEST(Image, ShrinkAveragesBlocks) {
    // The left two columns are 0 and the right two are 200, so each 2x2 block is uniform and its
    // average is exact. Averaging across a block border would give a value in between.
    Image image(4, 2);
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 2; ++y) image.At(x, y)[0] = x < 2 ? 0 : 200;
    const Image small = Shrink(image, 2);
    ASSERT_EQ(small.Width, 2);
    ASSERT_EQ(small.Height, 1);
    EXPECT_EQ(small.At(0, 0)[0], 0);
    EXPECT_EQ(small.At(1, 0)[0], 200);
}

// Each level halves the one above (rounded down, at least 1) down to 1 x 1; a texel averages the
// area it covers above; sRGB colours are averaged in linear light, alpha never.
TEST(Image, MipLevelsAverageTheAreaTheyCover) {
    Image checker(4, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            const std::uint8_t v = (x + y) % 2 ? 255 : 0;
            std::uint8_t* p = checker.At(x, y);
            p[0] = p[1] = p[2] = p[3] = v;
        }
    const std::vector<Image> data = MipLevels(checker.Pixels.data(), 4, 2, false);
    ASSERT_EQ(data.size(), 2u);
    EXPECT_EQ(data[0].Width, 2);
    EXPECT_EQ(data[0].Height, 1);
    EXPECT_EQ(data[1].Width, 1);
    EXPECT_EQ(data[1].Height, 1);
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(data[0].At(0, 0)[c], 128) << c; // (0 + 255 + 255 + 0) / 4, rounded
        EXPECT_EQ(data[1].At(0, 0)[c], 128) << c;
    }
    // Half black, half white is 0.5 of white in light: 188 in sRGB; alpha stays 128.
    const std::vector<Image> colour = MipLevels(checker.Pixels.data(), 4, 2, true);
    EXPECT_EQ(colour[0].At(1, 0)[0], 188);
    EXPECT_EQ(colour[0].At(1, 0)[2], 188);
    EXPECT_EQ(colour[0].At(1, 0)[3], 128);

    // Three texels into one: each weighs a third.
    Image row(3, 1);
    const std::uint8_t values[3] = {0, 90, 210};
    for (int x = 0; x < 3; ++x) row.At(x, 0)[0] = row.At(x, 0)[1] = row.At(x, 0)[2] = row.At(x, 0)[3] = values[x];
    const std::vector<Image> odd = MipLevels(row.Pixels.data(), 3, 1, false);
    ASSERT_EQ(odd.size(), 1u);
    EXPECT_EQ(odd[0].At(0, 0)[0], 100);
    // Five into two: the middle texel is shared, half to each.
    Image five(5, 1);
    const std::uint8_t more[5] = {100, 100, 200, 0, 0};
    for (int x = 0; x < 5; ++x) five.At(x, 0)[0] = more[x];
    const std::vector<Image> shared = MipLevels(five.Pixels.data(), 5, 1, false);
    ASSERT_EQ(shared[0].Width, 2);
    EXPECT_EQ(shared[0].At(0, 0)[0], 120); // (100 + 100 + 100) / 2.5
    EXPECT_EQ(shared[0].At(1, 0)[0], 40);  // (100 + 0 + 0) / 2.5
    EXPECT_TRUE(MipLevels(row.Pixels.data(), 1, 1, false).empty());
}

TEST(Image, ComparisonHonoursPixelAndShareTolerances) {
    const Image expected = Gradient(10, 10);
    Image actual = expected;
    actual.At(3, 3)[0] += 5; // within the per-pixel tolerance
    // A share of 0.0 lets no pixel exceed the tolerance of 8. The change of 5 is not counted as
    // differing, yet it is still reported as the largest difference.
    ImageComparison same = CompareImages(actual, expected, {8, 0.0});
    EXPECT_TRUE(same.Passed);
    EXPECT_EQ(same.DifferingPixels, 0u);
    EXPECT_EQ(same.LargestDifference, 5);

    actual.At(4, 4)[1] += 40; // one pixel of a hundred
    // One pixel of a hundred is a share of 0.01, which is above 0.005 and fails. The next call
    // allows exactly 0.01 and passes, so the limit itself is included.
    EXPECT_FALSE(CompareImages(actual, expected, {8, 0.005}).Passed);
    const ImageComparison loose = CompareImages(actual, expected, {8, 0.01});
    EXPECT_TRUE(loose.Passed);
    EXPECT_EQ(loose.DifferingPixels, 1u);
    EXPECT_EQ(loose.Diff.At(4, 4)[0], 255); // marked red
    EXPECT_EQ(loose.Diff.At(4, 4)[1], 0);
    // The pixel that is off by only 5 is not marked: its green is kept, while a marked pixel has
    // none.
    EXPECT_NE(loose.Diff.At(3, 3)[1], 0);

    // Pictures of different sizes fail as such, and the description gives the size as the reason.
    const ImageComparison size = CompareImages(Gradient(9, 10), expected, {});
    EXPECT_FALSE(size.Passed);
    EXPECT_THAT(size.Describe(), HasSubstr("size"));
}

} // namespace
