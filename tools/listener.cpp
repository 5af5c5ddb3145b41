// The listener: attributes, layout, tab lists and embedded text tracked from the host calls.
#include "listener.h"

#include <algorithm>

#include "wsread/ids.h"

namespace wsread {

TabStop nextTabStop(const std::vector<TabStop>& tabs, int32_t x) {
    for (const TabStop& stop : tabs)
        if (stop.pos > x) return stop;
    const int32_t from = std::max<int32_t>(x, 0);
    return TabStop{(from / UNIT_DEFAULT_TAB + 1) * UNIT_DEFAULT_TAB, false};
}

Listener::Listener(DocumentSink& sink, size_t chunkLimit)
    : sink_(sink),
      chunkLimit_(chunkLimit),
      table_(cp437Table()),
      text_(chunkLimit + sizeof(Utf8Code::bytes), '\0') {}

// A character continues the last text item when its style is still in force.
void Listener::openRun() {
    if (items_.empty() || items_.back().kind != ItemKind::text || !(items_.back().style == style_))
        items_.push_back(Item{ItemKind::text, style_, textLen_, textLen_});
    runOpen_ = true;
}

void Listener::sealRun() {
    if (!runOpen_) return;
    items_.back().end = textLen_;
    runOpen_ = false;
}

void Listener::add(ItemKind kind) {
    if (finished_) return;
    items_.push_back(Item{kind, style_, 0, 0});
}

void Listener::specialOut(int32_t code) {
    sealRun();
    switch (code) {
        case SPECIAL_TAB:
            add(ItemKind::tab);
            break;
        case SPECIAL_CODE_3:
            add(ItemKind::softHyphen);
            break;
        case SPECIAL_CODE_4:
            add(ItemKind::lineBreak);
            break;
        default:
            break;
    }
}

void Listener::fontSizeSet(uint16_t halfPoints) {
    sealRun();
    style_.fontSize = halfPoints;
    // The opening announcements end with the size: what is in force now is the base.
    if (!baseKnown_) {
        baseStyle_ = style_;
        baseKnown_ = true;
    }
}

void Listener::fontSelect(uint16_t fontId) {
    sealRun();
    style_.fontId = fontId;
}

void Listener::tabStopAdd(const SoTabStop& stop) {
    sealRun();
    if (!inTabList_ || stop.stopPos < 0) return;
    pendingTabs_.push_back(TabStop{stop.stopPos, stop.stopType == STOP_DECIMAL});
}

void Listener::lineSpacingSet(int32_t mode, int32_t value, int32_t, int32_t) {
    sealRun();
    if (value <= 0) return;  // no spacing at all cannot be shown; keep the last one
    if (mode == SPACING_LINES) {
        layout_.spacing = Spacing::lines;
        layout_.spacingValue = value;
    } else if (mode == SPACING_TWIPS) {
        layout_.spacing = Spacing::exact;
        layout_.spacingValue = value;
    }
}

void Listener::setAttribute(int32_t attr, bool on) {
    switch (attr) {
        case ATTR_BOLD:
            style_.bold = on;
            break;
        case ATTR_ITALIC:
            style_.italic = on;
            break;
        case ATTR_UNDERLINE:
            style_.underline = on;
            break;
        case ATTR_SUPERSCRIPT:
            style_.superscript = on;
            break;
        case ATTR_SUBSCRIPT:
            style_.subscript = on;
            break;
        default:
            break;
    }
}

void Listener::propertySet(int32_t selector, int32_t a, int32_t b, int32_t c) {
    sealRun();
    switch (selector) {
        case PROP_CHAR_ATTR:
            setAttribute(a, b != 0);
            break;
        case PROP_ALIGN:
            layout_.centred = (a == ALIGN_CENTRE);
            break;
        case PROP_INDENTS:
            layout_.leftIndent = a;
            layout_.rightIndent = b;
            layout_.firstIndent = c;
            break;
        case PROP_TABS_BEGIN:
            pendingTabs_.clear();
            inTabList_ = true;
            break;
        case PROP_TABS_END:
            if (!inTabList_) break;
            std::stable_sort(pendingTabs_.begin(), pendingTabs_.end(),
                             [](const TabStop& l, const TabStop& r) { return l.pos < r.pos; });
            layout_.tabs = pendingTabs_;
            inTabList_ = false;
            break;
        default:
            break;
    }
}

void Listener::startDocument() {
    if (documentStarted_) return;
    documentStarted_ = true;
    sink_.documentBegin(baseKnown_ ? baseStyle_ : style_);
}

void Listener::replay(size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const Item& item = items_[i];
        switch (item.kind) {
            case ItemKind::text:
                sink_.text(std::string_view(text_.data() + item.begin, item.end - item.begin),
                           item.style);
                break;
            case ItemKind::tab:
                sink_.tab(item.style);
                break;
            case ItemKind::lineBreak:
                sink_.lineBreak();
                break;
            case ItemKind::softHyphen:
                sink_.softHyphen();
                break;
        }
    }
}

