// "自動でめくる" in the album window's context menu: off at every start, and
// when ticked each page stays its time (the video's rule: at least six
// seconds, its sound heard out with a second to spare), its sound starting
// with it; a page turned by hand starts its time afresh.
#include "samplemedia/SampleSounds.h"
#include "tests/viewer/ViewerFixture.h"

#include <QMetaObject>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>

namespace viewer::test {
namespace {

TEST(AutoTurn, OffAtStartThenTurnsEachPageAfterItsTimeWithItsSound) {
    AlbumFolder folder;
    ASSERT_TRUE(samplemedia::writeToneWav(folder.sozai() + "2wav", 440, 7.5));
    ASSERT_TRUE(samplemedia::writeToneWav(folder.sozai() + "3wav", 440, 2));
    folder.writeAlbum({{"", "", "", {"1"}}, {"", "", "2wav", {"2"}}, {"", "", "3wav", {"3"}}});
    ViewerRun run(folder.dir());
    ALBUM& w = run.album();
    ASSERT_NE(w.autoTurnAction(), nullptr);
    EXPECT_TRUE(w.autoTurnAction()->isCheckable());
    EXPECT_FALSE(w.autoTurnAction()->isChecked());
    EXPECT_FALSE(w.autoTurnTimer().isActive());
    run.take();

    w.autoTurnAction()->setChecked(true);
    EXPECT_TRUE(w.autoTurnTimer().isActive());
    EXPECT_EQ(w.autoTurnTimer().interval(), 6000);
    struct Step {
        int page;
        int ms;
    };
    for (const Step step : {Step{2, 8500}, Step{3, 6000}, Step{1, 6000}}) {
        QMetaObject::invokeMethod(const_cast<QTimer*>(&w.autoTurnTimer()), "timeout");
        EXPECT_EQ(w.state().curPage, step.page);
        EXPECT_EQ(w.autoTurnTimer().interval(), step.ms) << "page " << step.page;
        const std::vector<std::string> sent = run.take();
        const std::string sound = folder.sozai() + std::to_string(step.page) + "wav";
        const bool played = std::find(sent.begin(), sent.end(), soundOn(sound)) != sent.end();
        EXPECT_EQ(played, step.page != 1) << "page " << step.page;
    }

    // A page turned by hand starts its time afresh; unticking stops turning.
    QTest::qWait(50);
    const int before = w.autoTurnTimer().remainingTime();
    run.clickNext();
    EXPECT_GT(w.autoTurnTimer().remainingTime(), before);
    w.autoTurnAction()->setChecked(false);
    EXPECT_FALSE(w.autoTurnTimer().isActive());
    run.clickNext();
    EXPECT_FALSE(w.autoTurnTimer().isActive());
}

TEST(AutoTurn, IsInTheContextMenuWithoutAnExportProgram) {
    AlbumFolder folder;
    folder.writeAlbum({{"", "", "", {"1"}}});
    ViewerRun run(folder.dir());
    EXPECT_EQ(run.album().exportVideoAction(), nullptr);
    EXPECT_EQ(run.album().autoTurnAction()->text(), QStringLiteral("自動でめくる"));
    // A window opened afresh starts with it off.
    run.album().autoTurnAction()->setChecked(true);
    ViewerRun again(folder.dir());
    EXPECT_FALSE(again.album().autoTurnAction()->isChecked());
}

} // namespace
} // namespace viewer::test
