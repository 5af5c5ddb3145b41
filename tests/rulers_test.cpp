// Rulers, numbered ruler layouts and tab-stop lists: the stops and margins they leave in the
// state, the list the host receives, and restored states whose stop count is out of range.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fixtures/reader/reader_fixtures.h"

namespace {

using rt::decimalStop;
using rt::leftStop;
using rt::repeat;
using rt::tabList;

// Stops are compared by the raw kind byte held in the state. A decimal stop is written as # in a
// document but stored as '.', while left stops, written as ! in a ruler, are stored as 1.
constexpr uint8_t kLeft = 1;
constexpr uint8_t kDecimal = '.';

// The position counts hundredths of a column from the first column, which is 0, and may be
// negative: column 5 is 400 and column 0.67 is -33.
struct Tab {
    int32_t pos;
    uint8_t kind;
};

// Stops as the host receives them, from the positions in hundredths of a column.
std::vector<rt::Stop> announced(const std::vector<Tab>& tabs) {
    std::vector<rt::Stop> out;
    for (const Tab& t : tabs) {
        // A column is 144 twips, so 400 becomes 576. Integer division drops the fraction towards
        // zero: 33 gives 47 and -33 gives -47.
        const int twips = t.pos * 144 / 100;
        out.push_back(t.kind == kDecimal ? decimalStop(twips) : leftStop(twips));
    }
    return out;
}

// Evenly spaced left stops, with the last at first + step * (count - 1): leftTabs(1000, 500, 10)
// runs from 1000 to 5500.
std::vector<Tab> leftTabs(int32_t first, int32_t step, int count) {
    std::vector<Tab> out;
    for (int k = 0; k < count; ++k) out.push_back({first + step * k, kLeft});
    return out;
}

// These are whole columns, unlike the hundredths in Tab. In ".RRL--!--R" the margins are 3 and 9
// while the stop is 600.
struct Layout {
    int16_t leftMargin, rightMargin, textRight;
};

// Compares the stops in force, and the end marker behind them, with tabs.
void expectTabs(const WsSave& s, const std::vector<Tab>& tabs) {
    // A wrong count leaves this helper at once, so the loop never compares entries beyond the
    // stops in force. The caller carries on after such a failure.
    ASSERT_EQ(s.tabCount, static_cast<int16_t>(tabs.size()));
    for (size_t k = 0; k < tabs.size(); ++k) {
        EXPECT_EQ(s.tabs[k].pos, tabs[k].pos) << "stop " << k;
        EXPECT_EQ(s.tabs[k].kind, tabs[k].kind) << "stop " << k;
    }
    // The entry just behind the last stop must be position -1 with kind 0. A full list of 99 stops
    // therefore needs entry 99 for its marker.
    EXPECT_EQ(s.tabs[tabs.size()].pos, -1);
    EXPECT_EQ(s.tabs[tabs.size()].kind, 0);
}

// lists needs at least one element, because its last one is also taken as the stops left in the
// state. A command that announces an empty list is written {{}}, which is one list without stops.
struct Case {
    const char* what;
    std::string document;
    std::vector<std::vector<Tab>> lists;  // every list the commands announce, in order
    Layout layout;                        // left and right margin, textRight at the end
};

void expectCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rt::DirectHost host(c.document);
        // A host that is not ready returns from the helper, so the cases after it are not run
        // either.
        ASSERT_TRUE(host.ready());
        host.read();
        std::string expected = wstest::openingTrace();
        for (const auto& list : c.lists) expected += tabList(announced(list));
        // The whole trace is compared, so a missing list, an extra one or one out of order fails.
        // The trace has no entry for margins, which is why they are read from the saved state
        // below.
        EXPECT_EQ(host.trace(), expected + rt::docEnd());
        const WsSave s = host.savedState();
        EXPECT_EQ(s.leftMargin, c.layout.leftMargin);
        EXPECT_EQ(s.rightMargin, c.layout.rightMargin);
        EXPECT_EQ(s.textRight, c.layout.textRight);
        expectTabs(s, c.lists.back());
    }
}

// Put in front of a document, this makes a digit after .RR choose a numbered layout. Without it,
// ".RR1" is read as a ruler that has no stops.
const std::string kLevel1 = rt::levelSequence(0);

