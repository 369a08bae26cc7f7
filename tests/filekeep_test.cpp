// The files of \special texts kept in memory: a file read again comes from
// its copy while its name leads to the same unchanged file, and from the
// file itself once it has changed, been replaced or gone; what is kept is
// bounded. Opens are counted by the platform layer.
#include "special/filekeep.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "base/platform.h"
#include "special/special.h"
#include "support/runtavrek.h"

namespace tavrek::test {
namespace {

class filekeep : public ::testing::Test {
protected:
    void SetUp() override {
        plainnames.clear();
        resetkeptfiles();
    }
    void TearDown() override {
        plainnames.clear();
        resetkeptfiles();
    }
    // The whole text of the file specopen gives for `name`, and whether it
    // opened; `opens` gets the open system calls it made.
    static bool readall(const std::string& name, std::string& text, long& opens) {
        long before = preadopens;
        pfile* f = specopen(name.c_str());
        opens = preadopens - before;
        text.clear();
        if (!f) return false;
        for (int c; (c = pgetc(f)) != EOF;) text.push_back((char)c);
        pfclose(f);
        return true;
    }
    static void put(const std::filesystem::path& p, const std::string& text) {
        write_file(p, bytes(text.begin(), text.end()));
    }
    tempdir dir{"tavrek-filekeep"};
};

TEST_F(filekeep, UnchangedFileComesFromItsCopyAndAChangedOneFromTheFile) {
    const std::string name = (dir / "logo.ps").string();
    const std::string first(500, 'a'), longer(700, 'b'), other(500, 'd');
    put(name, first);
    std::string text;
    long opens = 0;
    ASSERT_TRUE(readall(name, text, opens));
    EXPECT_EQ(text, first);
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(keptfilebytes(), 500);
    for (int page = 0; page < 3; ++page) {
        ASSERT_TRUE(readall(name, text, opens));
        EXPECT_EQ(text, first);
        EXPECT_EQ(opens, 0) << "page " << page;
    }
    // Rewritten in place with another size.
    put(name, longer);
    ASSERT_TRUE(readall(name, text, opens));
    EXPECT_EQ(text, longer);
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(keptfilebytes(), 700);
    // Rewritten in place with the same size and its times set back to those
    // of the text kept: the change time still tells. (The file system's
    // clock may move in steps of a few milliseconds; the pause lets it.)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    struct stat st;
    ASSERT_EQ(stat(name.c_str(), &st), 0);
    put(name, longer.substr(0, 699) + "x");
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, name.c_str(), times, 0), 0);
    ASSERT_TRUE(readall(name, text, opens));
    EXPECT_EQ(text, longer.substr(0, 699) + "x");
    EXPECT_EQ(opens, 1);
    // Replaced by another file of the same size, as an editor saves.
    put(dir / "new.ps", other);
    std::filesystem::rename(dir / "new.ps", name);
    ASSERT_TRUE(readall(name, text, opens));
    EXPECT_EQ(text, other);
    EXPECT_EQ(opens, 1);
    // Gone, and then a folder of that name: nothing opens, as without a copy.
    std::filesystem::remove(name);
    EXPECT_FALSE(readall(name, text, opens));
    std::filesystem::create_directory(name);
    EXPECT_FALSE(readall(name, text, opens));
    EXPECT_EQ(keptfilebytes(), 0);
}

TEST_F(filekeep, KeepsFilesUpToItsBounds) {
    // A file beyond the largest kept is read from the file every time.
    const std::string big = (dir / "big.ps").string();
    put(big, std::string((size_t)KEEPFILEMAX + 1, 'z'));
    std::string text;
    long opens = 0;
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(readall(big, text, opens));
        EXPECT_EQ(text.size(), (size_t)KEEPFILEMAX + 1);
        EXPECT_EQ(opens, 1);
    }
    EXPECT_EQ(keptfilebytes(), 0);
    // Files of the largest size kept until they fill the room; the next is
    // not kept, and those kept still come from memory.
    const long fit = KEEPFILESMAX / KEEPFILEMAX;
    for (long i = 0; i <= fit; ++i) {
        const std::string name = (dir / ("f" + std::to_string(i) + ".ps")).string();
        put(name, std::string((size_t)KEEPFILEMAX, (char)('a' + i % 26)));
        ASSERT_TRUE(readall(name, text, opens));
    }
    EXPECT_EQ(keptfilebytes(), fit * KEEPFILEMAX);
    ASSERT_TRUE(readall((dir / ("f" + std::to_string(fit) + ".ps")).string(), text, opens));
    EXPECT_EQ(opens, 1);
    ASSERT_TRUE(readall((dir / "f0.ps").string(), text, opens));
    EXPECT_EQ(opens, 0);
    EXPECT_EQ(text, std::string((size_t)KEEPFILEMAX, 'a'));
}

TEST_F(filekeep, ACopyIsReadAsTheFileIs) {
    // Seeks, the size and the window serve the copy as they serve the file.
    const std::string name = (dir / "fig.eps").string();
    std::string body = "%!PS-Adobe-2.0 EPSF-2.0\n%%BoundingBox: 0 0 10 10\n";
    for (int i = 0; i < 2000; ++i) body += std::to_string(i) + " pop\n";
    put(name, body);
    std::string text;
    long opens = 0;
    ASSERT_TRUE(readall(name, text, opens));
    pfile* f = specopen(name.c_str());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(pfilesize(f), (long)body.size());
    ASSERT_EQ(pseek(f, 100, SEEK_SET), 0);
    EXPECT_EQ(pgetc(f), (unsigned char)body[100]);
    EXPECT_EQ(ptell(f), 101);
    ASSERT_EQ(pseek(f, -1, SEEK_END), 0);
    EXPECT_EQ(pgetc(f), (unsigned char)body.back());
    EXPECT_EQ(pgetc(f), EOF);
    pfclose(f);
}

}  // namespace
}  // namespace tavrek::test
