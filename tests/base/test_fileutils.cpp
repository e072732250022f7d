/*
 * Checks reading and writing whole files, and packing a file's time into the 32-bit DOS form.
 * Every test gets its own temporary folder, in which File places a short name. The time tests
 * write a file and then set its modification time explicitly, so that the expected value does not
 * depend on when they run.
 */
#include "base_fixture.h"
#include "deckcvt/base/ztFileUtils.h"

#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class FileUtilsTest : public ::testing::Test {
protected:
    std::string File(const std::string& name) const { return dir.Path() + "/" + name; }

    TempDir dir;
};

TEST_F(FileUtilsTest, ReadFileTextKeepsEveryByte)
{
    // The explicit length 10 keeps the embedded NUL. The bytes also hold a CR LF pair, a lone CR,
    // a lone LF and a byte that is not valid UTF-8, so any text conversion would show.
    const std::string bytes("a\r\nb\0c\rd\n\xff", 10);
    TztFileUtils::WriteFileText(File("bytes"), bytes, false);
    EXPECT_EQ(TztFileUtils::ReadFileText(File("bytes")), bytes);
    TztFileUtils::WriteFileText(File("empty"), "", false);
    EXPECT_EQ(TztFileUtils::ReadFileText(File("empty")), "");
}

TEST_F(FileUtilsTest, ReadFileTextNamesAMissingFile)
{
    try {
        TztFileUtils::ReadFileText(File("nothing.txt"));
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(File("nothing.txt")), std::string::npos) << e.what();
    }
}

TEST_F(FileUtilsTest, ReadFileTextWhileAnotherWriterHoldsTheFile)
{
    // The descriptor stays open for writing during the read, so a reader that insisted on having
    // the file to itself would fail here.
    const int fd = open(File("busy").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "abc", 3), 3);
    EXPECT_EQ(TztFileUtils::ReadFileText(File("busy")), "abc");
    close(fd);
}

TEST_F(FileUtilsTest, WriteFileTextCreatesMissingFolders)
{
    TztFileUtils::WriteFileText(File("a/b/c.txt"), "x", false);
    EXPECT_EQ(TztFileUtils::ReadFileText(File("a/b/c.txt")), "x");
}

TEST_F(FileUtilsTest, WriteFileTextAppendsOrTruncates)
{
    const struct {
        std::string first, second;
        bool append;
        std::string expected;
    } cases[] = {
        {.first = "old", .second = "new", .append = true, .expected = "oldnew"},
        {.first = "old", .second = "new", .append = false, .expected = "new"},
        {.first = "old", .second = "", .append = false, .expected = ""},
        {.first = "old", .second = "", .append = true, .expected = "old"},
    };
    for (const auto& c : cases) {
        // Each case reuses the same file; this truncating write removes what the case before left
        // in it.
        TztFileUtils::WriteFileText(File("f.txt"), c.first, false);
        TztFileUtils::WriteFileText(File("f.txt"), c.second, c.append);
        EXPECT_EQ(TztFileUtils::ReadFileText(File("f.txt")), c.expected) << c.second << " append " << c.append;
    }
}

TEST_F(FileUtilsTest, WriteFileTextReportsAFolderItCannotWrite)
{
    TztFileUtils::WriteFileText(File("plain"), "x", false);
    // A file where a folder should be: the folders cannot be made and the open fails.
    EXPECT_THROW(TztFileUtils::WriteFileText(File("plain/sub/f.txt"), "x", false), std::runtime_error);
}

// Sets the access and modification times alike, to a whole second. A failed ASSERT leaves this
// helper but not the test that called it.
void SetModificationTime(const std::string& path, time_t seconds)
{
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Converts to tm's own counts, years from 1900 and months from 0. timegm reads the fields as UTC,
// so the result does not depend on TZ.
time_t Utc(int year, int month, int day, int hour, int minute, int second)
{
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return timegm(&t);
}

TEST_F(FileUtilsTest, GetFileDosTimePacksTheModificationTime)
{
    TztFileUtils::WriteFileText(File("Deck One.PPTX"), "x", false);
    // The year since 1980 starts at bit 25, the month at 21, the day at 16, the hour at 11, the
    // minute at 5, and the low five bits hold half the seconds: 2010 is stored as 30 and second 31
    // as 15. Seven bits end at 2107, so the years on either side of the range give -1. From 2044
    // on the top bit is set, so a valid result can be negative too.
    const struct {
        time_t when;
        int32_t expected;
    } cases[] = {
        {Utc(2010, 5, 15, 14, 16, 31), static_cast<int32_t>((30u << 25) | (5u << 21) | (15u << 16) | (14u << 11) |
                                                            (16u << 5) | 15u)},
        {Utc(1980, 1, 1, 0, 0, 0), static_cast<int32_t>((1u << 21) | (1u << 16))},
        {Utc(2107, 12, 31, 23, 59, 58),
         static_cast<int32_t>((127u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29u)},
        {Utc(1979, 12, 31, 23, 59, 59), -1},
        {Utc(2108, 1, 1, 0, 0, 0), -1},
    };
    for (const auto& c : cases) {
        SetModificationTime(File("Deck One.PPTX"), c.when);
        EXPECT_EQ(TztFileUtils::GetFileDosTime(File("Deck One.PPTX"), false, true), c.expected) << c.when;
        // The pattern is in lower case and the file name is not, so this also checks that matching
        // ignores case.
        EXPECT_EQ(TztFileUtils::GetFileDosTime(File("deck*.pp?x"), false, true), c.expected) << "pattern";
    }
}

TEST_F(FileUtilsTest, GetFileDosTimeMissingIsMinusOne)
{
    EXPECT_EQ(TztFileUtils::GetFileDosTime(File("nothing"), false, true), -1);
    EXPECT_EQ(TztFileUtils::GetFileDosTime(File("*.none"), true, true), -1);
    EXPECT_EQ(TztFileUtils::GetFileDosTime(File("no-folder/x"), false, true), -1);
}

TEST_F(FileUtilsTest, GetFileDosTimeOfAFolderAndItsCreation)
{
    // The folder was made just now: whether the birth time is recorded or not, it packs.
    EXPECT_NE(TztFileUtils::GetFileDosTime(dir.Path(), true, true), -1);
}

TEST_F(FileUtilsTest, GetFileDosTimeConvertsToLocalTime)
{
    const char* oldTz = std::getenv("TZ");
    // Copied because the setenv below may invalidate the pointer that getenv returned.
    const std::string saved = oldTz ? oldTz : "";
    // EST5 is five hours behind UTC with no daylight saving, so 14:00 UTC is 9:00 local time.
    setenv("TZ", "EST5", 1);
    tzset();
    TztFileUtils::WriteFileText(File("t"), "x", false);
    SetModificationTime(File("t"), Utc(2010, 5, 15, 14, 0, 0));
    const int32_t local = TztFileUtils::GetFileDosTime(File("t"), false, false);
    // TZ belongs to the whole process, so later tests need it back. If it was unset it is removed,
    // because an empty TZ does not mean the same as none.
    if (oldTz)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
    EXPECT_EQ((local >> 11) & 31, 9);
}

} // namespace