// Columns count from the dot as 0, so the command itself takes up columns 0 to 2. In ".RR--!--R"
// the ! is at column 5, giving 500, and the R at column 8 gives the right margin. A level sequence
// in front adds no columns. An R at column 70 is held to 65.
TEST(Ruler, StopsAndMargins) {
    expectCases({
        {"left, left and decimal stops and a right margin",
         ".RR---!----!---#---R\r\n",
         {{{600, kLeft}, {1100, kLeft}, {1500, kDecimal}}},
         {0, 19, 19}},
        {"a left margin", ".RRL--!--R\r\n", {{{600, kLeft}}}, {3, 9, 9}},
        {"an R beyond column 65", ".RR" + repeat("-", 67) + "R\r\n", {{}}, {0, 65, 65}},
        {"99 stops at most; an L after them is not looked at",
         ".RR" + repeat("!", 120) + "L\r\n",
         {leftTabs(300, 100, 99)},
         {0, 65, 65}},
        {"the margins need no order", ".RRR--L\r\n", {{}}, {6, 3, 3}},
        {"a later L replaces an earlier one", ".RRL-L-R\r\n", {{}}, {5, 7, 7}},
        {"a ruler with no characters", ".RR\r\n", {{}}, {0, 65, 65}},
        {"a digit at level 0 is a ruler without stops", ".RR1\r\n", {{}}, {0, 65, 65}},
        {"a ruler replaces the list",
         ".RR--!--R\r\n.RR-----!-R\r\n",
         {{{500, kLeft}}, {{800, kLeft}}},
         {0, 10, 10}},
        {"after a level a non-digit is a ruler",
         kLevel1 + ".RR--!--R\r\n",
         {{{500, kLeft}}},
         {0, 8, 8}},
        {"leading spaces count as columns",
         kLevel1 + ".RR  --!--R\r\n",
         {{{700, kLeft}}},
         {0, 10, 10}},
    });
}

// Digits 1 and 2 give a left margin of 5 and ten stops from 1000; the other digits tried, 0, 7 and
// 9, give margin 0 and eleven stops from 500. Both lists end at 5500. The right margin returns to
// 65, but textRight stays where an earlier ruler put it, as the last case shows with 5.
TEST(Ruler, NumberedLayouts) {
    expectCases({
        {".RR1", kLevel1 + ".RR1\r\n", {leftTabs(1000, 500, 10)}, {5, 65, 65}},
        {".RR2", kLevel1 + ".RR2\r\n", {leftTabs(1000, 500, 10)}, {5, 65, 65}},
        {".RR 7", kLevel1 + ".RR 7\r\n", {leftTabs(500, 500, 11)}, {0, 65, 65}},
        {".RR0", kLevel1 + ".RR0\r\n", {leftTabs(500, 500, 11)}, {0, 65, 65}},
        {"the rest is not looked at",
         kLevel1 + ".RR9L-!-R\r\n",
         {leftTabs(500, 500, 11)},
         {0, 65, 65}},
        {"textRight keeps its value",
         kLevel1 + ".RR--R\r\n.RR1\r\n",
         {{}, leftTabs(1000, 500, 10)},
         {5, 65, 5}},
    });
}

// Arguments number columns from 1, so n is stored as (n - 1) * 100: 5 gives 400, and 3*2 is worked
// out to 6 and gives 500. The list is sorted, and of two stops at one position the first written
// wins, whatever its kind.
TEST(TabCommand, Lists) {
    const Layout open{0, 65, 65};
    std::string oneTo120;
    // Every number brings its own leading space, so the string can follow .TB directly. Columns 1
    // to 99 fill the list up to position 9800, and 100 to 120 must be dropped.
    for (int n = 1; n <= 120; ++n) oneTo120 += " " + std::to_string(n);
    expectCases({
        {"5,10,15", ".TB 5,10,15\r\n", {{{400, kLeft}, {900, kLeft}, {1400, kLeft}}}, open},
        {"in ascending order", ".TB 10 5\r\n", {{{400, kLeft}, {900, kLeft}}}, open},
        {"a decimal stop",
         ".TB #5 10 15\r\n",
         {{{400, kDecimal}, {900, kLeft}, {1400, kLeft}}},
         open},
        {"a decimal stop after a comma", ".TB #,5\r\n", {{{400, kDecimal}}}, open},
        {"a second stop at a position is dropped", ".TB 5 #5\r\n", {{{400, kLeft}}}, open},
        {"duplicates keep the first kind",
         ".TB 10 5 10 #5\r\n",
         {{{400, kLeft}, {900, kLeft}}},
         open},
        {"a trailing space", ".TB 5 \r\n", {{{400, kLeft}}}, open},
        {"a trailing comma", ".TB 5,\r\n", {{{400, kLeft}}}, open},
        {"runs of separators", ".TB 5,,, ,10\r\n", {{{400, kLeft}, {900, kLeft}}}, open},
        {"no argument", ".TB\r\n", {{}}, open},
        {"only a #", ".TB #\r\n", {{}}, open},
        {"hundredths", ".TB 1.33\r\n", {{{33, kLeft}}}, open},
        {"a stop left of the first column", ".TB 5 0.67\r\n", {{{-33, kLeft}, {400, kLeft}}}, open},
        {"an expression", ".TB 3*2\r\n", {{{500, kLeft}}}, open},
        {"an unreadable position is 0", ".TB x\r\n", {{{0, kLeft}}}, open},
        {"99 distinct stops at most", ".TB" + oneTo120 + "\r\n", {leftTabs(0, 100, 99)}, open},
        {"a list replaces the list", ".TB 5\r\n.TB 10\r\n", {{{400, kLeft}}, {{900, kLeft}}}, open},
        {"a list keeps the margins of a ruler",
         ".RRL--!--R\r\n.TB 5\r\n",
         {{{600, kLeft}}, {{400, kLeft}}},
         {3, 9, 9}},
    });
}

