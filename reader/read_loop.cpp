// VwStreamRead: the read loop (placeholder until the loop lands: ends the document at once).
#include "interface/so_calls.h"
#include "reader/reader.h"

extern "C" int32_t VwStreamRead(WsStream*, WsProc* proc) {
    ws::soBreakOut(proc, BREAK_DOCUMENT);
    return 0;
}
