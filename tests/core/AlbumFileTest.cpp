/*
 * Tests the album data file. writePage turns one page record into CR LF separated CP932 lines, and
 * readAlbum and readAlbumFile parse such bytes back into a page table. storedMediaName,
 * countLines, countValue and isPlainMediaName give the naming and counting rules that both sides
 * share. As the byte-for-byte example shows, each page block is a picture name, a tune name or the
 * marker "true", a sound name, a line count, and then that many text lines. A failed read reports
 * a ReadProblem and the line it reached, and describeReadProblem turns that into a Japanese
 * message.
 */
#include "core/AlbumFile.h"
#include "core/Continuation.h"
#include "core/Cp932.h"
#include "tests/support/StoredPage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

using namespace core;

namespace {

using testsupport::storedPage;

// Gives the CP932 bytes of a UTF-8 literal, so expected file contents can be spelled as readable
// text; every caller passes only storable characters.
std::string sjis(const std::string& utf8) {
    return encodeCp932(utf8).bytes;
}

// Writes pages 1 to n of the table as the album build does.
std::string writeAlbum(const PageTable& table, int n) {
    std::string file;
    for (int p = 1; p <= n; ++p) {
        // Pages are numbered from 1, and the number also goes into the stored media names. A
        // failed page is reported here while its empty bytes are still appended, so the test goes
        // on and its byte comparison fails too.
        PageBlock r = writePage(p, table[p]);
        EXPECT_TRUE(r.ok()) << r.error;
        file += r.bytes;
    }
    return file;
}

} // namespace

TEST(AlbumFile, TwoPageExampleIsWrittenByteForByte) {
    PageTable table{};
    table[1] = storedPage("/home/u/絵/海.jpg", "/home/u/曲/a.mid", "", "夏\r\n海");
    table[2] = storedPage("", "/home/u/曲/a.mid", "", "");
    markContinuation(table, 2);
    // The paths shrink to "1.jpg" and "1.mid", and the two-line text gets the count 2. Page 2
    // repeats page 1's tune, so markContinuation made it "true". Its empty text is still written
    // as a count of 1 and one empty line.
    const std::string expected = "1.jpg\r\n1.mid\r\n\r\n2\r\n" + sjis("夏") + "\r\n" + sjis("海") +
                                 "\r\n\r\ntrue\r\n\r\n1\r\n\r\n";
    EXPECT_EQ(writeAlbum(table, 2), expected);
}

