// The structural trace checker: the shape of every trace, whatever the document.
#include "trace_checker.h"

#include <charconv>
#include <cstdint>
#include <optional>

#include "wsread/ids.h"

namespace wsfuzz {

namespace {

// Parses trace lines into calls and tests their order and values. Checker parses the whole trace
// first, so that a rule can look one call back or ahead, then walks it line by line while tracking
// whether a tab list or embedded text is open. CheckRules decides how much order is demanded; with
// routines left out, mainly the values of single calls are tested. splitReads uses the same parser
// and announcementLength to cut a trace into reads. A Call's name is a view into its line, so the
// lines must outlive the calls and stay unchanged.
struct Call {
    std::string_view name;
    std::vector<int64_t> args;
};

struct Arity {
    std::string_view name;
    size_t args;
};

// The count of integers each line must carry. A name absent from this table makes its line
// malformed, so a new routine needs an entry here. VwStreamRead stands for a read's return and
// carries its result.
constexpr Arity kArities[] = {
    {"SOCharOut", 1},        {"SOSpecialOut", 1},     {"SOFontSizeSet", 1}, {"SOTabStopAdd", 4},
    {"SOBreakOut", 2},       {"SOSectionKindSet", 3}, {"SOAbort", 1},       {"SOFontSelect", 1},
    {"SOLineSpacingSet", 4}, {"SOEmbedBegin", 3},     {"SOEmbedEnd", 2},    {"SOPropertySet", 4},
    {"VwStreamRead", 1},
};

std::optional<size_t> arityOf(std::string_view name) {
    for (const Arity& a : kArities) {
        if (a.name == name) return a.args;
    }
    return std::nullopt;
}

bool parseInt(std::string_view s, int64_t& out) {
    // Twelve characters hold any signed 32-bit value (-2147483648 takes 11) and cannot overflow
    // int64_t.
    if (s.empty() || s.size() > 12) return false;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), out);
    // from_chars stops at the first character it cannot use, so the end test is what refuses
    // "12x".
    return error == std::errc() && end == s.data() + s.size();
}

// A line as a routine name and its arguments; nullopt when it is no well-formed call.
std::optional<Call> parseCall(std::string_view line) {
    Call call;
    size_t space = line.find(' ');
    call.name = line.substr(0, space);
    // For "SOCharOut 65" the space is at 9; dropping 10 characters leaves "65", and finding no
    // further space ends the loop. A doubled or trailing space yields an empty argument, which
    // parseInt refuses.
    while (space != std::string_view::npos) {
        line.remove_prefix(space + 1);
        space = line.find(' ');
        int64_t value = 0;
        if (!parseInt(line.substr(0, space), value)) return std::nullopt;
        call.args.push_back(value);
    }
    const std::optional<size_t> arity = arityOf(call.name);
    // Later code indexes args without size checks, relying on this match.
    if (!arity || *arity != call.args.size()) return std::nullopt;
    return call;
}

// Compares just the leading arguments given: {BREAK_DOCUMENT} matches whatever the second argument
// is.
bool is(const Call& c, std::string_view name, std::initializer_list<int64_t> args) {
    if (c.name != name || c.args.size() < args.size()) return false;
    size_t i = 0;
    for (int64_t a : args) {
        if (c.args[i++] != a) return false;
    }
    return true;
}

bool isTabsBegin(const Call& c) {
    return is(c, "SOPropertySet", {PROP_TABS_BEGIN, 0, 0, 0});
}
bool isTabsEnd(const Call& c) {
    return is(c, "SOPropertySet", {PROP_TABS_END, 0, 0, 0});
}

// The fourth argument is left free; the first three are fixed for each kind of stop.
bool validTabStop(const Call& c) {
    return (is(c, "SOTabStopAdd", {STOP_LEFT, 0, 0}) ||
            is(c, "SOTabStopAdd", {STOP_DECIMAL, '.', 0}));
}

// The order counts: announcementLength expects the attributes in exactly this sequence.
constexpr int kAnnouncedAttrs[] = {ATTR_BOLD, ATTR_ITALIC, ATTR_UNDERLINE, ATTR_SUPERSCRIPT,
                                   ATTR_SUBSCRIPT};
constexpr int kMaxAnnouncedStops = 100;

