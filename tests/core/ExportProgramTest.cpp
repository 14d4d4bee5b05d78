/*
 * Checks the text protocol between the editor and its video exporter. Progress lines are written
 * and parsed strictly, and messages carry the exporter's name as a prefix that messageText
 * removes. exporterCandidates orders where the exporter program is looked for.
 */
#include "core/ExportProgram.h"

#include <gtest/gtest.h>

using namespace core;

TEST(ExportProgram, ProgressLinesAreReadBackAndNothingElseIs) {
    const Progress p{3, 12, 250};
    EXPECT_EQ(progressLine(p), "progress 3 12 250\n");
    EXPECT_EQ(readProgressLine(progressLine(p)), p);
    // Surrounding spaces and a CRLF ending are accepted. A missing or extra number, non-digits,
    // trailing letters or a prefixed line give nullopt, and the line with 1200 must read as
    // kProgressSteps.
    struct Case {
        const char* line;
        std::optional<Progress> expected;
    } cases[] = {
        {"  progress 0 1 0 \r\n", Progress{0, 1, 0}},
        {"progress 1 1 1200", Progress{1, 1, kProgressSteps}},
        {"progress 1 1", std::nullopt},
        {"progress 1 1 5 6", std::nullopt},
        {"progress a 1 5", std::nullopt},
        {"progress 1 1 5x", std::nullopt},
        {"album-video: progress 1 1 5", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(readProgressLine(c.line), c.expected) << c.line;
}

TEST(ExportProgram, MessagesCarryTheProgramsMarkWhichTheWindowCutsOff) {
    const std::string line = messageLine(kVideoExporterName, "動画を書き込めません");
    EXPECT_EQ(line, "album-video: 動画を書き込めません");
    EXPECT_EQ(messageText(kVideoExporterName, line), "動画を書き込めません");
    // A line without this exporter's prefix comes back whole.
    EXPECT_EQ(messageText(kVideoExporterName, "other: x"), "other: x");
}

TEST(ExportProgram, TheKitsProgramComesBeforeThePackagesCommand) {
    // A program beside the given tool path comes first, then /usr/bin. An empty tool path leaves
    // only /usr/bin.
    EXPECT_EQ(exporterCandidates("/opt/kit/tool", "album-video"),
              (std::vector<std::filesystem::path>{"/opt/kit/album-video", "/usr/bin/album-video"}));
    EXPECT_EQ(exporterCandidates("", "album-video"),
              (std::vector<std::filesystem::path>{"/usr/bin/album-video"}));
}