// A restored state with the given stop count, the last tab entry set so it shows when sent.
// The argument buffer behind the state is filled with a mark, so stray writes show.
constexpr uint16_t kArgMark = 0x5A5A;

// Needs a host that is ready but has not read yet, since it alters the state that host starts
// with. Everything but the count and entry 99 stays as saved.
void restoreWithTabCount(rt::DirectHost& host, int16_t tabCount) {
    WsSave s = host.savedState();
    s.tabCount = tabCount;
    s.tabs[99].pos = 7000;
    s.tabs[99].kind = kDecimal;
    host.restoreState(s);
    WsProc& p = host.proc();
    // Marking comes after the restore, so the buffer holds nothing but marks when reading starts.
    for (uint16_t& c : p.argText) c = kArgMark;
    p.argLen = 0;
}

// The default entries 0 to 98 and entry 99 as restoreWithTabCount sets it.
std::vector<rt::Stop> allHundredEntries() {
    // Entry k holds 500 * (k + 1), which makes entry 98 position 49500. Entry 99 breaks the
    // pattern in both position and kind, so a list that stops one entry short or repeats its
    // neighbour is noticed.
    std::vector<Tab> tabs = leftTabs(500, 500, 99);
    tabs.push_back({7000, kDecimal});
    return announced(tabs);
}

// first is the number of leading cells the command may legitimately fill; from there to the end of
// the buffer each cell must still hold the mark.
void expectArgumentUntouchedFrom(const WsProc& p, int first) {
    for (int k = first; k < WS_ARG_CHARS; ++k) {
        ASSERT_EQ(p.argText[k], kArgMark) << "argText[" << k << "]";
    }
}

TEST(RestoredTabCount, OutOfRangeCountsStayInsideTheTable) {
    struct Row {
        int16_t tabCount;
        std::vector<rt::Stop> opening;  // the stops the opening announcements send
    };
    // Counts from 100 up must send exactly the hundred entries, and counts of 0 or below an empty
    // list. The extremes of int16_t are included at both ends.
    const Row rows[] = {
        {100, allHundredEntries()},
        {101, allHundredEntries()},
        {150, allHundredEntries()},
        {32767, allHundredEntries()},
        {0, {}},
        {-1, {}},
        {-100, {}},
        {-32768, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.tabCount);
        {
            // Only the opening reads the stops.
            rt::DirectHost host("");
            ASSERT_TRUE(host.ready());
            restoreWithTabCount(host, r.tabCount);
            host.read();
            const std::string opening = wstest::openingTrace();
            const std::string fresh = tabList(announced(leftTabs(500, 500, 12)));
            std::string expected = opening;
            // The normal opening announces the twelve default stops, and only that part is swapped
            // for the row's list. If openingTrace() no longer contained it, find would return npos
            // and replace would throw.
            expected.replace(expected.find(fresh), fresh.size(), tabList(r.opening));
            EXPECT_EQ(host.trace(), expected + rt::docEnd());
            expectArgumentUntouchedFrom(host.proc(), 0);
        }
        {
            // A stop list empties the entries in force and writes its own.
            rt::DirectHost host(".TB 5\r\n");
            ASSERT_TRUE(host.ready());
            restoreWithTabCount(host, r.tabCount);
            host.read();
            // Only the tail of the trace is checked, because the opening before it differs with
            // the restored count.
            EXPECT_NE(host.trace().find(tabList({leftStop(576)}) + rt::docEnd()), std::string::npos)
                << host.trace();
            const WsSave s = host.savedState();
            expectTabs(s, {{400, kLeft}});
            // Behind the end marker: the entries that were in force are end markers, the
            // others keep what they held.
            const int inForce = std::clamp<int>(r.tabCount, 0, WS_TAB_SLOTS);
            // Entries 0 and 1 are the new stop and its end marker, already checked by expectTabs.
            for (int k = 2; k < WS_TAB_SLOTS; ++k) {
                const Tab before = k == 99 ? Tab{7000, kDecimal} : Tab{500 * (k + 1), kLeft};
                const Tab now = k < inForce ? Tab{-1, 0} : before;
                EXPECT_EQ(s.tabs[k].pos, now.pos) << "entry " << k;
                EXPECT_EQ(s.tabs[k].kind, now.kind) << "entry " << k;
            }
            // Emptying entries by an unchecked count could spill into other fields of the state,
            // so a few of them are checked for their usual values.
            EXPECT_EQ(s.fontId, 5);
            EXPECT_EQ(s.fontSize, 24);
            EXPECT_EQ(s.rightMargin, 65);
            expectArgumentUntouchedFrom(host.proc(), 3);  // " 5" and its terminator
        }
        {
            // A ruler starts its list afresh.
            rt::DirectHost host(".RR--!--R\r\n");
            ASSERT_TRUE(host.ready());
            restoreWithTabCount(host, r.tabCount);
            host.read();
            const WsSave s = host.savedState();
            expectTabs(s, {{500, kLeft}});
            // The argument "--!--R" has six characters and a terminator, so cells 0 to 6 may
            // change.
            expectArgumentUntouchedFrom(host.proc(), 7);
        }
    }
}

}  // namespace
