// The two ways a typed address is read.

#include "kinglet/symbols/address_text.h"

#include <gtest/gtest.h>

namespace kinglet::symbols {
namespace {

using Shape = TypedAddress::Shape;

TEST(AddressText, TheBaseAndCrackRuleIsHexOnlyAfterTheOxPrefix) {
    struct Case {
        const wchar_t* text;
        uint32_t value;
    };
    const Case cases[] = {
        {L"", 0},
        {L"1a2b", 1}, // decimal, stops at the first letter
        {L"0x1a2b", 0x1A2B},
        {L"0X1A2B", 0x1A2B},
        {L"4096", 4096},
        {L"0x12g4", 0x12}, // stops at the first invalid character
        {L"0x", 0},
        {L"0xFFFFFFFFF", 0xFFFFFFFF}, // past 32 bits
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text);
        EXPECT_EQ(ParseBaseOrCrackNumber(c.text), c.value);
    }
}

TEST(AddressText, TheParseRuleTrimsAndTakesHexLettersForParseOnly) {
    struct Case {
        const wchar_t* text;
        TypedAddressRule rule;
        Shape shape;
        uint32_t value;
    };
    const Case cases[] = {
        {L"1a2b", TypedAddressRule::Parse, Shape::Number, 0x1A2B},
        {L"1a2b", TypedAddressRule::Find, Shape::Number, 1},
        {L"  0x0001A2B0 \t", TypedAddressRule::Parse, Shape::Number, 0x1A2B0},
        {L" 0X10", TypedAddressRule::Find, Shape::Number, 0x10},
        {L"65536", TypedAddressRule::Parse, Shape::Number, 65536},
        {L"12F", TypedAddressRule::Parse, Shape::Number, 0x12F},
        {L"   ", TypedAddressRule::Parse, Shape::Empty, 0},
        {L"0x ", TypedAddressRule::Parse, Shape::EmptyAfterPrefix, 0},
        {L"0x", TypedAddressRule::Find, Shape::EmptyAfterPrefix, 0},
        {L"0", TypedAddressRule::Find, Shape::Number, 0},
    };
    for (const auto& c : cases) {
        const TypedAddress parsed = ParseTypedAddress(c.text, c.rule);
        EXPECT_EQ(parsed.shape, c.shape) << c.text << " rule " << int(c.rule);
        EXPECT_EQ(parsed.value, c.value) << c.text << " rule " << int(c.rule);
    }
}

} // namespace
} // namespace kinglet::symbols
