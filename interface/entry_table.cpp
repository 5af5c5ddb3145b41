// VwGetRtns: hands the host the entry points, in a table laid out by its table version.
#include "wsread/wsread.h"

namespace {

void nullSlots(void** slots, int count) {
    for (int i = 0; i < count; ++i) slots[i] = nullptr;
}

}  // namespace

extern "C" void VwGetRtns(VwRtns* rtns, uint32_t tableVersion) {
    // Only the low 16 bits count: 0x10000 is version 0 and gets nothing but the two nulls of slots
    // 34 and 35.
    const uint16_t v = static_cast<uint16_t>(tableVersion);
    nullSlots(rtns->null34, 2);
    if (v == 0) return;
    nullSlots(rtns->null15, 2);
    rtns->streamOpen = VwStreamOpen;
    rtns->streamSection = VwStreamSection;
    rtns->streamRead = VwStreamRead;
    rtns->streamTell = VwStreamTell;
    rtns->streamSeek = VwStreamSeek;
    rtns->getInfo = VwGetInfo;
    rtns->getData = VwGetData;
    rtns->setData = VwSetData;
    rtns->localUp = VwLocalUp;
    rtns->localDown = VwLocalDown;
    rtns->allocProc = VwAllocProc;
    rtns->freeProc = VwFreeProc;
    rtns->setUser = VwSetUser;
    rtns->setSoRtn = VwSetSoRtn;
    rtns->streamClose = VwStreamClose;
    rtns->streamReadRecord = VwStreamReadRecord;
    // Each threshold adds to the slots already written. Version 25 passes this test and the next,
    // then stops at 29: slots 18 to 22 are written, while 23 to 33 keep what the host had there.
    if (v <= 18) return;
    rtns->doSpecial = VwDoSpecial;
    if (v <= 22) return;
    nullSlots(rtns->null19, 4);
    if (v <= 29) return;
    nullSlots(rtns->null23, 11);
}