// Lines of the opening announcements starting at lines[at]; 0 when they are not there.
size_t announcementLength(const std::vector<std::optional<Call>>& calls, size_t at) {
    size_t i = at;
    // Gives null at the end of the trace and at a malformed line, without moving i; otherwise it
    // hands out the call and steps past it.
    auto next = [&]() -> const Call* {
        return i < calls.size() && calls[i] ? &*calls[i++] : nullptr;
    };
    for (int attr : kAnnouncedAttrs) {
        const Call* c = next();
        if (c == nullptr || !is(*c, "SOPropertySet", {PROP_CHAR_ATTR, attr}) ||
            (c->args[2] != 0 && c->args[2] != 1) || c->args[3] != 0)
            return 0;
    }
    const Call* c = next();
    if (c == nullptr || !isTabsBegin(*c)) return 0;
    int stops = 0;
    // The call that ends this loop has already been taken, so it is the one that must be the
    // list's end. With two stops, stops is 2 and c is the third call after the begin.
    for (c = next(); c != nullptr && validTabStop(*c); c = next()) ++stops;
    if (c == nullptr || !isTabsEnd(*c) || stops > kMaxAnnouncedStops) return 0;
    c = next();
    if (c == nullptr || !is(*c, "SOPropertySet", {PROP_INDENTS})) return 0;
    c = next();
    if (c == nullptr || !is(*c, "SOPropertySet", {PROP_ALIGN, ALIGN_LEFT, 0, 0})) return 0;
    c = next();
    if (c == nullptr || c->name != "SOLineSpacingSet") return 0;
    c = next();
    if (c == nullptr || c->name != "SOFontSelect") return 0;
    c = next();
    if (c == nullptr || c->name != "SOFontSizeSet") return 0;
    // Twelve lines plus one for each stop: five attributes, the list's begin and end, indents,
    // alignment, spacing, font and size.
    return i - at;
}

// Argument values fixed by the call's kind; "" when they hold.
std::string argumentProblem(const Call& c) {
    // Indexing up to a[3] relies on parseCall having matched the argument count to the name.
    const std::vector<int64_t>& a = c.args;
    if (c.name == "SOCharOut" && (a[0] < 0 || a[0] > 255)) return "character out of range";
    if (c.name == "SOSpecialOut" && a[0] != SPECIAL_TAB && a[0] != SPECIAL_CODE_3 &&
        a[0] != SPECIAL_CODE_4)
        return "unknown special code";
    if (c.name == "SOBreakOut" && ((a[0] != BREAK_PARAGRAPH && a[0] != BREAK_DOCUMENT) || a[1]))
        return "unknown break";
    if (c.name == "SOAbort" && a[0] != ABORT_SEEK) return "unknown abort code";
    if (c.name == "SOLineSpacingSet" &&
        ((a[0] != SPACING_LINES && a[0] != SPACING_TWIPS) || a[2] != 0 || a[3] != 0))
        return "unknown line spacing";
    // The second argument of an embed begin is not fixed, so it is left untested.
    if (c.name == "SOEmbedBegin" && (a[0] != EMBED_TAG || a[2] != 0)) return "embed begin values";
    if (c.name == "SOEmbedEnd" && (a[0] != EMBED_TAG || a[1] != EMBED_END_VALUE))
        return "embed end values";
    if (c.name == "SOSectionKindSet" && (a[0] || a[1] || a[2])) return "section values";
    if (c.name == "SOPropertySet") {
        switch (a[0]) {
            case PROP_CHAR_ATTR:
                if ((a[1] != ATTR_BOLD && a[1] != ATTR_ITALIC && a[1] != ATTR_UNDERLINE &&
                     a[1] != ATTR_SUBSCRIPT && a[1] != ATTR_SUPERSCRIPT) ||
                    (a[2] != 0 && a[2] != 1) || a[3] != 0)
                    return "attribute values";
                break;
            case PROP_ALIGN:
                if ((a[1] != ALIGN_LEFT && a[1] != ALIGN_CENTRE) || a[2] || a[3])
                    return "alignment values";
                break;
            // These selectors pass here with any other arguments; isTabsBegin and isTabsEnd
            // recognise a bracket only when the rest are zero.
            case PROP_INDENTS:
            case PROP_TABS_BEGIN:
            case PROP_TABS_END:
                break;
            default:
                return "unknown property selector";
        }
    }
    if (c.name == "SOTabStopAdd" && !validTabStop(c)) return "tab stop values";
    return "";
}

