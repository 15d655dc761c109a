// Opening a served file beneath its folder, by the kernel and by the walk kept for kernels
// without openat2, and naming its type from the system's database.
#include <WebKit/ServedFile.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// root/folder is the folder served; root/outside.txt lies outside it.
//   folder/a.txt, folder/sub/b.txt, folder/fifo
//   folder/link-in -> sub/b.txt, folder/link-sub -> sub, folder/sub/link-up -> ../a.txt
//   folder/link-out -> ../outside.txt, folder/link-absolute -> <root>/folder/a.txt,
//   folder/up -> .., folder/loop -> loop
class ServedFileTest : public testing::TestWithParam<ServedFile::Resolver> {
protected:
    // Each test gets its own mkdtemp directory, and `mkdtemp` rewrites the XXXXXX in place, which
    // is why the pattern is a writable array. Because `root_` is then an absolute path, the target
    // of `link-absolute` is absolute as well.
    void SetUp() override {
        char pattern[] = "/tmp/brindlo-served-file-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        fs::path folder = root_ / "folder";
        fs::create_directories(folder / "sub");
        std::ofstream(folder / "a.txt") << "a";
        std::ofstream(folder / "sub" / "b.txt") << "b";
        std::ofstream(root_ / "outside.txt") << "outside";
        // The FIFO has no writer, so the "fifo" case only passes if `openBeneath` returns without
        // waiting for one.
        ASSERT_EQ(mkfifo((folder / "fifo").c_str(), 0600), 0);
        fs::create_symlink("sub/b.txt", folder / "link-in");
        fs::create_symlink("sub", folder / "link-sub");
        fs::create_symlink("../a.txt", folder / "sub" / "link-up");
        fs::create_symlink("../outside.txt", folder / "link-out");
        fs::create_symlink(folder / "a.txt", folder / "link-absolute");
        fs::create_symlink("..", folder / "up");
        // The link names itself, so resolving it can never finish, and both resolvers are expected
        // to stop with ELOOP.
        fs::create_symlink("loop", folder / "loop");
        // O_PATH gives a descriptor that serves only as the anchor that `openBeneath` resolves
        // against; it cannot be read.
        folder_ = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(folder_, 0);
    }

    // The check covers a SetUp that stopped at an assertion before the folder was opened.
    // `remove_all` removes the links themselves and does not follow them, so nothing outside
    // `root_` is touched.
    void TearDown() override {
        if (folder_ >= 0) close(folder_);
        fs::remove_all(root_);
    }

    // What opening `relative` gives: the file's content, or the error's name.
    std::string opened(const std::string& relative) {
        // `openBeneath` returns a descriptor, or an errno negated, which is why `-fd` is named on
        // failure.
        int fd = ServedFile::openBeneath(folder_, relative, GetParam());
        if (fd < 0) return std::string("error ") + strerrorname_np(-fd);
        struct stat status;
        // Only a regular file is read; the other cases are told apart by type, so a FIFO is never
        // read and a directory yields "(not a file)".
        fstat(fd, &status);
        std::string content;
        if (S_ISREG(status.st_mode)) {
            char buffer[64];
            ssize_t count = read(fd, buffer, sizeof buffer);
            // A failed or empty read gives empty content, rather than handing a negative length to
            // `assign`.
            content.assign(buffer, count > 0 ? static_cast<std::size_t>(count) : 0);
        } else {
            content = S_ISFIFO(status.st_mode) ? "(a FIFO)" : "(not a file)";
        }
        close(fd);
        return content;
    }

    fs::path root_;
    int folder_ = -1;
};

TEST_P(ServedFileTest, OpensWhatLiesBeneathTheFolderAndNothingElse) {
    struct Case {
        const char* relative;
        const char* expected;
    };
    // The cases that must succeed reach their file through `..`, `.`, repeated slashes or relative
    // links that stay inside the folder. Every case that leaves the folder, whether by path or by
    // link, is expected to fail with EXDEV.
    const Case cases[] = {
        {"a.txt", "a"},
        {"sub/b.txt", "b"},
        {"sub/../a.txt", "a"},
        {"./sub//b.txt", "b"},
        {"link-in", "b"},
        {"link-sub/b.txt", "b"},
        {"sub/link-up", "a"},
        {"missing.txt", "error ENOENT"},
        {"a.txt/inner", "error ENOTDIR"},
        {"../outside.txt", "error EXDEV"},
        {"sub/../../outside.txt", "error EXDEV"},
        {"link-out", "error EXDEV"},
        {"link-absolute", "error EXDEV"},  // absolute links are refused, even to a file inside
        {"up/outside.txt", "error EXDEV"},
        {"loop", "error ELOOP"},
        {"fifo", "(a FIFO)"},  // opened without waiting for a writer; the caller refuses it
        {"sub", "(not a file)"},
    };
    // Streaming `c.relative` names the failing case, since all the cases share one test.
    for (const Case& c : cases) EXPECT_EQ(opened(c.relative), c.expected) << c.relative;
}

// Each test runs once with each resolver, and the name generator gives the instances the suffixes
// "kernel" and "walk".
INSTANTIATE_TEST_SUITE_P(EachResolver, ServedFileTest,
                         testing::Values(ServedFile::Resolver::kernel, ServedFile::Resolver::walk),
                         [](const auto& info) { return info.param == ServedFile::Resolver::kernel ? "kernel" : "walk"; });

// `mimeTypeOf` is given both a name and the content. The cases include an extension in capitals
// and a name with no extension whose bytes are expected to give the generic octet-stream type.
TEST(ServedFileType, ComesFromTheSystemsDatabase) {
    struct Case {
        const char* name;
        std::string content;
        const char* expected;
    };
    const Case cases[] = {
        {"/r/Main.html", "<!doctype html>", "text/html"},
        {"/r/page.XHTML", "<html xmlns='http://www.w3.org/1999/xhtml'/>", "application/xhtml+xml"},
        {"/r/script.js", "let a = 1;", "application/javascript"},
        {"/r/module.mjs", "export {};", "application/javascript"},
        {"/r/style.css", "body {}", "text/css"},
        {"/r/data.json", "{}", "application/json"},
        {"/r/module.wasm", std::string("\0asm\1\0\0\0", 8), "application/wasm"},
        {"/r/picture.svg", "<svg xmlns='http://www.w3.org/2000/svg'/>", "image/svg+xml"},
        {"/r/font.woff2", "wOF2", "font/woff2"},
        {"/r/no-extension", std::string("\x01\x02\x03\xff", 4), "application/octet-stream"},
    };
    for (const Case& c : cases) EXPECT_EQ(ServedFile::mimeTypeOf(c.name, c.content), c.expected) << c.name;
}

}  // namespace
