// The editor's draft: every state comes back as it was written, and no damaged
// draft passes as a good one.
#include "core/Draft.h"

#include <gtest/gtest.h>

namespace core {
namespace {

// richDraft fills a draft with content that is hard to store: non-ASCII paths, CR and LF inside
// fields, text shaped like records, a row holding only its line count, a text of 3 << 20 =
// 3,145,728 bytes, the last stored row and a blank page mark. Each case built from it must come
// back field for field through writeDraft and readDraft.
Draft richDraft() {
    Draft d;
    d.savedAt = 1765612800;
    d.state.startDir = "/home/u/アルバム作り";
    d.state.curPage = 4;
    d.state.table[1] = {"/p/海.jpg", "/t/a.mid", "", "夏\r\n海", "2"};
    d.state.table[2] = {"", "true", "/s/声.wav", "", "1"};
    d.state.table[3] = {"", "", "", "", "1"}; // stored empty
    // The records spell a field as its length, a colon and its bytes, as the hand-built cases
    // further down show. This text carries a bare LF, a bare CR and "5:ab" of that shape, so a
    // reader that split on line ends or looked for lengths inside a field would go wrong.
    d.state.table[5] = {"", "", "", "LF\nwithout CR\rand 5:ab\n",
                        "2"}; // fields that look like records
    // Row 100 is the last editor page. Its image and music look like the start of other records,
    // and its text makes the written draft several megabytes long.
    d.state.table[100] = {"end 0000", "row 3", "", std::string(3 << 20, 'x'), "1"};
    // This row has media but an empty line count. It must still round-trip even though holdsWork
    // ignores it (see TheQuestionNamesThePagesUpToTheLastOne).
    d.state.table[kLastStoredRow] = {"/p/海.jpg", "/t/a.mid", "", "", ""};
    d.state.blankPages.set(3);
    d.boxes = {"/p/新.gif", "", "", "打ちかけの\r\n文"};
    return d;
}

// Each case is compared with operator== on the whole Draft, so savedAt, boxes, the recording and
// the turns must survive as well as the page table.
TEST(Draft, EveryStateComesBackAsItWasWritten) {
    const Draft cases[] = {
        richDraft(),
        Draft{}, // page 1, nothing typed
        [] {
            Draft d;
            d.state.curPage = 100;
            // The length constructor keeps both embedded NUL bytes. Built from a plain C string,
            // the value would stop at the first NUL and be empty.
            d.boxes[3] = std::string("\0nul\0", 5);
            return d;
        }(),
        [] {
            Draft d = richDraft();
            d.recording = "/home/u/声 1\nrecording 3:x.wav"; // a name that looks like a record
            return d;
        }(),
        [] {
            Draft d = richDraft();
            // Turns map an image path to a count; the cases use 1 to 3, and the hand-built draft
            // with 4 further down is rejected as corrupt.
            d.state.turns = {{"/p/海.jpg", 1}, {"/p/新.gif", 3}, {"/p/turn 2:x\n.bmp", 2}};
            return d;
        }(),
    };
    for (const Draft& d : cases) {
        const DraftRead read = readDraft(writeDraft(d));
        // The problem is cast to int for the failure message, so a failing read shows which
        // DraftProblem it was.
        ASSERT_TRUE(read.ok()) << static_cast<int>(read.problem);
        EXPECT_TRUE(read.draft == d);
    }
}

// Every strict prefix of a good draft, from zero bytes up to one byte short, must read as
// cutShort. It must not read as corrupt, and it must not read as a good draft.
TEST(Draft, ADraftCutAnywhereIsNeverTakenForAGoodOne) {
    Draft d = richDraft();
    d.state.table[100].text = "short"; // every cut of a small draft, quickly
    const std::string bytes = writeDraft(d);
    // With row 100's text shortened, the loop runs a few hundred reads. The full 3 MiB text would
    // need over three million.
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        const DraftRead read = readDraft(std::string_view(bytes).substr(0, n));
        EXPECT_EQ(read.problem, DraftProblem::cutShort) << "cut at " << n;
    }
}

TEST(Draft, DamagedAndNewerDraftsAreToldApart) {
    const std::string good = writeDraft(richDraft());
    // This heading names the current version, so hand-built bodies can be sealed and read as
    // current drafts.
    const std::string heading = "Folvane draft " + std::to_string(kDraftVersion) + "\n";
    const std::string newer = "Folvane draft " + std::to_string(kDraftVersion + 1) + "\n";
    // Four empty box records; the "three boxes" and "five boxes" cases show that a draft needs
    // exactly four.
    const std::string boxes = "box 0:\nbox 0:\nbox 0:\nbox 0:\n";
    struct Case {
        const char* name;
        std::string bytes;
        DraftProblem problem;
    } cases[] = {
        {"a byte changed",
         [&] {
             std::string b = good;
             // Flipping bit 0x20 of the middle byte keeps the length but changes the content, so
             // this case checks detection of damage in place, not only truncation.
             b[good.size() / 2] ^= 0x20;
             return b;
         }(),
         DraftProblem::corrupt},
        {"another program's file", "PNG\r\n\x1a\n", DraftProblem::corrupt},
        {"empty file", "", DraftProblem::cutShort},
        {"newer version", newer + "whatever comes later", DraftProblem::newerVersion},
        {"the first version, before recordings", sealDraft("Folvane draft 1\npage 1:1\n" + boxes),
         DraftProblem::none},
        {"a recording without its file",
         sealDraft(heading + "page 1:1\n" + boxes + "recording 0:\n"), DraftProblem::corrupt},
        {"version not a number", "Folvane draft x\n", DraftProblem::corrupt},
        {"sealed and complete", sealDraft(heading + "page 1:3\n" + boxes), DraftProblem::none},
        {"page 0", sealDraft(heading + "page 1:0\n" + boxes), DraftProblem::corrupt},
        {"page 101", sealDraft(heading + "page 3:101\n" + boxes), DraftProblem::corrupt},
        {"no page", sealDraft(heading + boxes), DraftProblem::corrupt},
        {"three boxes", sealDraft(heading + "page 1:1\nbox 0:\nbox 0:\nbox 0:\n"),
         DraftProblem::corrupt},
        {"five boxes", sealDraft(heading + "page 1:1\n" + boxes + "box 0:\n"),
         DraftProblem::corrupt},
        {"a field longer than the file", sealDraft(heading + "page 1:1\nbox 99:\n" + boxes),
         DraftProblem::corrupt},
        {"a row of four fields", sealDraft(heading + "page 1:1\nrow 1:2 0: 0: 0: 1:1\n" + boxes),
         DraftProblem::corrupt},
        {"row 0", sealDraft(heading + "page 1:1\nrow 1:0 0: 0: 0: 0: 1:1\n" + boxes),
         DraftProblem::corrupt},
        {"blank row 101", sealDraft(heading + "page 1:1\nblank 3:101\n" + boxes),
         DraftProblem::corrupt},
        {"unknown record", sealDraft(heading + "page 1:1\ncolour 3:red\n" + boxes),
         DraftProblem::corrupt},
        {"the second version, before turns",
         sealDraft("Folvane draft 2\npage 1:1\n" + boxes + "recording 5:x.wav\n"),
         DraftProblem::none},
        {"a turn of four quarters",
         sealDraft(heading + "page 1:1\n" + boxes + "turn 5:a.jpg 1:4\n"), DraftProblem::corrupt},
        {"a turn of nothing", sealDraft(heading + "page 1:1\n" + boxes + "turn 0: 1:1\n"),
         DraftProblem::corrupt},
        {"a turn without its quarters",
         sealDraft(heading + "page 1:1\n" + boxes + "turn 5:a.jpg\n"), DraftProblem::corrupt},
    };
    // Cases built with sealDraft get past the check that catches the changed byte. Their expected
    // problem therefore comes from the version and record rules alone.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DraftRead read = readDraft(c.bytes);
        EXPECT_EQ(read.problem, c.problem);
        // On any failed read the draft must equal a default Draft, so no partly read state reaches
        // the caller.
        if (!read.ok()) {
            EXPECT_TRUE(read.draft == Draft{});
        }
    }
}

