// The exact call trace: one line per host output call and per VwStreamRead return.
#pragma once

#include <ostream>

#include "host_calls.h"

namespace wshost {

class TraceWriter : public HostCalls {
public:
    explicit TraceWriter(std::ostream& out) : out_(out) {}
    void charOut(int32_t code) override;
    void specialOut(int32_t code) override;
    void fontSizeSet(uint16_t halfPoints) override;
    void tabStopAdd(const SoTabStop& stop) override;
    void breakOut(int32_t kind, int32_t x) override;
    void sectionKindSet(int32_t a, int32_t b, int32_t c) override;
    void abort(int32_t code) override;
    void fontSelect(uint16_t fontId) override;
    void lineSpacingSet(int32_t mode, int32_t value, int32_t c, int32_t d) override;
    void embedBegin(int32_t tag, int32_t offset, int32_t c) override;
    void embedEnd(int32_t tag, int32_t d) override;
    void propertySet(int32_t selector, int32_t a, int32_t b, int32_t c) override;
    void streamReadReturned(int32_t result) override;
    void badUser(const char* routine) override;

private:
    std::ostream& out_;
};

}  // namespace wshost
