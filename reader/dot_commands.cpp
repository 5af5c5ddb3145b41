// Dot-command lines (placeholder).
#include "reader/reader.h"

void ws::dotBegin(LineState& line) { line.dotLine = true; }
void ws::dotNoteLetter(LineState&, int) {}
void ws::dotCommandStep(WsStream*, WsProc*, LineState&) {}
void ws::dotRestore(WsProc*, LineState&) {}
void ws::captureArgument(WsStream*, WsProc*) {}
bool ws::isRulerText(const WsProc*) { return false; }