// The name is the page number followed by the path's last four characters: page 3 with
// "/photo/sea.jpeg" keeps "jpeg" and gives "3jpeg". A shorter path is taken whole, and an empty
// one leaves just the number.
TEST(AlbumFile, StoredMediaNameTakesTheLastFourCharacters) {
    struct Case {
        int page;
        std::string path, name;
    } cases[] = {
        {3, "C:\\photo\\sea.bmp", "3.bmp"},
        {12, "D:\\music\\song.mid", "12.mid"},
        {3, "/photo/sea.jpeg", "3jpeg"},
        {5, "ab", "5ab"},
        {100, "", "100"},
        {2, "/絵/夏の思い出", "2の思い出"}, // characters, not bytes
        // A short name an album gave this page stays; elsewhere, or on
        // another page, the rule takes the separator, which the build refuses.
        {5, "/home/u/ｱﾙﾊﾞﾑ/sozai/5ab", "5ab"},
        {12, "/a/sozai/12ab", "12ab"},
        {1, "/a/sozai/12ab", "112ab"},
        {3, "/a/sozai/5ab", "3/5ab"},
        {5, "/home/u/5ab", "5/5ab"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(storedMediaName(c.page, c.path), c.name) << c.path;
}

// The count is returned as text and is the number of breaks plus one, where CR LF or a lone CR is
// a break: "a\r\nb\r\n" has two breaks and gives "3", and empty text gives "1".
TEST(AlbumFile, CountLinesCountsCarriageReturns) {
    struct Case {
        std::string text, count;
    } cases[] = {
        {"", "1"},           {"one", "1"},  {"a\r\nb", "2"},
        {"a\r\nb\r\n", "3"}, {"a\rb", "2"}, {"a\nb", "1"}, // a lone LF is no line break
    };
    for (const auto& c : cases)
        EXPECT_EQ(countLines(c.text), c.count) << c.text;
}

// Leading blanks are skipped and reading stops at the first character that cannot continue the
// number; a line with no number gives 0, and blanks between digits are passed over, so "1 2" reads
// as 12.
TEST(AlbumFile, CountValueReadsTheNumberAtTheStart) {
    struct Case {
        std::string line;
        double value;
    } cases[] = {{"2", 2}, {" 2", 2}, {"2.5", 2.5}, {"-1", -1}, {"", 0},
                 {"x", 0}, {"3x", 3}, {"1 2", 12},  {"\t7", 7}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(countValue(c.line), c.value) << c.line;
}

// A count beyond a double's range must not read as a few lines. Each case that is not endless must
// come out exactly 0 or -1, which reads no text. A too-large positive one exceeds
// kMaxAlbumFileBytes, so its page cannot end inside any file of allowed size.
TEST(AlbumFile, CountValueOutOfADoublesRangeCountsAsItReads) {
    // Four hundred zeros after the point put the value below the smallest positive double, and
    // four hundred nines exceed the largest, about 1.8e308.
    const std::string tiny = "0." + std::string(400, '0') + "1";
    const std::string huge(400, '9');
    struct Case {
        std::string line;
        bool endless; // else no text lines
    } cases[] = {{tiny, false},       {"-" + tiny, false}, {" " + tiny + " x", false},
                 {"+" + tiny, false}, {huge, true},        {"+" + huge + ".5", true},
                 {"-" + huge, false}};
    for (const auto& c : cases) {
        const double value = countValue(c.line);
        if (c.endless)
            EXPECT_GT(value, double(kMaxAlbumFileBytes)) << c.line;
        else
            EXPECT_LT(value, 1) << c.line;
        EXPECT_TRUE(c.endless || value == 0 || value == -1) << c.line << " gives " << value;
    }
}

// One parameterised read: the file bytes, the pages expected, each page's text from page 1 on, and
// the problem the read should report, none by default.
struct ReadCase {
    const char* name;
    std::string bytes;
    int pageCount;
    std::vector<std::string> texts; // text of pages 1..
    ReadProblem problem = ReadProblem::none;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.name;
}

class ReadingAlbums : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadingAlbums, ReadsPagesAsTheLineRuleSays) {
    const ReadCase& c = GetParam();
    AlbumRead read = readAlbum(c.bytes);
    EXPECT_EQ(read.problem, c.problem);
    EXPECT_EQ(read.pageCount, c.pageCount);
    // read.pages is indexed by page number, so texts[0] belongs to page 1.
    for (std::size_t i = 0; i < c.texts.size(); ++i)
        EXPECT_EQ(read.pages[i + 1].text, c.texts[i]) << "page " << i + 1;
    // Rows after the last page read stay empty.
    EXPECT_EQ(read.pages[read.pageCount + 1], PageRecord{});
}

// Traced for TextLinesAreTakenByCountNotByContent: page 1 takes "", "true", "" as its names and
// "3" as its count, then the next three lines "true", "7" and "" whatever they hold; page 2 is "",
// "", "", "1", "z". Every text line comes back followed by CR LF. After the last page, up to three
// empty lines are ignored and four make an empty page. A trailing block holding anything else
// reports endsInsidePage and keeps the complete pages.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadingAlbums,
    ::testing::Values(
        ReadCase{"EmptyFileHasNoPages", "", 0, {}},
        ReadCase{"EmptyTextReadsAsOneLineBreak", "\r\n\r\n\r\n1\r\n\r\n", 1, {"\r\n"}},
        ReadCase{"TextEndingInLineBreakKeepsItsEmptyLastLine",
                 "\r\n\r\n\r\n2\r\na\r\n\r\n",
                 1,
                 {"a\r\n\r\n"}},
        ReadCase{"LoneCarriageReturnEndsALine", "\r\n\r\n\r\n2\r\na\rb\r\n", 1, {"a\r\nb\r\n"}},
        ReadCase{"LoneLineFeedIsAnOrdinaryCharacter", "\r\n\r\n\r\n1\r\na\nb\r\n", 1, {"a\nb\r\n"}},
        ReadCase{"TextLinesAreTakenByCountNotByContent",
                 "\r\ntrue\r\n\r\n3\r\ntrue\r\n7\r\n\r\n\r\n\r\n\r\n1\r\nz\r\n",
                 2,
                 {"true\r\n7\r\n\r\n", "z\r\n"}},
        ReadCase{
            "FractionalCountReadsItsWholePart", "\r\n\r\n\r\n2.5\r\na\r\nb\r\n", 1, {"a\r\nb\r\n"}},
        ReadCase{"NegativeCountReadsNoText",
                 "\r\n\r\n\r\n-1\r\n\r\n\r\n\r\n1\r\nq\r\n",
                 2,
                 {"", "q\r\n"}},
        ReadCase{"EmptyCountReadsNoText", "\r\n\r\n\r\n\r\n", 1, {""}},
        ReadCase{"LastLineWithoutLineBreakIsRead", "\r\n\r\n\r\n1\r\nlast", 1, {"last\r\n"}},
        ReadCase{"CountTooSmallForADoubleReadsNoText",
                 "\r\n\r\n\r\n0." + std::string(400, '0') + "1\r\n\r\n\r\n\r\n1\r\nb\r\n",
                 2,
                 {"", "b\r\n"}},
        ReadCase{"CountTooLargeForADoubleEndsInsideThePage",
                 "\r\n\r\n\r\n1\r\nx\r\n1.jpg\r\n\r\n\r\n" + std::string(400, '9') +
                     "\r\na\r\n\r\n\r\n1\r\nb\r\n",
                 1,
                 {"x\r\n"},
                 ReadProblem::endsInsidePage},
        ReadCase{"OneTrailingEmptyLineIsNoPage", "\r\n\r\n\r\n1\r\nx\r\n\r\n", 1, {"x\r\n"}},
        ReadCase{"TwoTrailingEmptyLinesAreNoPage", "\r\n\r\n\r\n1\r\nx\r\n\r\n\r", 1, {"x\r\n"}},
        ReadCase{
            "ThreeTrailingEmptyLinesAreNoPage", "\r\n\r\n\r\n1\r\nx\r\n\r\n\r\n\r\n", 1, {"x\r\n"}},
        ReadCase{"FourTrailingEmptyLinesAreAnEmptyPage",
                 "\r\n\r\n\r\n1\r\nx\r\n\r\n\r\n\r\n\r\n",
                 2,
                 {"x\r\n", ""}},
        ReadCase{"TrailingBlockWithABlankStillEndsInsideAPage",
                 "\r\n\r\n\r\n1\r\nx\r\n\r\n \r\n",
                 1,
                 {"x\r\n"},
                 ReadProblem::endsInsidePage},
        ReadCase{"TrailingNameStillEndsInsideAPage",
                 "\r\n\r\n\r\n1\r\nx\r\n\r\n\r\n2.wav\r\n",
                 1,
                 {"x\r\n"},
                 ReadProblem::endsInsidePage},
        ReadCase{"FileEndingInsideABlockKeepsTheCompletePages",
                 "\r\n\r\n\r\n1\r\nx\r\na\r\nb\r\n\r\n3\r\none\r\n",
                 1,
                 {"x\r\n"},
                 ReadProblem::endsInsidePage}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// Names and the marker are stored exactly as the file has them: "2jpeg" stays a name and "true"
// stays in the music field.
TEST(AlbumFile, MediaNamesAndMarkersReadBackAsWritten) {
    const std::string bytes =
        "1.jpg\r\n1.mid\r\n1.wav\r\n1\r\n" + sjis("夏") + "\r\n2jpeg\r\ntrue\r\n\r\n1\r\n\r\n";
    AlbumRead read = readAlbum(bytes);
    ASSERT_TRUE(read.ok());
    ASSERT_EQ(read.pageCount, 2);
    EXPECT_EQ(read.pages[1], (PageRecord{"1.jpg", "1.mid", "1.wav", "夏\r\n", ""}));
    EXPECT_EQ(read.pages[2], (PageRecord{"2jpeg", "true", "", "\r\n", ""}));
}

TEST(AlbumFile, MorePagesThanTheTableHoldsKeepsTheFirst101) {
    std::string bytes;
    for (int p = 1; p <= 150; ++p)
        bytes += "\r\n\r\n\r\n1\r\n" + std::to_string(p) + "\r\n";
    AlbumRead read = readAlbum(bytes);
    EXPECT_EQ(read.problem, ReadProblem::tooManyPages);
    EXPECT_EQ(read.pageCount, 101);
    EXPECT_EQ(read.pages[101].text, "101\r\n");
    EXPECT_EQ(read.line, 101 * 5 + 1);
}

// After 101 pages, four empty lines or any name would start page 102, which is refused while the
// 101 pages stay.
TEST(AlbumFile, AFullAlbumMayEndInBlankLinesButNotInAPageTooMany) {
    std::string full;
    for (int p = 1; p <= 101; ++p)
        full += "\r\n\r\n\r\n1\r\n" + std::to_string(p) + "\r\n";
    struct Case {
        const char* what;
        std::string tail;
        ReadProblem problem;
    } cases[] = {
        {"nothing after", "", ReadProblem::none},
        {"one empty line", "\r\n", ReadProblem::none},
        {"three empty lines", "\r\n\r\n\r\n", ReadProblem::none},
        {"four empty lines are a page too many", "\r\n\r\n\r\n\r\n", ReadProblem::tooManyPages},
        {"a name after the last page", "x.png\r\n", ReadProblem::tooManyPages},
    };
    for (const Case& c : cases) {
        const AlbumRead read = readAlbum(full + c.tail);
        EXPECT_EQ(read.problem, c.problem) << c.what;
        EXPECT_EQ(read.pageCount, 101) << c.what;
        EXPECT_EQ(read.pages[101].text, "101\r\n") << c.what;
    }
}

TEST(AlbumFile, UndecodableBytesDoNotStopTheRead) {
    AlbumRead read = readAlbum("a\x80.jpg\r\n\r\n\r\n1\r\n\xFF\r\n");
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read.pages[1].image, "a\uFFFD.jpg");
    EXPECT_EQ(read.pages[1].text, "\uFFFD\r\n");
}

TEST(AlbumFile, ProblemsAreDescribedInJapaneseNamingTheFile) {
    AlbumRead missing = readAlbumFile("/nonexistent/folder/data.pgb");
    EXPECT_EQ(missing.problem, ReadProblem::missing);
    const std::string text = describeReadProblem(missing, "/nonexistent/folder/data.pgb");
    EXPECT_NE(text.find("/nonexistent/folder/data.pgb"), std::string::npos);
    EXPECT_NE(text.find("見つかりません"), std::string::npos);

    AlbumRead cut = readAlbum("\r\nx");
    const std::string cutText = describeReadProblem(cut, "data.pgb");
    EXPECT_NE(cutText.find("data.pgb"), std::string::npos);
    EXPECT_NE(cutText.find("3 行目"), std::string::npos);

    EXPECT_EQ(readAlbumFile("/").problem, ReadProblem::unreadable);
}

// resize_file pads with zero bytes, so page 1's one text line runs from its header to the end. At
// exactly kMaxAlbumFileBytes the page is read; one byte more is refused as tooLarge and no page is
// kept.
TEST(AlbumFile, FileOverTheSizeLimitIsRefusedAndOneAtTheLimitIsRead) {
    const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                       ("albumfile-limit-" + std::to_string(::getpid()) + ".pgb");
    struct Case {
        std::uintmax_t size;
        ReadProblem problem;
    } cases[] = {{kMaxAlbumFileBytes, ReadProblem::none},
                 {kMaxAlbumFileBytes + 1, ReadProblem::tooLarge}};
    for (const auto& c : cases) {
        // One page whose last text line runs to the end of a sparse file.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << "1.jpg\r\n\r\n\r\n1\r\n";
        std::filesystem::resize_file(file, c.size);
        AlbumRead read = readAlbumFile(file);
        EXPECT_EQ(read.problem, c.problem) << c.size;
        EXPECT_EQ(read.pageCount, c.problem == ReadProblem::none ? 1 : 0) << c.size;
    }
    std::filesystem::remove(file);
}

// "True" differs from the marker in case, so it is written as a path, "2True". A picture or sound
// named "true" becomes "4true".
TEST(AlbumFile, OnlyTheExactMarkerIsWrittenAsTheMarker) {
    PageTable table{};
    table[1] = storedPage("", "/m/a.mid", "", "");
    table[2] = storedPage("", "True", "", "");
    table[3] = storedPage("", "true", "", "");
    // Only the tune field holds the marker: a picture or sound path "true" is a file.
    table[4] = storedPage("true", "", "true", "");
    EXPECT_EQ(writeAlbum(table, 4),
              "\r\n1.mid\r\n\r\n1\r\n\r\n\r\n2True\r\n\r\n1\r\n\r\n\r\ntrue\r\n\r\n1\r\n\r\n"
              "4true\r\n\r\n4true\r\n1\r\n\r\n");
}

TEST(AlbumFile, EveryTableTheEditorWritesReadsBackTheSame) {
    PageTable table{};
    table[1] = storedPage("/p/a.bmp", "/m/x.mid", "/s/rec 1.wav", "一行目\r\n二行目");
    table[2] = storedPage("/p/b.jpeg", "/m/x.mid", "", "");
    table[3] = storedPage("", "/m/x.mid", "", "true\r\n42\r\n");
    table[4] = storedPage("/p/写真.gif", "", "/s/音.wav", "〜波〜\r\n");
    table[5] = storedPage("", "", "", "a\rb");
    // Pages 2 and 3 repeat page 1's tune and so become "true". Page 5's empty tune after page 4's
    // empty one is marked as well, so the music check below accepts the marker there.
    for (int p = 2; p <= 5; ++p)
        markContinuation(table, p);
    const int n = 5;

    AlbumRead read = readAlbum(writeAlbum(table, n));
    ASSERT_TRUE(read.ok());
    ASSERT_EQ(read.pageCount, n);
    for (int p = 1; p <= n; ++p) {
        const PageRecord& w = table[p];
        const PageRecord& r = read.pages[p];
        auto name = [&](const std::string& f) { return f.empty() ? f : storedMediaName(p, f); };
        EXPECT_EQ(r.image, name(w.image)) << p;
        EXPECT_EQ(r.music, w.music == "true" ? w.music : name(w.music)) << p;
        EXPECT_EQ(r.sound, name(w.sound)) << p;
        // Each line comes back followed by CR LF; look-alikes in their stored form.
        std::string text = mapLookAlikes(w.text);
        // The reader also ends a line at a lone CR, so an LF is inserted after each one; stepping
        // by two skips the CR LF pair just checked. Page 5's "a\rb" becomes "a\r\nb".
        for (std::size_t i = 0; (i = text.find('\r', i)) != std::string::npos; i += 2)
            if (i + 1 >= text.size() || text[i + 1] != '\n') text.insert(i + 1, "\n");
        EXPECT_EQ(r.text, text + "\r\n") << p;
    }
    EXPECT_EQ(read.pages[2].music, "true");
    EXPECT_EQ(read.pages[3].music, "true");
}

// The emoji has no CP932 form, and page 2's stored name "2진한국어" keeps four Korean letters that
// CP932 cannot hold either. In both cases the error names the page and nothing is written.
TEST(AlbumFile, UnstorableTextOrNameIsAnErrorAndWritesNothing) {
    PageTable table{};
    table[1] = storedPage("", "", "", "smile 😀");
    table[2] = storedPage("/p/사진한국어", "", "", ""); // its stored name keeps four Korean letters
    for (int p : {1, 2}) {
        PageBlock r = writePage(p, table[p]);
        EXPECT_FALSE(r.ok()) << p;
        EXPECT_NE(r.error.find(std::to_string(p) + " ページ"), std::string::npos) << r.error;
        EXPECT_TRUE(r.bytes.empty()) << p;
    }
}

// Up to 255 bytes pass: 251 x's plus ".jpg" is 255 bytes and passes, while 252 plus ".jpg" is 256
// and fails.
TEST(AlbumFile, OnlyPlainFileNamesPassTheMediaNameCheck) {
    struct Case {
        std::string name;
        bool plain;
    } cases[] = {
        {"1.jpg", true},
        {"3jpeg", true},
        {"12の思い出", true},
        {"", false},
        {".", false},
        {"..", false},
        {"../x", false},
        {"/etc/passwd", false},
        {"a\\b", false},
        {"a\"b", false},
        {std::string("a\0b", 3), false},
        {std::string(251, 'x') + ".jpg", true},
        {std::string(252, 'x') + ".jpg", false},
        {std::string(1 << 20, 'x'), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isPlainMediaName(c.name), c.plain) << c.name;
}
