// A host whose output routines only count their calls, so that a benchmark measures the
// module; it drives documents through the module's entry table as any host does.
#pragma once

#include <cstdint>
#include <string>

#include "doc_generator.h"
#include "module.h"

namespace wsbench {

struct CallCounts {
    uint64_t chars = 0;
    uint64_t tabs = 0;           // SOSpecialOut code 1
    uint64_t otherSpecials = 0;  // SOSpecialOut codes 3 and 4
    uint64_t paragraphs = 0;     // SOBreakOut kind 1
    uint64_t documentEnds = 0;   // SOBreakOut kind 2
    uint64_t attrs = 0;          // SOPropertySet PROP_CHAR_ATTR
    uint64_t indents = 0;        // SOPropertySet PROP_INDENTS
    uint64_t aligns = 0;         // SOPropertySet PROP_ALIGN
    uint64_t tabLists = 0;       // SOPropertySet PROP_TABS_BEGIN
    uint64_t otherProps = 0;     // other SOPropertySet selectors
    uint64_t tabStops = 0;
    uint64_t fonts = 0;
    uint64_t fontSizes = 0;
    uint64_t spacings = 0;
    uint64_t embeds = 0;  // SOEmbedBegin and SOEmbedEnd
    uint64_t aborts = 0;
    uint64_t sections = 0;
    uint64_t reads = 0;  // VwStreamRead calls
};

// The character routine the counting host installs; the floor calls it too.
SOCharOutFn countingCharOut();

class CountingHost {
  public:
    explicit CountingHost(const wshost::Module& module);
    // Reads the whole document of file (from offset 0) in a new block and stream, as type
    // fileType; the calls of this document.
    CallCounts read(HostFile* file, uint32_t fileType = FT_WS7) const;

  private:
    VwRtns rtns_{};
};

// Empty when the calls are exactly what the document's content gives (its own calls plus the
// opening announcements of every read call); otherwise what differs.
std::string contentMismatch(const CallCounts& calls, const DocContent& content);

}  // namespace wsbench
