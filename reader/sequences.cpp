// Extended sequences, character escapes and embedded text (placeholder).
#include "reader/reader.h"

ws::Flow ws::readExtendedSequence(WsStream*, WsProc*, LineState&) { return Flow::goOn; }
void ws::readCharEscape(WsStream*, WsProc*, LineState&) {}
int ws::checkEmbedTail(WsStream*, WsProc*, LineState&, int b) { return b; }
