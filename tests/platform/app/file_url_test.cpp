// File URLs: every byte a URL request would decode or misread is escaped, '%' first of all, so
// that a path reaches itself; folder URLs joined with an escaped file part.
#include "platform/app/file_url.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

TEST(FileUrl, EscapesEveryByteThatIsNotUnreservedButKeepsTheSlashes) {
    struct Case {
        const char* Path;
        const char* Url;
    } cases[] = {
        {"/data/p/pkg", "file:///data/p/pkg"},
        {"/root%41/a", "file:///root%2541/a"},     // not decoded to "rootA"
        {"/root%2F/a", "file:///root%252F/a"},     // not decoded to a separator
        {"/a b/c#d?e", "file:///a%20b/c%23d%3fe"}, // fragment and query marks
        {"/x/-._~", "file:///x/-._~"},
        {"/\xc5\xbe/+;=", "file:///%c5%be/%2b%3b%3d"},
    };
    for (const Case& c : cases) EXPECT_EQ(Platform::FileUrl(c.Path), c.Url) << c.Path;
    EXPECT_EQ(Platform::FileUrl("rel/p"), Platform::FileUrl((std::filesystem::current_path() / "rel/p").string()));
    EXPECT_THROW(Platform::FileUrl(std::string("/a\0b", 4)), std::invalid_argument);
}

TEST(FileUrl, AFolderUrlIsJoinedWithAnEscapedFilePart) {
    EXPECT_EQ(Platform::UrlCombine(Platform::FileUrl("/assets%41"), "android/my pkg%2F"),
              "file:///assets%2541/android/my%20pkg%252F");
    EXPECT_EQ(Platform::UrlCombine("http://127.0.0.1:8080/", "ios/a#b"), "http://127.0.0.1:8080/ios/a%23b");
}
