/*
 * Table-driven tests of media::parseCommand. ParseGood feeds each text in and compares the verb,
 * alias, path, newDevice, type and notify fields with the expected Command. ParseBad requires ok
 * to be false with a non-empty error, without pinning the error's wording. The good cases show
 * keywords in any case with the alias lowercased, and quoted or unquoted paths. They also show
 * "new" counting as a device only when unquoted, and save taking the rest of the line, trailing
 * blanks trimmed, as its path.
 */
#include "media/Command.h"

#include <gtest/gtest.h>

#include <string>

// The table names only the fields that matter in each case.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

using media::Verb;

// `expected` is filled with designated initializers that name only the fields a case sets. The
// others are value-initialized, which is why the missing-field warning is silenced above.
struct GoodCase {
    const char* name;
    std::string text;
    media::Command expected;
};

// Lets gtest print the command text in failure output instead of the struct's raw bytes.
void PrintTo(const GoodCase& c, std::ostream* os) {
    *os << c.text;
}

class ParseGood : public testing::TestWithParam<GoodCase> {};

// Each field is compared on its own, so a failure names the field that differs. Fields a case left
// unset are compared with their default values.
TEST_P(ParseGood, ReadsEveryPart) {
    const auto& c = GetParam().expected;
    const auto parsed = media::parseCommand(GetParam().text);
    // Stops before the field checks when parsing failed, and prints the parser's reason.
    ASSERT_TRUE(parsed.ok) << parsed.error;
    EXPECT_EQ(parsed.command.verb, c.verb);
    EXPECT_EQ(parsed.command.alias, c.alias);
    EXPECT_EQ(parsed.command.path, c.path);
    EXPECT_EQ(parsed.command.newDevice, c.newDevice);
    EXPECT_EQ(parsed.command.type, c.type);
    EXPECT_EQ(parsed.command.notify, c.notify);
}

// The texts exactly as the viewer ("ongaku") and the editor ("myum", "roku")
// send them, and the variations the words allow.
INSTANTIATE_TEST_SUITE_P(
    Commands, ParseGood,
    testing::Values(
        GoodCase{"viewer_open_capital_Alias",
                 "open \"/home/yuki/ｱﾙﾊﾞﾑ/sozai/1.mid\" Alias ongaku",
                 {.verb = Verb::Open, .alias = "ongaku", .path = "/home/yuki/ｱﾙﾊﾞﾑ/sozai/1.mid"}},
        GoodCase{"viewer_play_notify",
                 "play ongaku notify",
                 {.verb = Verb::Play, .alias = "ongaku", .notify = true}},
        GoodCase{"viewer_stop", "stop ongaku", {.verb = Verb::Stop, .alias = "ongaku"}},
        GoodCase{"viewer_close", "close ongaku", {.verb = Verb::Close, .alias = "ongaku"}},
        GoodCase{"editor_open_path_with_blanks_and_japanese",
                 "open \"/home/yuki/My Music/春の 歌.mid\" alias myum",
                 {.verb = Verb::Open, .alias = "myum", .path = "/home/yuki/My Music/春の 歌.mid"}},
        GoodCase{"editor_play_notify",
                 "play myum notify",
                 {.verb = Verb::Play, .alias = "myum", .notify = true}},
        GoodCase{"editor_stop", "stop myum", {.verb = Verb::Stop, .alias = "myum"}},
        GoodCase{"editor_close", "close myum", {.verb = Verb::Close, .alias = "myum"}},
        GoodCase{"recording_open_new",
                 "open new alias roku type waveaudio",
                 {.verb = Verb::Open, .alias = "roku", .newDevice = true, .type = "waveaudio"}},
        GoodCase{"recording_record", "record roku", {.verb = Verb::Record, .alias = "roku"}},
        GoodCase{"recording_stop", "stop roku", {.verb = Verb::Stop, .alias = "roku"}},
        GoodCase{"recording_close", "close roku", {.verb = Verb::Close, .alias = "roku"}},
        GoodCase{"save_unquoted_path_with_blanks",
                 "save roku /home/yuki/録音 した 声.wav",
                 {.verb = Verb::Save, .alias = "roku", .path = "/home/yuki/録音 した 声.wav"}},
        GoodCase{"save_quoted_path",
                 "save roku \"/tmp/a b.wav\"",
                 {.verb = Verb::Save, .alias = "roku", .path = "/tmp/a b.wav"}},
        GoodCase{"save_keeps_words_after_the_path",
                 "save roku /tmp/a.wav notify",
                 {.verb = Verb::Save, .alias = "roku", .path = "/tmp/a.wav notify"}},
        GoodCase{"save_drops_trailing_blanks",
                 "save roku /tmp/a.wav \r\n",
                 {.verb = Verb::Save, .alias = "roku", .path = "/tmp/a.wav"}},
        GoodCase{"keywords_and_alias_in_any_case",
                 "OPEN \"x.mid\" ALIAS OnGaku",
                 {.verb = Verb::Open, .alias = "ongaku", .path = "x.mid"}},
        GoodCase{"open_new_in_any_case",
                 "Open NEW Alias Roku Type WaveAudio",
                 {.verb = Verb::Open, .alias = "roku", .newDevice = true, .type = "waveaudio"}},
        GoodCase{"extra_blanks",
                 "  play\tongaku   Notify  ",
                 {.verb = Verb::Play, .alias = "ongaku", .notify = true}},
        GoodCase{"quoted_new_is_a_file",
                 "open \"new\" alias x",
                 {.verb = Verb::Open, .alias = "x", .path = "new"}},
        GoodCase{"unquoted_file",
                 "open tune.mid alias x",
                 {.verb = Verb::Open, .alias = "x", .path = "tune.mid"}},
        GoodCase{"type_before_alias",
                 "open \"x.mid\" type sequencer alias x",
                 {.verb = Verb::Open, .alias = "x", .path = "x.mid", .type = "sequencer"}}),
    [](const auto& c) { return std::string(c.param.name); });

