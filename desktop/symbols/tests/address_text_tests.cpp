// The two ways a typed address is read.

#include "kinglet/protocol/text.h"
#include "kinglet/symbols/address_text.h"

#include <gtest/gtest.h>

namespace kinglet::symbols {
namespace {

using Shape = TypedAddress::Shape;

// Reading has no failure result here: empty text and a bare prefix give 0, and a bad character
// ends the number but keeps the digits before it.
TEST(AddressText, TheBaseAndCrackRuleIsHexOnlyAfterTheOxPrefix) {
    struct Case {
        const char16_t* text;
        uint32_t value;
    };
    const Case cases[] = {
        {u"", 0},
        {u"1a2b", 1}, // decimal, stops at the first letter
        {u"0x1a2b", 0x1A2B},
        {u"0X1A2B", 0x1A2B},
        {u"4096", 4096},
        {u"0x12g4", 0x12}, // stops at the first invalid character
        {u"0x", 0},
        {u"0xFFFFFFFFF", 0xFFFFFFFF}, // past 32 bits
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(protocol::Utf16ToUtf8(c.text));
        EXPECT_EQ(ParseBaseOrCrackNumber(c.text), c.value);
    }
}

// The rule decides what letters mean in unprefixed text: "1a2b" is 0x1A2B under Parse but 1 under
// Find. Digits alone stay decimal even under Parse, so "65536" is 65536 while "12F" is 0x12F.
TEST(AddressText, TheParseRuleTrimsAndTakesHexLettersForParseOnly) {
    struct Case {
        const char16_t* text;
        TypedAddressRule rule;
        Shape shape;
        uint32_t value;
    };
    // Blank text, a bare prefix and a typed zero share the value 0, so the shape is what tells
    // them apart.
    const Case cases[] = {
        {u"1a2b", TypedAddressRule::Parse, Shape::Number, 0x1A2B},
        {u"1a2b", TypedAddressRule::Find, Shape::Number, 1},
        {u"  0x0001A2B0 \t", TypedAddressRule::Parse, Shape::Number, 0x1A2B0},
        {u" 0X10", TypedAddressRule::Find, Shape::Number, 0x10},
        {u"65536", TypedAddressRule::Parse, Shape::Number, 65536},
        {u"12F", TypedAddressRule::Parse, Shape::Number, 0x12F},
        {u"   ", TypedAddressRule::Parse, Shape::Empty, 0},
        {u"0x ", TypedAddressRule::Parse, Shape::EmptyAfterPrefix, 0},
        {u"0x", TypedAddressRule::Find, Shape::EmptyAfterPrefix, 0},
        {u"0", TypedAddressRule::Find, Shape::Number, 0},
    };
    for (const auto& c : cases) {
        const TypedAddress parsed = ParseTypedAddress(c.text, c.rule);
        // The text "1a2b" occurs under both rules, so a failure message carries the rule number as
        // well.
        EXPECT_EQ(parsed.shape, c.shape)
            << protocol::Utf16ToUtf8(c.text) << " rule " << int(c.rule);
        EXPECT_EQ(parsed.value, c.value)
            << protocol::Utf16ToUtf8(c.text) << " rule " << int(c.rule);
    }
}

} // namespace
} // namespace kinglet::symbols