// unknown is for a trace that may start inside embedded text. Either a begin or an end is then
// accepted, and the first one settles the state.
enum class Embed { closed, open, unknown };

// Walks one trace once. It holds a reference to the rules, which must outlive it, and calls_ has
// one entry for each line, nullopt where the line did not parse, so one index serves both vectors.
class Checker {
  public:
    Checker(std::string_view trace, const CheckRules& rules) : rules_(rules) {
        lines_ = traceLines(trace);
        for (const std::string& l : lines_) calls_.push_back(parseCall(l));
        embed_ = rules.embedMayBeOpen ? Embed::unknown : Embed::closed;
    }

    std::string run() {
        if (lines_.empty()) return "empty trace";
        // The index is a member so that the helpers can look at the neighbouring calls.
        for (i_ = 0; i_ < lines_.size(); ++i_) {
            std::string problem = checkLine();
            if (!problem.empty()) {
                return "line " + std::to_string(i_ + 1) + " (" + lines_[i_] + "): " + problem;
            }
        }
        // inTabs_ is set only when all routines are installed, so a reduced trace cannot fail
        // here.
        if (inTabs_) return "trace ends inside a tab list";
        if (calls_.back() == std::nullopt || calls_.back()->name != "VwStreamRead")
            return "trace does not end with a read's return";
        return "";
    }

  private:
    std::string checkLine() {
        // Tested before the parse result, since such a line would otherwise be reported merely as
        // malformed.
        if (lines_[i_].rfind("BADUSER", 0) == 0) return "foreign user values";
        if (!calls_[i_]) return "not a well-formed call";
        const Call& c = *calls_[i_];
        // Only the presence of the block is tested and i_ is not advanced, so its lines are still
        // checked one by one, and its tab list goes through the same bracket state as later ones.
        if (rules_.allRoutines && readStarts() && announcementLength(calls_, i_) == 0)
            return "read does not open with the formatting announcements";
        if (c.name == "SOSectionKindSet" && i_ != 0) return "section call inside the reads";
        if (rules_.allRoutines && i_ == 0 && c.name != "SOSectionKindSet")
            return "trace does not start with the section call";
        std::string problem = argumentProblem(c);
        if (!problem.empty()) return problem;
        // With routines left out, brackets and return points may have lost their calls.
        if (!rules_.allRoutines) {
            return c.name == "VwStreamRead" && c.args[0] != 0 ? "read returned non-zero" : "";
        }
        // Comes before the other order rules: inside a list even a read's return is an error, and
        // tabListLine reports it.
        if (inTabs_) return tabListLine(c);
        if (c.name == "SOTabStopAdd") return "tab stop outside a tab list";
        if (isTabsEnd(c)) return "tab list end without a begin";
        if (isTabsBegin(c)) {
            inTabs_ = true;
            stops_ = 0;
        }
        if (c.name == "SOEmbedBegin") return embedBegin();
        if (c.name == "SOEmbedEnd") return embedEnd();
        // The call after a document break must be the return; readReturn then checks that nothing
        // follows it.
        if (is(c, "SOBreakOut", {BREAK_DOCUMENT}) && !nextIsReturn())
            return "document break not followed by the read's return";
        if (c.name == "VwStreamRead") return readReturn(c);
        return "";
    }

    // A read starts right after the opening section call or right after another read's return.
    // When a return is the last line there is no next line, so no further announcements are
    // demanded.
    bool readStarts() const {
        if (i_ == 0) return false;
        return (i_ == 1 && calls_[0] && calls_[0]->name == "SOSectionKindSet") ||
               (calls_[i_ - 1] && calls_[i_ - 1]->name == "VwStreamRead");
    }

    std::string tabListLine(const Call& c) {
        if (isTabsEnd(c)) {
            inTabs_ = false;
            return "";
        }
        if (c.name != "SOTabStopAdd") return "a call other than a stop inside a tab list";
        // The counter goes up before the test, so the 100th stop passes and the 101st fails.
        if (++stops_ > kMaxAnnouncedStops) return "more than 100 stops in one list";
        return "";
    }

