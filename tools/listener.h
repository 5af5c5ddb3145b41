// Turns the module's host calls into paragraph events for a renderer.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "document_events.h"
#include "host_calls.h"

namespace wsread {

// A paragraph's indents arrive just before its break, so the listener holds the paragraph's
// content until then. A paragraph larger than chunkLimit bytes of text is passed on early,
// with the layout known at that point, so that memory stays bounded.
class Listener : public wshost::HostCalls {
  public:
    explicit Listener(DocumentSink& sink, size_t chunkLimit = 64 * 1024);

    void charOut(int32_t code) override;
    void specialOut(int32_t code) override;
    void fontSizeSet(uint16_t halfPoints) override;
    void tabStopAdd(const SoTabStop& stop) override;
    void breakOut(int32_t kind, int32_t x) override;
    void sectionKindSet(int32_t, int32_t, int32_t) override {}
    void abort(int32_t) override {}
    void fontSelect(uint16_t fontId) override;
    void lineSpacingSet(int32_t mode, int32_t value, int32_t c, int32_t d) override;
    void embedBegin(int32_t tag, int32_t offset, int32_t c) override;
    void embedEnd(int32_t tag, int32_t d) override;
    void propertySet(int32_t selector, int32_t a, int32_t b, int32_t c) override;
    void streamReadReturned(int32_t) override {}
    void badUser(const char*) override {}

    // Passes on what is still held and ends the document; later calls do nothing.
    void finish();

  private:
    enum class ItemKind { text, tab, lineBreak, softHyphen };
    struct Item {
        ItemKind kind;
        RunStyle style;
        size_t begin, end;  // text: its bytes in text_
    };

    void add(ItemKind kind);
    void setAttribute(int32_t attr, bool on);
    void paragraphBreak();
    void flushChunk();
    void replay(size_t count);
    void startDocument();
    void closeOpeningEmbed();

    DocumentSink& sink_;
    size_t chunkLimit_;
    RunStyle style_;
    RunStyle baseStyle_;
    bool baseKnown_ = false;
    ParagraphLayout layout_;
    std::vector<TabStop> pendingTabs_;
    bool inTabList_ = false;

    std::vector<Item> items_;
    std::string text_;
    bool paragraphOpen_ = false;  // paragraphBegin already sent for the held paragraph

    bool embedOpening_ = false;  // embedded text begun, its opening break not yet seen
    bool inEmbed_ = false;
    RunStyle savedStyle_;
    bool savedCentred_ = false;

    bool documentStarted_ = false;
    bool finished_ = false;
};

}  // namespace wsread
