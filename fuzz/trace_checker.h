// A structural checker over any call trace, and a splitter of a trace into its read calls.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace wsfuzz {

struct CheckRules {
    // The host may have asked to stop after paragraph breaks: a read may return after one.
    bool stopsAllowed = true;
    // A restored state may hold open embedded text, so its end may come without a begin.
    bool embedMayBeOpen = false;
    // Every routine was installed, so each read opens with the full announcements and every
    // bracket and return point is seen; otherwise only the values of the calls are checked.
    bool allRoutines = true;
};

// Checks the shape every trace keeps whatever the document: each read opens with the
// formatting announcements; tab lists are bracketed with only stops inside; embedded text
// begins and ends in pairs, or the document ends inside it; a read returns only after a
// paragraph break, the document break or an abort; arguments hold their fixed values; no
// routine saw foreign user values. Gives "" when the trace holds, else the first problem.
std::string checkTrace(std::string_view trace, const CheckRules& rules = {});

// One VwStreamRead call of a trace: its opening announcements and the lines after them,
// up to and without its "VwStreamRead" line.
struct ReadCall {
    std::vector<std::string> announcements;
    std::vector<std::string> body;
};

// The lines before the first read (the section call), then each read call. Gives false
// when the trace does not split that way.
bool splitReads(std::string_view trace, std::vector<std::string>& preamble,
                std::vector<ReadCall>& reads);

// The lines of a trace, without their line ends.
std::vector<std::string> traceLines(std::string_view trace);

}  // namespace wsfuzz
