// WsParseMeasure (placeholder).
#include "reader/reader.h"

int32_t ws::WsParseMeasure(const uint16_t*, int16_t, int16_t, int16_t, const WsProc*) { return 0; }
