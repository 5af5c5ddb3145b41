// WsParseMeasure: a dot-command length expression turned into twips or a tab position.
//
// The expression is numbers joined by + - * / (left to right, no precedence), each with an
// optional decimal part of at most two digits, and an optional unit after the last number.
// All arithmetic is unsigned 32-bit and wraps; the caller reads the result as signed.
//
// Scale. A number with a decimal part counts hundredths of its unit; a whole number counts
// whole units. One value must mean the same whether or not it is written with a decimal
// part, so wherever the two scales would otherwise mix, the whole side is counted in
// hundredths too:
//   - a + or - that joins a whole number and one with a decimal part multiplies the whole
//     side by 100 first (1+0.5 and 0.5+1 are both 150 hundredths);
//   - * and / combine the two values as they stand (1.5*2 and 2*1.5 are 300 hundredths);
//   - in twips, whole inches are taken as hundredths as well (1" is 1.00"), and points and
//     plain numbers with a decimal part are divided by 100 after their conversion
//     (12.5p is 250 twips, 8.5 is 255).
#include <array>

#include "reader/reader.h"

namespace {

enum Unit { UNIT_NONE = 0, UNIT_INCH = 1, UNIT_POINT = 2, UNIT_CM = 3 };

enum Op { OP_NONE, OP_MUL, OP_ADD, OP_SUB, OP_DIV };

constexpr int kModeColumns = 0;
constexpr uint8_t kUnitLevel = 2;  // unit letters count only above this docLevel
constexpr uint16_t kUnitLetterFirst = 'C';
constexpr int kUnitLetters = 46;  // 'C' to 'p'
constexpr uint32_t kTwipsPerPoint = 20;
constexpr uint32_t kTwipsPerPlain = 30;
constexpr uint32_t kTwipsPerInchHundredth = 15;
constexpr uint32_t kTwipsPerCmHundredthTimes10 = 57;
constexpr uint32_t kColumnHundredthsPerInchHundredth = 10;
constexpr uint32_t kColumnHundredthsPerCmHundredth = 4;

constexpr std::array<uint8_t, kUnitLetters> makeUnitLetterTable() {
    std::array<uint8_t, kUnitLetters> unit{};
    unit['C' - kUnitLetterFirst] = unit['c' - kUnitLetterFirst] = UNIT_CM;
    unit['I' - kUnitLetterFirst] = unit['i' - kUnitLetterFirst] = UNIT_INCH;
    unit['P' - kUnitLetterFirst] = unit['p' - kUnitLetterFirst] = UNIT_POINT;
    return unit;
}
constexpr std::array<uint8_t, kUnitLetters> kUnitLetterTable = makeUnitLetterTable();

// Reads the text with its length as bound: a position at or past it reads as the end (0).
struct Cursor {
    const uint16_t* text;
    int length;
    int pos = 0;
    uint16_t peek() const { return pos < length ? text[pos] : 0; }
};

bool isDigit(uint16_t c) {
    return c >= '0' && c <= '9';
}

struct Number {
    uint32_t value = 0;
    bool hundredths = false;
};

uint32_t readDigits(Cursor& cur, int maxDigits, int* digitsRead) {
    uint32_t value = 0;
    int n = 0;
    while (n < maxDigits && isDigit(cur.peek())) {
        value = value * 10u + static_cast<uint32_t>(cur.peek() - '0');
        ++cur.pos;
        ++n;
    }
    if (digitsRead != nullptr) *digitsRead = n;
    return value;
}

bool isDecimalSeparator(uint16_t c, int16_t mode) {
    return c == '.' || (mode != kModeColumns && c == ',');
}

// A run of digits, then, after a separator, two digits of hundredths (a missing digit is 0,
// further digits are stepped over).
Number readNumber(Cursor& cur, int16_t mode) {
    Number n;
    n.value = readDigits(cur, cur.length, nullptr);
    if (!isDecimalSeparator(cur.peek(), mode)) return n;
    ++cur.pos;
    int fraction = 0;
    uint32_t hundredths = readDigits(cur, 2, &fraction);
    if (fraction == 1) hundredths *= 10u;
    readDigits(cur, cur.length, nullptr);
    n.value = n.value * 100u + hundredths;
    n.hundredths = true;
    return n;
}

Op operatorOf(uint16_t c) {
    switch (c) {
        case '*':
            return OP_MUL;
        case '+':
            return OP_ADD;
        case '-':
            return OP_SUB;
        case '/':
            return OP_DIV;
        default:
            return OP_NONE;
    }
}

// The running value and whether it counts hundredths (once set, for the whole expression).
struct Running {
    uint32_t value = 0;
    bool hundredths = false;
};

// + and - count a whole side in hundredths when the other side has a decimal part.
void alignScales(Running& run, Number& n, Op op) {
    if (op != OP_ADD && op != OP_SUB) return;
    if (run.hundredths && !n.hundredths) n.value *= 100u;
    if (!run.hundredths && n.hundredths) run.value *= 100u;
}

void apply(Running& run, Number n, Op op) {
    alignScales(run, n, op);
    switch (op) {
        case OP_NONE:
            run.value = n.value;
            break;
        case OP_MUL:
            run.value *= n.value;
            break;
        case OP_ADD:
            run.value += n.value;
            break;
        case OP_SUB:
            run.value -= n.value;
            break;
        case OP_DIV:
            if (n.value != 0) run.value /= n.value;
            break;
    }
    run.hundredths = run.hundredths || n.hundredths;
}

Unit unitOf(uint16_t c, const WsProc* proc) {
    if (c == '"') return UNIT_INCH;
    if (proc->save.docLevel <= kUnitLevel) return UNIT_NONE;
    const int index = c - kUnitLetterFirst;
    if (index < 0 || index >= kUnitLetters) return UNIT_NONE;
    return static_cast<Unit>(kUnitLetterTable[index]);
}

void skipLeadingSigns(Cursor& cur) {
    while (cur.peek() == ' ' || cur.peek() == '+' || cur.peek() == '-') ++cur.pos;
}

// Whole values become hundredths where the conversion below counts hundredths.
uint32_t toHundredths(const Running& run, Unit unit, int16_t mode) {
    if (run.hundredths) return run.value;
    const bool scaled = mode == kModeColumns || unit == UNIT_CM || unit == UNIT_INCH;
    return scaled ? run.value * 100u : run.value;
}

uint32_t toColumnHundredths(uint32_t v, Unit unit, int16_t base) {
    switch (unit) {
        case UNIT_INCH:
            return v * kColumnHundredthsPerInchHundredth;
        case UNIT_CM:
            return v * kColumnHundredthsPerCmHundredth;
        case UNIT_POINT:
            return 0;
        case UNIT_NONE:
            break;
    }
    return v == 0 ? 0 : v - 100u * static_cast<uint32_t>(base);
}

uint32_t toTwips(uint32_t v, Unit unit, bool hundredths) {
    switch (unit) {
        case UNIT_INCH:
            return v * kTwipsPerInchHundredth;
        case UNIT_CM:
            return v * kTwipsPerCmHundredthTimes10 / 10u;
        case UNIT_POINT:
            return hundredths ? v * kTwipsPerPoint / 100u : v * kTwipsPerPoint;
        case UNIT_NONE:
            break;
    }
    return hundredths ? v * kTwipsPerPlain / 100u : v * kTwipsPerPlain;
}

}  // namespace

int32_t ws::WsParseMeasure(const uint16_t* text, int16_t length, int16_t base, int16_t mode,
                           const WsProc* proc) {
    Cursor cur{text, length};
    skipLeadingSigns(cur);
    Running run;
    Op op = OP_NONE;
    Unit unit = UNIT_NONE;
    for (;;) {
        apply(run, readNumber(cur, mode), op);
        if (cur.pos >= cur.length) break;
        op = operatorOf(cur.peek());
        if (op == OP_NONE) {
            unit = unitOf(cur.peek(), proc);
            break;
        }
        ++cur.pos;
    }
    const uint32_t v = toHundredths(run, unit, mode);
    const uint32_t result =
        mode == kModeColumns ? toColumnHundredths(v, unit, base) : toTwips(v, unit, run.hundredths);
    return static_cast<int32_t>(result);
}
