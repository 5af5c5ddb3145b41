// Document open, the reader state's save and restore, and the section call.
#include <cstring>

#include "interface/so_calls.h"
#include "reader/reader.h"

namespace {

const VwOverlayEntry& overlayFor(uint16_t fileTypeId) {
    switch (fileTypeId) {
        case FT_WS4: return VwWsOverlayId[0];
        case FT_WS5: return VwWsOverlayId[1];
        case FT_WS6: return VwWsOverlayId[2];
        default: return VwWsOverlayId[3];
    }
}

void fillFileInfo(VwFileInfo* info, uint16_t fileTypeId) {
    const VwOverlayEntry& entry = overlayFor(fileTypeId);
    info->kind = 120;
    info->kindVersion = 0x10100;
    // The extra byte copies the terminating zero, so typeName needs room for the longest overlay
    // name plus one.
    std::memcpy(info->typeName, entry.name, std::strlen(entry.name) + 1);
}

constexpr int kDefaultTabs = 99;
constexpr int kDefaultTabsInForce = 12;
constexpr int kDefaultTabStep = 500;

void setDefaults(WsSave& s) {
    s.reserved0 = 0;
    s.lineHeight = 240;
    s.lineSpacing = 1;
    s.attrs = 0;
    s.savedAttrs = 0;
    s.inEmbed = 0;
    s.reserved13 = 0;
    s.docLevel = 0;
    s.lineSoft = 0;
    s.embedTailHi = 0;
    s.embedTailLo = 0;
    s.align = ALIGN_LEFT;
    s.savedAlign = ALIGN_LEFT;
    // Sends the first measured line through the opening branch of measureRightEdge, which clears
    // the flag.
    s.firstLine = 1;
    s.embedLeft = 0;
    s.leftMargin = 0;
    s.rightMargin = 65;
    // Equal to rightMargin, so updateLayout sees no change until a line moves the edge or its
    // indents.
    s.textRight = 65;
    s.firstIndent = 0;
    s.tabCount = kDefaultTabsInForce;
    s.fontId = 5;
    s.fontSize = 24;
    for (int k = 0; k < kDefaultTabs; ++k) {
        // Positions are hundredths of a column, five columns apart: 500, 1000 and so on to 49500
        // in the last slot. Only the first twelve, up to 6000, are in force.
        s.tabs[k].pos = kDefaultTabStep * (k + 1);
        s.tabs[k].kind = 1;
    }
}

}  // namespace

extern "C" {

int32_t VwStreamOpen(void*, uint32_t fileTypeId, void*, VwFileInfo* info, WsProc* proc) {
    if (info != nullptr) fillFileInfo(info, static_cast<uint16_t>(fileTypeId));
    setDefaults(proc->save);
    return 0;
}

int32_t VwStreamSection(void*, WsProc* proc) {
    ws::soSectionKindSet(proc);
    return 0;
}

// A plain copy of WS_SAVE_SIZE bytes, which saveOut must have room for. The LineState of a running
// VwStreamRead is not part of it.
void VwGetData(void* saveOut, WsProc* proc) { std::memcpy(saveOut, &proc->save, WS_SAVE_SIZE); }

void VwSetData(const void* saveIn, WsProc* proc) {
    std::memcpy(&proc->save, saveIn, WS_SAVE_SIZE);
}
}