TEST(Draft, ADraftWithoutTurnsIsWrittenAsTheVersionBeforeThem) {
    // An editor that knows no turns still reads what holds none.
    Draft d = richDraft();
    // Without turns the heading says version 2. A single turn makes it version 3, and an older
    // reader accepts version 2 drafts, as the "second version" case above shows.
    EXPECT_TRUE(writeDraft(d).starts_with("Folvane draft 2\n"));
    d.state.turns["/p/海.jpg"] = 2;
    EXPECT_TRUE(writeDraft(d).starts_with("Folvane draft 3\n"));
}

// A default draft holds no work and counts one page. Text in box 3 makes it hold work. The count
// is the larger of the last row with text and curPage: row 7 and page 3 give 7, and row 7 and page
// 9 give 9.
TEST(Draft, TheQuestionNamesThePagesUpToTheLastOne) {
    Draft d;
    EXPECT_FALSE(holdsWork(d));
    EXPECT_EQ(draftPageCount(d), 1);
    d.boxes[3] = "a";
    EXPECT_TRUE(holdsWork(d));
    d.state.table[7].text = "seven";
    d.state.curPage = 3;
    EXPECT_EQ(draftPageCount(d), 7);
    d.state.curPage = 9;
    EXPECT_EQ(draftPageCount(d), 9);
    Draft lastRowOnly;
    lastRowOnly.state.table[kLastStoredRow].image = "/p/a.jpg";
    EXPECT_FALSE(holdsWork(lastRowOnly));
}

// Only curPage differs from a default draft, yet that already counts as work. The page reached
// must survive the round trip.
TEST(Draft, ASessionThatOnlyMovedOnIsKeptAtThePageItReached) {
    Draft movedOn;
    movedOn.state.curPage = 4;
    EXPECT_TRUE(holdsWork(movedOn));
    EXPECT_EQ(draftPageCount(movedOn), 4);
    const DraftRead read = readDraft(writeDraft(movedOn));
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read.draft.state.curPage, 4);
}

// An absolute state folder gets the program's subfolder appended. A null, empty or relative one
// falls back to .local/state under home, and with no usable home the result is empty.
TEST(Draft, TheFolderComesFromTheStateHomeOrTheHome) {
    struct Case {
        const char* state;
        const char* home;
        std::string folder;
    } cases[] = {
        {"/x/state", "/home/u", "/x/state/folvane"},
        {nullptr, "/home/u", "/home/u/.local/state/folvane"},
        {"", "/home/u", "/home/u/.local/state/folvane"},
        {"relative", "/home/u", "/home/u/.local/state/folvane"},
        {nullptr, nullptr, ""},
        {nullptr, "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(draftFolder(c.state, c.home), c.folder);
    // Distinct paths must give distinct stems, and the same path must give the same stem on each
    // call.
    EXPECT_NE(draftStem("/a"), draftStem("/b"));
    EXPECT_EQ(draftStem("/a"), draftStem("/a"));
}

} // namespace
} // namespace core
