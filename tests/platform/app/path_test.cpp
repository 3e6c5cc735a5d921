#include "platform/app/path.h"

#include <gtest/gtest.h>

using Platform::Path::Combine;

TEST(PathCombine, JoinsWithOneSeparator) {
    struct Case {
        const char* A;
        const char* B;
        const char* Joined;
    } cases[] = {
        {"/a/b", "save.dat", "/a/b/save.dat"},
        {"/a/b/", "save.dat", "/a/b/save.dat"},
        {"", "save.dat", "save.dat"}, // an empty working path leaves the bare name
        {"/a/b", "", "/a/b"},
        {"", "", ""},
        {"/", "x", "/x"},
        {"rel", "sub/file", "rel/sub/file"},
        {"a", "/b", "a//b"},                         // the second part is appended as given
        {"C:\\Users\\dev", "x", "C:\\Users\\dev/x"}, // '\' is no separator on this platform
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Combine(c.A, c.B), c.Joined) << '"' << c.A << "\" + \"" << c.B << '"';
    }
}

TEST(PathCombine, SeveralParts) {
    EXPECT_EQ(Combine("/data", "AssetBundles", "orvantoexample"), "/data/AssetBundles/orvantoexample");
    EXPECT_EQ(Combine("", "AssetBundles/", "orvantoexample"), "AssetBundles/orvantoexample");
}
