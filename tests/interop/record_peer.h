#pragma once

// The main app's own serializer as a program of its own: record_peer.cs, compiled with mono's
// compiler at test time (mono-mcs, mono-runtime), run with mono.

#include "tests/support/run_viewer.h"

#include <string>

namespace InteropTest {

using TestSupport::ShellQuote;

// Compiles the peer to `program`; gives why it could not, or "".
inline std::string BuildPeer(const std::string& program) {
    const auto built = TestSupport::RunCommand("mcs -nologo -out:" + ShellQuote(program) + " " +
                                               ShellQuote(ORVANTO_SOURCE_DIR "/tests/interop/record_peer.cs"));
    return built.Status == 0 ? "" : "mcs failed (install mono-mcs): " + built.Output;
}

inline TestSupport::CommandOutcome RunPeer(const std::string& program, const std::string& arguments,
                                           TestSupport::Streams streams = TestSupport::Streams::Together) {
    return TestSupport::RunCommand("mono " + ShellQuote(program) + " " + arguments, streams);
}

// `text` without the line ends it ends with.
inline std::string WithoutLineEnds(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

} // namespace InteropTest