    std::string embedBegin() {
        if (embed_ == Embed::open) return "embedded text begins inside embedded text";
        embed_ = Embed::open;
        return "";
    }

    std::string embedEnd() {
        if (embed_ == Embed::closed) return "embedded text ends without a begin";
        embed_ = Embed::closed;
        return "";
    }

    bool nextIsReturn() const {
        return i_ + 1 < calls_.size() && calls_[i_ + 1] && calls_[i_ + 1]->name == "VwStreamRead";
    }

    std::string readReturn(const Call& c) {
        if (c.args[0] != 0) return "read returned non-zero";
        // Null on the first line. A malformed predecessor cannot occur here, because run() has
        // already stopped at it.
        const Call* prev = i_ > 0 && calls_[i_ - 1] ? &*calls_[i_ - 1] : nullptr;
        if (prev == nullptr) return "read returned before any call";
        // A paragraph break just before the return means the read was stopped, not finished, so
        // more reads may follow.
        if (is(*prev, "SOBreakOut", {BREAK_PARAGRAPH})) {
            if (!rules_.stopsAllowed) return "read stopped although no stop was asked for";
            if (embed_ == Embed::open) return "read stopped inside embedded text";
            // Stops do not happen inside embedded text, so a stop also settles an unknown state: a
            // later end needs its own begin.
            embed_ = Embed::closed;
            return "";
        }
        // After a document break or an abort nothing may follow, so this return must be the
        // trace's last line.
        const bool last = i_ + 1 == calls_.size();
        if (is(*prev, "SOBreakOut", {BREAK_DOCUMENT}) || is(*prev, "SOAbort", {ABORT_SEEK}))
            return last ? "" : "reading went on after the document ended";
        return "read returned after neither a break nor an abort";
    }

    const CheckRules& rules_;
    std::vector<std::string> lines_;
    std::vector<std::optional<Call>> calls_;
    size_t i_ = 0;
    bool inTabs_ = false;
    int stops_ = 0;
    Embed embed_ = Embed::closed;
};

}  // namespace

// A final newline adds no empty line, but an empty line in the middle is kept: "a\n\nb\n" gives
// "a", "" and "b". The lines are copies and do not depend on trace.
std::vector<std::string> traceLines(std::string_view trace) {
    std::vector<std::string> lines;
    while (!trace.empty()) {
        const size_t end = trace.find('\n');
        lines.emplace_back(trace.substr(0, end));
        if (end == std::string_view::npos) break;
        trace.remove_prefix(end + 1);
    }
    return lines;
}

std::string checkTrace(std::string_view trace, const CheckRules& rules) {
    return Checker(trace, rules).run();
}

// Returns false when a read lacks its full announcements or its return, or when there is no read
// at all; the outputs may then be partly filled. It does not apply the Checker's rules, so a trace
// that splits may still fail checkTrace.
bool splitReads(std::string_view trace, std::vector<std::string>& preamble,
                std::vector<ReadCall>& reads) {
    const std::vector<std::string> lines = traceLines(trace);
    std::vector<std::optional<Call>> calls;
    for (const std::string& l : lines) calls.push_back(parseCall(l));
    preamble.clear();
    reads.clear();
    size_t i = 0;
    // The section call comes before the first read and belongs to none, so it goes to the
    // preamble.
    if (!calls.empty() && calls[0] && calls[0]->name == "SOSectionKindSet")
        preamble.push_back(lines[i++]);
    while (i < lines.size()) {
        const size_t n = announcementLength(calls, i);
        if (n == 0) return false;
        ReadCall read;
        read.announcements.assign(lines.begin() + i, lines.begin() + i + n);
        // Everything up to the return is body. The return line itself is stepped over below and
        // stored nowhere.
        for (i += n; i < lines.size() && !(calls[i] && calls[i]->name == "VwStreamRead"); ++i)
            read.body.push_back(lines[i]);
        // The lines ran out before a return, so this last read is incomplete and is not stored.
        if (i == lines.size()) return false;
        ++i;
        reads.push_back(std::move(read));
    }
    return !reads.empty();
}

}  // namespace wsfuzz
