// Turns the module's host calls into paragraph events for a renderer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "cp437.h"
#include "document_events.h"
#include "host_calls.h"

namespace wsread {

struct ListenerOptions {
    EmbeddedMode embedded = EmbeddedMode::notes;
    // Font names by font number: text in a symbol font is mapped to the characters it draws.
    std::vector<std::string> fontNames;
};

// A paragraph's indents arrive just before its break, so the listener holds the paragraph's
// content until then. A paragraph larger than chunkLimit bytes of text is passed on early,
// with the layout known at that point, so that memory stays bounded. Embedded text is held
// whole until the paragraph it stands in ends.
class Listener : public wshost::HostCalls {
  public:
    explicit Listener(DocumentSink& sink, ListenerOptions options = {},
                      size_t chunkLimit = 64 * 1024);

    void charOut(int32_t code) override { appendCode(code); }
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

    // A character from the module: its UTF-8 bytes join the current run. The run stays open
    // until any other call, which is where the style can change.
    void appendCode(int32_t code) {
        if (static_cast<uint32_t>(code) >= table_->size()) return;
        const Utf8Code& utf8 = (*table_)[static_cast<size_t>(code)];
        if (utf8.length == 0 || finished_) return;
        if (!runOpen_) openRun();
        std::memcpy(&text_[textLen_], utf8.bytes, sizeof utf8.bytes);
        textLen_ += utf8.length;
        if (textLen_ >= flushAt_) flushChunk();
    }
    // Codes 0 to 255, as appendCode takes them one by one, with the checks made once a stretch.
    void appendCodes(const uint8_t* codes, size_t count) {
        if (finished_) return;
        size_t i = 0;
        while (i < count) {
            if ((*table_)[codes[i]].length == 0) {
                ++i;
                continue;
            }
            if (!runOpen_) openRun();
            char* out = text_.data() + textLen_;
            const char* const stop = text_.data() + flushAt_;
            const Cp437Table& table = *table_;
            const bool asciiAsIs = asciiAsIs_;
            do {
                // Printable ASCII, which the code page keeps as it is, eight codes at a time.
                uint64_t eight;
                while (asciiAsIs && count - i >= sizeof eight && stop - out >= 8) {
                    std::memcpy(&eight, codes + i, sizeof eight);
                    if (!isPrintableAscii(eight)) break;
                    std::memcpy(out, &eight, sizeof eight);
                    out += sizeof eight;
                    i += sizeof eight;
                }
                if (i == count || out >= stop) break;
                const Utf8Code& utf8 = table[codes[i++]];
                std::memcpy(out, utf8.bytes, sizeof utf8.bytes);
                out += utf8.length;
            } while (i < count && out < stop);
            textLen_ = static_cast<size_t>(out - text_.data());
            if (textLen_ >= flushAt_) flushChunk();
        }
    }

  private:
    // Each of the eight bytes is 0x20 to 0x7E.
    static bool isPrintableAscii(uint64_t eight) {
        constexpr uint64_t kOnes = 0x0101010101010101ULL;
        constexpr uint64_t kHighBits = 0x8080808080808080ULL;
        // Bit 7 of a byte set by itself, by adding one (0x7F) or, only for a byte below
        // 0x20, by subtracting 0x20.
        return (((eight + kOnes) | eight | ((eight - 0x20 * kOnes) & ~eight)) & kHighBits) == 0;
    }
    void selectTable(const Cp437Table* table);

    enum class ItemKind { text, tab, lineBreak, softHyphen, note };
    struct Item {
        ItemKind kind;
        RunStyle style;
        size_t begin, end;  // text: its bytes in the held text; note: its index in notes_
    };
    // A paragraph's content held elsewhere: the paragraph embedded text stands in, or one of
    // a note's paragraphs.
    struct Held {
        ParagraphLayout layout;
        std::vector<Item> items;
        std::string text;
        bool open = false;  // paragraphBegin already sent
    };
    using Note = std::vector<Held>;

    void openRun();
    void sealRun();
    void add(ItemKind kind);
    void setAttribute(int32_t attr, bool on);
    void paragraphBreak();
    void flushChunk();
    void replay(const std::vector<Item>& items, const char* text, size_t count);
    void replayNote(size_t index);
    void startDocument();
    void closeOpeningEmbed();
    void closeNote();
    void inlineNote(const Note& note);
    void addText(std::string_view utf8, const RunStyle& style);
    Held takeHeld();
    void restoreHeld(Held held);
    ParagraphLayout measured() const;
    bool endsInAnEmptyLine(const ParagraphLayout& layout) const;
    ParagraphLayout continuingRows(ParagraphLayout layout);

    DocumentSink& sink_;
    ListenerOptions options_;
    size_t chunkLimit_;
    size_t flushAt_;           // held text that long is passed on; embedded text grows it instead
    const Cp437Table* table_;  // the characters of the font in force
    bool asciiAsIs_ = false;   // it passes printable ASCII on as it is
    RunStyle style_;
    RunStyle baseStyle_;
    bool baseKnown_ = false;
    ParagraphLayout layout_;
    std::vector<TabStop> pendingTabs_;
    bool inTabList_ = false;

    std::vector<Item> items_;
    // The held text: textLen_ bytes, in a buffer with room for a whole code past chunkLimit_.
    std::string text_;
    size_t textLen_ = 0;
    bool runOpen_ = false;        // the last item is text that the next character extends
    bool paragraphOpen_ = false;  // paragraphBegin already sent for the held paragraph

    bool embedOpening_ = false;  // embedded text begun, its opening break not yet seen
    bool inEmbed_ = false;
    RunStyle savedStyle_;
    bool savedCentred_ = false;
    // While embedded text is read: the paragraph it stands in, and the note so far.
    Held outer_;
    Note note_;
    std::vector<Note> notes_;  // notes referred to by the held paragraph
    int notesNumbered_ = 0;
    int32_t rowAbove_ = 0;  // the width of the paragraph before, a wide row kept on its line

    bool documentStarted_ = false;
    bool finished_ = false;
};

}  // namespace wsread