// Only the text is given, because the exact error wording is not checked.
struct BadCase {
    const char* name;
    std::string text;
};

// Shows the offending text in failure output.
void PrintTo(const BadCase& c, std::ostream* os) {
    *os << c.text;
}

class ParseBad : public testing::TestWithParam<BadCase> {};

// A refusal must carry a reason: ok false with an empty error fails this test.
TEST_P(ParseBad, IsAnErrorWithAReason) {
    const auto parsed = media::parseCommand(GetParam().text);
    EXPECT_FALSE(parsed.ok);
    EXPECT_FALSE(parsed.error.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Malformed, ParseBad,
    testing::Values(
        BadCase{"empty", ""}, BadCase{"blanks", "  \t "}, BadCase{"unknown_verb", "pause ongaku"},
        BadCase{"quoted_verb", "\"play\" ongaku"}, BadCase{"open_without_anything", "open"},
        BadCase{"open_without_alias", "open \"x.mid\""},
        BadCase{"alias_without_name", "open \"x.mid\" alias"},
        BadCase{"unclosed_quote", "open \"x.mid alias x"},
        BadCase{"empty_quoted_path", "open \"\" alias x"},
        BadCase{"alias_twice", "open \"x.mid\" alias a alias b"},
        BadCase{"unknown_open_word", "open \"x.mid\" alias a shareable"},
        BadCase{"new_without_type", "open new alias roku"},
        BadCase{"new_of_other_type", "open new alias roku type sequencer"},
        BadCase{"play_without_alias", "play"},
        BadCase{"play_with_unknown_word", "play ongaku from 0"},
        BadCase{"stop_with_quoted_extra", "stop roku \"x\""},
        BadCase{"save_without_path", "save roku"}, BadCase{"save_with_blank_path", "save roku   "},
        BadCase{"save_with_empty_quotes", "save roku \"\""}, BadCase{"save_without_alias", "save"}),
    [](const auto& c) { return std::string(c.param.name); });

} // namespace
