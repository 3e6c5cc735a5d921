// Child of the web request test: fetches URL with a body limit of MAX_BYTES and prints the
// outcome, so that the test can read the peak memory of a process that did nothing else.
// Usage: web_fetch_probe URL MAX_BYTES

#include "platform/web/web_response.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s URL MAX_BYTES\n", argv[0]);
        return 2;
    }
    Platform::WebRequestOptions options;
    options.MaxBytes = std::strtoull(argv[2], nullptr, 10);
    const Platform::WebResponse response = Platform::FetchUrl(argv[1], options);
    std::printf("%s: %zu bytes; %s\n", Platform::ToString(response.Result), response.Bytes.size(), response.Error.c_str());
    return 0;
}
