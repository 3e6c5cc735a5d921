/*
 * Exercises the Platform::Fs functions on a real file system: atomic replacement, capped reading,
 * size descriptions and the durability setting of folders. Many tests check both the target's
 * contents and the names left beside it, so that a forgotten temporary file is noticed. Conditions
 * that would spoil the test process, such as given-up root rights or a file size limit, are set in
 * forked children that answer through their exit status. Durability settings outlive the call that
 * makes them, so the tests that set them also forget them.
 */
#include "platform/fs/files.h"

#include "tests/support/temp_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <system_error>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::UnorderedElementsAre;

namespace {

std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// A file that cannot be opened gives an empty string, which fails against the non-empty texts the
// tests expect.
std::string Text(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Directory iteration has no fixed order, so callers compare the result without regard to order.
std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    return names;
}

// A pid that surely belongs to no process: a child that has already been reaped.
long DeadPid() {
    const pid_t child = ::fork();
    // _exit skips the exit handlers and the buffered output that the child copied from the test
    // process. Until the parent waits for it, the ended child is a zombie and its pid is still
    // taken.
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

// Runs `body` in a child process (so that limits set there stay there), optionally without
// root's right to write any file, so that file permissions count; gives body's result.
int RunInChild(const std::function<int()>& body, bool dropPrivileges) {
    // The body's result travels as an exit status, which keeps only the low 8 bits. Bodies must
    // therefore return small numbers and stay away from 98 and 99, which report that the child did
    // not exit normally or could not give up its rights.
    const pid_t child = ::fork();
    if (child == 0) {
        // The group has to change first: once the user is no longer root, the process may not
        // change its group. A test run that is not root skips both calls and keeps its own user.
        if (dropPrivileges && ::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(99);
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 98;
}

class FsFilesTest : public ::testing::Test {
protected:
    TestSupport::TempFolder m_Folder{"orvanto-fs"};
};

TEST_F(FsFilesTest, ReplaceWritesThroughALinkToItsTargetAndKeepsTheLink) {
    fs::create_directory(m_Folder.Path() / "real");
    fs::create_directory(m_Folder.Path() / "shared");
    const fs::path target = m_Folder.Write("real/meeting.info", "old");
    const fs::path link = m_Folder.Path() / "shared" / "meeting.info";
    // A relative link is resolved from the folder that holds it, so from shared/ this reaches
    // real/meeting.info whatever the working directory is.
    fs::create_symlink("../real/meeting.info", link);

    Platform::Fs::ReplaceAtomically(link.string(), Bytes("new bytes"));

    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(Text(target), "new bytes");
    // Both folders are listed, since a temporary file could have been left beside the link or
    // beside its target.
    EXPECT_THAT(Names(m_Folder.Path() / "shared"), UnorderedElementsAre("meeting.info"));
    EXPECT_THAT(Names(m_Folder.Path() / "real"), UnorderedElementsAre("meeting.info"));
}

TEST_F(FsFilesTest, DanglingLinkCreatesItsTarget) {
    const fs::path link = m_Folder.Path() / "meeting.info";
    // Nothing named made.info exists yet, so the link points at a missing file in its own folder.
    fs::create_symlink("made.info", link);
    Platform::Fs::ReplaceAtomically(link.string(), Bytes("x"));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(Text(m_Folder.Path() / "made.info"), "x");
}

TEST_F(FsFilesTest, TargetThatCannotBeOpenedForWritingIsRefusedAndKept) {
    const fs::path target = m_Folder.Write("meeting.info", "old");
    ::chmod(target.c_str(), 0444);
    ::chmod(m_Folder.Path().c_str(), 0777); // the folder itself would allow the rename
    // Root may write to a file of mode 0444, so the child gives up root first. Status 0 means the
    // expected refusal, 1 that the replacement went through, and 2 a system_error with another
    // code or without the target's path.
    const int result = RunInChild(
        [&] {
            try {
                Platform::Fs::ReplaceAtomically(target.string(), Bytes("new"));
                return 1;
            } catch (const std::system_error& e) {
                const std::string what = e.what();
                return e.code().value() == EACCES && what.find(target.string()) != std::string::npos ? 0 : 2;
            }
        },
        true);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Text(target), "old");
    EXPECT_THAT(Names(m_Folder.Path()), UnorderedElementsAre("meeting.info"));
}

TEST_F(FsFilesTest, TargetThatIsNoRegularFileIsRefused) {
    fs::create_directory(m_Folder.Path() / "meeting.info");
    EXPECT_THROW(Platform::Fs::ReplaceAtomically(m_Folder.File("meeting.info"), Bytes("x")), std::system_error);
    // The folder must survive the refusal, not be swapped for a file.
    EXPECT_TRUE(fs::is_directory(m_Folder.Path() / "meeting.info"));
}

TEST_F(FsFilesTest, FailedWriteKeepsTheOldFileAndRemovesTheTemporary) {
    const fs::path target = m_Folder.Write("meeting.info", "old contents");
    // A file size limit makes the write itself fail part-way, as a full disk would.
    const int result = RunInChild(
        [&] {
            // Writing past the limit raises SIGXFSZ, which ends the process by default. With the
            // signal ignored, the write fails with an error instead, and the code under test can
            // handle it.
            std::signal(SIGXFSZ, SIG_IGN);
            // With a limit of 4 bytes, the 4096 bytes below cannot be written whole.
            rlimit limit{4, 4};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 3;
            try {
                Platform::Fs::ReplaceAtomically(target.string(), std::vector<std::uint8_t>(4096, 'n'));
                return 1;
            } catch (const std::system_error& e) {
                const std::string what = e.what();
                // The closing quote right after the path makes sure that the message names the
                // target itself and not a longer temporary name.
                return what.find("cannot write '" + target.string() + "'") != std::string::npos ? 0 : 2;
            }
        },
        false);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Text(target), "old contents");
    EXPECT_THAT(Names(m_Folder.Path()), UnorderedElementsAre("meeting.info"));
}

TEST_F(FsFilesTest, StaleTemporariesOfTheTargetAreRemovedBeforeTheNextSave) {
    m_Folder.Write("meeting.info", "old");
    // The prefix carries the target's name and the pid of the writer, and the "0" completes it to
    // a full file name.
    const std::string dead = Platform::Fs::TemporaryPrefix("meeting.info", DeadPid()) + "0";
    // The parent of the test process is a different process that is running, so its temporary may
    // still be in use.
    const std::string running = Platform::Fs::TemporaryPrefix("meeting.info", ::getppid()) + "0";
    const std::string other = Platform::Fs::TemporaryPrefix("save.dat", DeadPid()) + "0";
    for (const auto& name : {dead, running, other}) m_Folder.Write(name, "partial");

    Platform::Fs::ReplaceAtomically(m_Folder.File("meeting.info"), Bytes("new"));

    EXPECT_EQ(Text(m_Folder.Path() / "meeting.info"), "new");
    // Only the dead process's file is gone. The running one stays because its owner could still be
    // writing it, and the other stays because it belongs to save.dat.
    EXPECT_THAT(Names(m_Folder.Path()), UnorderedElementsAre("meeting.info", running, other));
}

// Names up to NAME_MAX bytes can be saved: the temporary name beside them is cut to fit. A long
// name of two-byte characters is cut between characters, and a dead process's temporary of such
// a name is still recognised and removed.
TEST_F(FsFilesTest, TargetNamesOfAnyAllowedLengthCanBeReplaced) {
    std::string twoByteCharacters;
    // The two bytes form one UTF-8 character, and 127 of them stay one byte below the limit of
    // 255.
    for (int i = 0; i < 127; ++i) twoByteCharacters += "\xc5\xbe"; // 254 bytes
    for (const std::string& name :
         {std::string(236, 'n'), std::string(250, 'n') + ".glb", std::string(255, 'n'), twoByteCharacters}) {
        SCOPED_TRACE(name.size());
        ASSERT_LE(name.size(), static_cast<std::size_t>(NAME_MAX));
        // The largest 32-bit number has ten digits, which makes this a long ending for the length
        // check that follows.
        const std::string stale = Platform::Fs::TemporaryPrefix(name, DeadPid()) + "4294967295";
        ASSERT_LE(stale.size(), static_cast<std::size_t>(NAME_MAX));
        // One byte stands before the name in the temporary's name, hence the subtraction: kept is
        // the number of bytes taken over from the name, and name[kept] is the first byte cut off.
        const std::size_t kept = stale.find(".tmp-") - 1;
        if (kept < name.size()) {
            // UTF-8 continuation bytes have 10 as their top two bits. In the two-byte name an even
            // cut leaves 0xc5 next, and 0xc5 & 0xC0 is 0xC0, which passes. An odd cut leaves 0xbe,
            // which gives 0x80 and fails.
            EXPECT_NE(static_cast<unsigned char>(name[kept]) & 0xC0, 0x80) << "cut inside a character";
        }
        m_Folder.Write(stale, "partial");
        ASSERT_TRUE(fs::exists(m_Folder.Path() / stale));

        // The first save creates the target and the second replaces an existing one, so both paths
        // run for each name length.
        Platform::Fs::ReplaceAtomically(m_Folder.File(name), Bytes("first"));
        Platform::Fs::ReplaceAtomically(m_Folder.File(name), Bytes("second"));
        EXPECT_EQ(Text(m_Folder.Path() / name), "second");
        EXPECT_THAT(Names(m_Folder.Path()), UnorderedElementsAre(name));
        // The next name needs an empty folder, because the check above lists everything in it.
        fs::remove(m_Folder.Path() / name);
    }
}

TEST_F(FsFilesTest, ReplaceKeepsThePermissionsOfTheOldFile) {
    const fs::path target = m_Folder.Write("meeting.info", "old");
    ::chmod(target.c_str(), 0600);
    Platform::Fs::ReplaceAtomically(target.string(), Bytes("new"));
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    // The mask drops the file type bits, which st_mode holds together with the permissions.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(Text(target), "new");
}

} // namespace

namespace {

// The message of the FileTooLarge that `read` throws, or what happened instead.
std::string TooLarge(const std::function<void()>& read) {
    // Every outcome becomes a string, so a failed comparison shows whether the read succeeded or
    // which other error it met.
    try {
        read();
    } catch (const Platform::Fs::FileTooLarge& e) {
        return e.what();
    } catch (const std::exception& e) {
        return std::string("another error: ") + e.what();
    }
    return "read";
}

} // namespace

TEST_F(FsFilesTest, ReadAllTakesAFileUpToItsCapAndRefusesALargerOne) {
    constexpr Platform::Fs::SizeCap k_Cap{16, "a test file"};
    // 16 bytes fill the cap exactly and 17 are one too many, which pins the cap as inclusive.
    const fs::path full = m_Folder.Write("full", std::string(16, 'a'));
    const fs::path over = m_Folder.Write("over", std::string(17, 'a'));
    EXPECT_EQ(Platform::Fs::ReadAll(full.string(), k_Cap), Bytes(std::string(16, 'a')));
    EXPECT_EQ(TooLarge([&] { Platform::Fs::ReadAll(over.string(), k_Cap); }),
              over.string() + ": 17 bytes, more than the 16 bytes a test file may hold");
    // A file whose size the system does not report (0 here) is measured while it is read.
    EXPECT_EQ(TooLarge([&] { Platform::Fs::ReadAll("/proc/self/status", k_Cap); }).substr(0, 19), "/proc/self/status: ");
    // The length of the status text can vary, so only the end of the message is compared, not the
    // measured size.
    EXPECT_THAT(TooLarge([&] { Platform::Fs::ReadAll("/proc/self/status", k_Cap); }), HasSubstr(", more than the 16 bytes"));
    // Under a larger cap the same file is read, so a reported size of 0 is not taken to mean an
    // empty file.
    EXPECT_FALSE(Platform::Fs::ReadAll("/proc/self/status", Platform::Fs::k_RecordFileCap).empty());
    // Neither a folder nor a FIFO without a writer is read (the FIFO must not block).
    ASSERT_EQ(::mkfifo(m_Folder.File("fifo").c_str(), 0600), 0);
    EXPECT_THAT(TooLarge([&] { Platform::Fs::ReadAll(m_Folder.Path().string(), k_Cap); }), HasSubstr("Is a directory"));
    EXPECT_THAT(TooLarge([&] { Platform::Fs::ReadAll(m_Folder.File("fifo"), k_Cap); }), HasSubstr("not a regular file"));
}

TEST_F(FsFilesTest, AHugeSparseFileIsRefusedWithoutBeingRead) {
    const std::string path = m_Folder.File("save.dat");
    {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        // ftruncate sets the length without writing data, so the file takes up hardly any disk
        // space. The shift is done in off_t because 3 << 30 is 3221225472, more than a 32-bit int
        // can hold.
        ASSERT_EQ(::ftruncate(fd, off_t{3} << 30), 0);
        ::close(fd);
    }
    // In a child, so that its peak memory is the read's alone.
    const pid_t child = ::fork();
    if (child == 0) {
        const std::string message = TooLarge([&] { Platform::Fs::ReadAll(path, Platform::Fs::k_RecordFileCap); });
        ::_exit(message == path + ": 3 GiB (3221225472 bytes), more than the 1 MiB a record file may hold" ? 0 : 1);
    }
    int status = 0;
    rusage usage{};
    // wait4 gives the resource usage of this one child along with its status.
    ASSERT_EQ(::wait4(child, &status, 0, &usage), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // Linux counts ru_maxrss in KiB, so the bound is 64 MiB, far less than a buffer for the 3 GiB
    // file would need.
    EXPECT_LT(usage.ru_maxrss, 64 * 1024) << "KiB";
    fs::remove(path);
}

TEST(FsSizes, DescribedInTheirLargestWholeUnit) {
    // Whole multiples have no decimals and others have one: 1536 / 1024 is 1.5, and 5000000000 /
    // 2^30 is about 4.66, shown as 4.7. The largest 64-bit value is one byte short of 16 EiB, so
    // it rounds to "16.0" and not to a plain "16".
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, "0 bytes"},      {1, "1 byte"},         {1023, "1023 bytes"},       {1024, "1 KiB"},           {1536, "1.5 KiB"},
        {1 << 20, "1 MiB"},  {3ull << 30, "3 GiB"}, {5000000000ull, "4.7 GiB"}, {100ull << 30, "100 GiB"}, {1ull << 40, "1 TiB"},
        {~0ull, "16.0 EiB"},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(Platform::Fs::DescribeSize(bytes), text) << bytes;
}

TEST(FsDurableWrites, TheInnermostFolderSetDecidesAndEveryOtherPathIsDurable) {
    TestSupport::TempFolder root("orvanto-durable");
    const std::string scratch = root.File("scratch");
    const std::string kept = root.File("scratch/kept");
    Platform::Fs::SetDurableWrites(scratch + "/", false); // spelled with a slash: the same folder
    Platform::Fs::SetDurableWrites(kept, true);
    // A path takes the setting of the nearest folder above it, so kept/ overrides scratch/ around
    // it. The path with ".." comes down to scratch/a/save.dat, which is still inside scratch.
    const std::pair<std::string, bool> cases[] = {
        {scratch + "/meeting.info", false},
        {scratch + "/a/b/../save.dat", false},
        {scratch, false},
        {kept + "/meeting.info", true},
        {root.File("scratch2/meeting.info"), true}, // a longer name is another folder
        {root.File("meeting.info"), true},
        {"relative.dat", true},
    };
    for (const auto& [path, durable] : cases) EXPECT_EQ(Platform::Fs::DurableWrites(path), durable) << path;
    // The folder was set with a trailing slash and is forgotten without one, and the last check
    // shows that both spellings mean the same entry.
    Platform::Fs::ForgetDurableWrites(scratch);
    Platform::Fs::ForgetDurableWrites(kept);
    EXPECT_TRUE(Platform::Fs::DurableWrites(scratch + "/meeting.info"));
}

TEST_F(FsFilesTest, ReplacingWithoutFlushingIsStillAWholeReplacement) {
    const fs::path target = m_Folder.Write("meeting.info", "old");
    // Durability is turned off for this folder alone, and the replacement must still leave the
    // full contents and no temporary.
    Platform::Fs::SetDurableWrites(m_Folder.Path().string(), false);
    Platform::Fs::ReplaceAtomically(target.string(), Bytes("new contents"));
    Platform::Fs::ForgetDurableWrites(m_Folder.Path().string());
    EXPECT_EQ(Text(target), "new contents");
    EXPECT_THAT(Names(m_Folder.Path()), UnorderedElementsAre("meeting.info"));
}
