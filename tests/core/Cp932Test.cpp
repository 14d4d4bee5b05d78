#include "core/Cp932.h"

#include <gtest/gtest.h>

using core::decodeCp932;
using core::encodeCp932;
using core::mapLookAlikes;

TEST(Cp932, JapaneseTextEncodesToShiftJisBytesAndBack) {
    const std::string text = "夏の海、ｱﾙﾊﾞﾑ ①～";
    const core::EncodeResult encoded = encodeCp932(text);
    ASSERT_TRUE(encoded.ok()) << encoded.unstorable;
    EXPECT_EQ(encoded.bytes.substr(0, 4), "\x89\xC4\x82\xCC"); // 夏の
    EXPECT_EQ(decodeCp932(encoded.bytes), text);
}

TEST(Cp932, BytesThatAreNotCp932BecomeReplacementCharacters) {
    // 0x80 is no character; 0x82 followed by 0x20 is a lead byte without a trail byte.
    EXPECT_EQ(decodeCp932("a\x80"
                          "b"),
              "a\uFFFD"
              "b");
    EXPECT_EQ(decodeCp932("x\x82 y"), "x\uFFFD y");
    EXPECT_EQ(decodeCp932("end\x82"), "end\uFFFD");
}

TEST(Cp932, TextThatWouldComeBackChangedIsRefusedNamingTheCharacter) {
    struct Case {
        std::string text, unstorable;
    } cases[] = {
        {"ok 😀 then", "😀"},
        {"price ¥100", "¥"}, // would come back as a backslash
        {"wave 〜", "〜"},   // would come back as the fullwidth tilde
        {"한국어", "한"},
    };
    for (const auto& c : cases) {
        const core::EncodeResult encoded = encodeCp932(c.text);
        EXPECT_FALSE(encoded.ok()) << c.text;
        EXPECT_EQ(encoded.unstorable, c.unstorable) << c.text;
        EXPECT_TRUE(encoded.bytes.empty()) << c.text;
    }
}

TEST(Cp932, LookAlikesFromLinuxInputMethodsBecomeStorableForms) {
    const std::string typed = "〜−‖¢£¬¥‾—";
    const std::string mapped = mapLookAlikes(typed);
    EXPECT_EQ(mapped, "～－∥￠￡￢￥￣―");
    const core::EncodeResult encoded = encodeCp932(mapped);
    ASSERT_TRUE(encoded.ok()) << encoded.unstorable;
    EXPECT_EQ(decodeCp932(encoded.bytes), mapped);
}

TEST(Cp932, TextLongerThanTheConvertersBufferConvertsWhole) {
    // Far beyond the converter's 4 KB buffer, in both directions.
    std::string text;
    for (int i = 0; i < 5000; ++i)
        text += i % 100 == 99 ? "\r\n" : "夏a";
    text += "終";
    const core::EncodeResult encoded = encodeCp932(text);
    ASSERT_TRUE(encoded.ok()) << encoded.unstorable;
    EXPECT_EQ(encoded.bytes.size(), 4950u * 3 + 50u * 2 + 2u);
    EXPECT_EQ(encoded.bytes.substr(encoded.bytes.size() - 2), "\x8F\x49"); // 終
    EXPECT_EQ(decodeCp932(encoded.bytes), text);
    // A bad byte after the first buffer costs only itself.
    const std::string bytes = encoded.bytes + "\x80" + encoded.bytes;
    EXPECT_EQ(decodeCp932(bytes), text + "\uFFFD" + text);
}