// Passes on the held part of an oversized paragraph; trailing line breaks stay held, since a
// line break directly before the paragraph's end shows nothing.
void Listener::flushChunk() {
    sealRun();
    startDocument();
    if (!paragraphOpen_) {
        layout_.embedded = inEmbed_;
        sink_.paragraphBegin(layout_);
        paragraphOpen_ = true;
    }
    size_t count = items_.size();
    while (count > 0 && items_[count - 1].kind == ItemKind::lineBreak) --count;
    replay(count);
    items_.erase(items_.begin(), items_.begin() + static_cast<std::ptrdiff_t>(count));
    textLen_ = 0;
    for (Item& item : items_) item.begin = item.end = 0;
}

void Listener::paragraphBreak() {
    size_t count = items_.size();
    while (count > 0 && items_[count - 1].kind == ItemKind::lineBreak) --count;
    startDocument();
    if (!paragraphOpen_) {
        layout_.embedded = inEmbed_;
        sink_.paragraphBegin(layout_);
    }
    replay(count);
    sink_.paragraphEnd();
    items_.clear();
    textLen_ = 0;
    paragraphOpen_ = false;
}

// The break that follows the opening of embedded text ends the line that held the opening:
// a paragraph of the surrounding text when that line had any.
void Listener::closeOpeningEmbed() {
    if (!items_.empty() || paragraphOpen_) paragraphBreak();
    startDocument();
    sink_.embedBegin();
    embedOpening_ = false;
    inEmbed_ = true;
}

void Listener::breakOut(int32_t kind, int32_t) {
    sealRun();
    if (finished_) return;
    if (kind == BREAK_DOCUMENT) {
        finish();
    } else if (kind == BREAK_PARAGRAPH) {
        if (embedOpening_)
            closeOpeningEmbed();
        else
            paragraphBreak();
    }
}

void Listener::embedBegin(int32_t, int32_t, int32_t) {
    sealRun();
    if (finished_ || inEmbed_ || embedOpening_) return;
    embedOpening_ = true;
    // The reader reads embedded text with no attributes and left aligned, and restores both
    // afterwards without announcing either.
    savedStyle_ = style_;
    savedCentred_ = layout_.centred;
    style_.bold = style_.italic = style_.underline = style_.superscript = style_.subscript = false;
    layout_.centred = false;
}

void Listener::embedEnd(int32_t, int32_t) {
    sealRun();
    if (finished_) return;
    if (embedOpening_) closeOpeningEmbed();
    if (!inEmbed_) return;
    if (!items_.empty() || paragraphOpen_) paragraphBreak();
    sink_.embedEnd();
    inEmbed_ = false;
    style_.bold = savedStyle_.bold;
    style_.italic = savedStyle_.italic;
    style_.underline = savedStyle_.underline;
    style_.superscript = savedStyle_.superscript;
    style_.subscript = savedStyle_.subscript;
    layout_.centred = savedCentred_;
}

void Listener::finish() {
    sealRun();
    if (finished_) return;
    if (embedOpening_) closeOpeningEmbed();
    bool hasContent = paragraphOpen_;
    for (const Item& item : items_) hasContent = hasContent || item.kind != ItemKind::lineBreak;
    if (hasContent) paragraphBreak();
    startDocument();
    if (inEmbed_) sink_.embedEnd();
    inEmbed_ = false;
    sink_.documentEnd();
    finished_ = true;
}

}  // namespace wsread
