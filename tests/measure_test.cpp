// WsParseMeasure called directly on argument texts: units, scales, operators, wrapping.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "reader/reader.h"

namespace {

// An argument as captured: one 16-bit element per character and the terminating 0, which
// the length counts.
std::vector<uint16_t> argument(const std::string& text) {
    std::vector<uint16_t> chars(text.begin(), text.end());
    chars.push_back(0);
    return chars;
}

struct Measure {
    std::unique_ptr<WsProc> proc = std::make_unique<WsProc>();
    explicit Measure(uint8_t docLevel) { proc->save.docLevel = docLevel; }
    // The callers' bases: 1 for tab positions (mode 0), 0 for twips (mode 1).
    int32_t columns(const std::string& text) const { return parse(text, 1, 0); }
    int32_t twips(const std::string& text) const { return parse(text, 0, 1); }
    int32_t parse(const std::string& text, int16_t base, int16_t mode) const {
        const std::vector<uint16_t> chars = argument(text);
        return ws::WsParseMeasure(chars.data(), static_cast<int16_t>(chars.size()), base, mode,
                                  proc.get());
    }
};

struct Case {
    const char* text;
    int32_t columns;  // mode 0, base 1
    int32_t twips;    // mode 1, base 0
};

void expectCases(const std::vector<Case>& cases, uint8_t docLevel) {
    const Measure m(docLevel);
    for (const Case& c : cases) {
        EXPECT_EQ(m.columns(c.text), c.columns) << '"' << c.text << "\" docLevel " << +docLevel;
        EXPECT_EQ(m.twips(c.text), c.twips) << '"' << c.text << "\" docLevel " << +docLevel;
    }
}

// Unit letters count once the document's level is above 2.
const std::vector<Case> kUnitLevelCases = {
    {"1.5\"", 1500, 2250},
    {".5\"", 500, 750},
    {"1.0\"", 1000, 1500},
    {"1.234\"", 1230, 1845},
    {"1.5i", 1500, 2250},
    {"1.5I", 1500, 2250},
    {"2.54c", 1016, 1447},
    {"1c", 400, 570},
    {"1.0c", 400, 570},
    {"1.5C", 600, 855},
    {"2c", 800, 1140},
    {"12p", 0, 240},
    {"12pt", 0, 240},
    {"12P", 0, 240},
    {"8", 700, 240},
    {"5", 400, 150},
    {"0", 0, 0},
    {"-5", 400, 150},
    {"+5", 400, 150},
    {" 5", 400, 150},
    {" -+ -5", 400, 150},
    {"3*2", 500, 180},
    {"6+2", 700, 240},
    {"6-2", 300, 120},
    {"10/4", 100, 60},
    {"10/0", 900, 300},
    {"1,5\"", 0, 2250},
    {"7, \"", 600, 210},
    // Characters inside and just outside the letter table that are no units.
    {"2B", 100, 60},
    {"2D", 100, 60},
    {"2a", 100, 60},
    {"2q", 100, 60},
    {"2[", 100, 60},
    // A space ends the number: what follows it is no unit.
    {"2 c", 100, 60},
};

// One scale whether or not a value is written with a decimal part.
const std::vector<Case> kScaleCases = {
    {"1\"", 1000, 1500},   {"2\"", 2000, 3000}, {"12.5p", 0, 250},  {"8.5", 750, 255},
    {"1.5x", 50, 45},      {"1+0.5", 50, 45},   {"0.5+1", 50, 45},  {"6-0.5", 450, 165},
    {"2*3+0.5", 550, 195}, {"1.5*2", 200, 90},  {"2*1.5", 200, 90}, {"1.5*2+1", 300, 120},
};

TEST(WsParseMeasure, UnitLettersAboveLevelTwo) {
    expectCases(kUnitLevelCases, 3);
    expectCases(kUnitLevelCases, 255);
}

TEST(WsParseMeasure, MixedWholeAndDecimalValuesShareOneScale) {
    expectCases(kScaleCases, 3);
}

TEST(WsParseMeasure, LettersAreNoUnitsUpToLevelTwo) {
    const std::vector<Case> cases = {
        {"1c", 0, 30},         {"12p", 1100, 360},  {"2.54c", 154, 76}, {"1.5i", 50, 45},
        {"1.5\"", 1500, 2250}, {"1\"", 1000, 1500}, {"8", 700, 240},
    };
    for (uint8_t level : {0, 1, 2}) expectCases(cases, level);
}

TEST(WsParseMeasure, TextsWithoutANumber) {
    const std::vector<Case> cases = {
        {"", 0, 0}, {"c5", 0, 0}, {"\"", 0, 0}, {"x", 0, 0}, {" ", 0, 0}, {"+-", 0, 0},
    };
    expectCases(cases, 3);
}

TEST(WsParseMeasure, DecimalParts) {
    const std::vector<Case> cases = {
        {"5.", 400, 150},         // a separator alone counts as .00
        {"1.5.3", 50, 45},        // the second '.' ends the expression
        {"1.999\"", 1990, 2985},  // digits after two are ignored, not rounded
        {"1.05\"", 1050, 1575},  {"0.1c", 40, 57},
    };
    expectCases(cases, 3);
}

TEST(WsParseMeasure, ArithmeticWrapsAsUnsigned32Bits) {
    const std::vector<Case> cases = {
        {"2-5/3", 1431655532, -40},  // (2-5) is 4294967293 when divided
        {"0-1/2", -200, -30},
        {"4294967297", 0, 30},  // the digits wrap to 1
        {"4294967296", 0, 0},   // and to 0, which stays 0 in mode 0
    };
    expectCases(cases, 3);
}

TEST(WsParseMeasure, BaseShiftsPlainNumbersOnly) {
    const Measure m(3);
    EXPECT_EQ(m.parse("5", 0, 0), 500);
    EXPECT_EQ(m.parse("5", 3, 0), 200);
    EXPECT_EQ(m.parse("1", 3, 0), -200);
    EXPECT_EQ(m.parse("0", 3, 0), 0);
    EXPECT_EQ(m.parse("1\"", 3, 0), 1000);
    EXPECT_EQ(m.parse("5", 3, 1), 150);
}

// The scan ends at the given length even when the text goes on.
TEST(WsParseMeasure, LengthBoundsTheScan) {
    const Measure m(3);
    const std::vector<uint16_t> chars = argument("15\"");
    EXPECT_EQ(ws::WsParseMeasure(chars.data(), 2, 0, 1, m.proc.get()), 450);
    EXPECT_EQ(ws::WsParseMeasure(chars.data(), 1, 0, 1, m.proc.get()), 30);
    EXPECT_EQ(ws::WsParseMeasure(chars.data(), 0, 0, 1, m.proc.get()), 0);
    EXPECT_EQ(ws::WsParseMeasure(chars.data(), 4, 0, 1, m.proc.get()), 22500);
}

// The parser reads 16-bit characters: a high byte makes a character no digit or unit.
TEST(WsParseMeasure, WideCharactersAreNotDigitsOrUnits) {
    const Measure m(3);
    const std::vector<uint16_t> chars = {'2', 0x0163, 0};
    EXPECT_EQ(ws::WsParseMeasure(chars.data(), 3, 0, 1, m.proc.get()), 60);
    const std::vector<uint16_t> digit = {0x0132, '2', 0};
    EXPECT_EQ(ws::WsParseMeasure(digit.data(), 3, 0, 1, m.proc.get()), 0);
}

}  // namespace
