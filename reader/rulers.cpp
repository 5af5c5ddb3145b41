// Rulers and tab-stop commands (placeholder).
#include "reader/reader.h"

void ws::parseRuler(WsProc*) {}
void ws::runRulerCommand(WsProc*) {}
void ws::runTabCommand(WsProc*) {}
