// emitTabStops: the stops in force go to the host as one bracketed list.
#include <algorithm>

#include "interface/so_calls.h"
#include "reader/reader.h"

void ws::emitTabStops(const WsProc* proc) {
    const WsSave& s = proc->save;
    soPropertySet(proc, PROP_TABS_BEGIN, 0, 0, 0);
    const int count = std::min<int>(s.tabCount, WS_TAB_SLOTS);
    SoTabStop stop{};
    for (int k = 0; k < count; ++k) {
        const bool decimal = s.tabs[k].kind == '.';
        stop.stopType = decimal ? STOP_DECIMAL : STOP_LEFT;
        stop.alignChar = decimal ? '.' : 0;
        stop.spare = 0;
        // The product is formed unsigned, so a large position wraps instead of overflowing a
        // signed int; it is then read as signed and divided, dropping the fraction. A pos of 1000
        // gives 144000 / 100 = 1440, and 5 gives 7.
        stop.stopPos = static_cast<int32_t>(static_cast<uint32_t>(s.tabs[k].pos) * 144u) / 100;
        soTabStopAdd(proc, &stop);
    }
    soPropertySet(proc, PROP_TABS_END, 0, 0, 0);
}
