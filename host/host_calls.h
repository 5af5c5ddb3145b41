// The receiving end of the module's output calls: one method per host output routine.
#pragma once

#include <cstdint>

#include "wsread/records.h"

namespace wshost {

class HostCalls {
public:
    virtual ~HostCalls() = default;
    virtual void charOut(int32_t code) = 0;
    virtual void specialOut(int32_t code) = 0;
    virtual void fontSizeSet(uint16_t halfPoints) = 0;
    virtual void tabStopAdd(const SoTabStop& stop) = 0;
    virtual void breakOut(int32_t kind, int32_t x) = 0;
    virtual void sectionKindSet(int32_t a, int32_t b, int32_t c) = 0;
    virtual void abort(int32_t code) = 0;
    virtual void fontSelect(uint16_t fontId) = 0;
    virtual void lineSpacingSet(int32_t mode, int32_t value, int32_t c, int32_t d) = 0;
    virtual void embedBegin(int32_t tag, int32_t offset, int32_t c) = 0;
    virtual void embedEnd(int32_t tag, int32_t d) = 0;
    virtual void propertySet(int32_t selector, int32_t a, int32_t b, int32_t c) = 0;
    // VwStreamRead returned.
    virtual void streamReadReturned(int32_t result) = 0;
    // A routine received user values other than those the driver set.
    virtual void badUser(const char* routine) = 0;
};

}  // namespace wshost
