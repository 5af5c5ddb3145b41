// Plain UTF-8 text: paragraphs wrapped at their right edge (or the column width asked for),
// indents and tabs as spaces (a decimal stop lines up the '.' of what follows it), centred
// lines centred between the indent and the wrap width, notes as [n] and a list at the end.
#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>

#include "render_escape.h"
#include "renderer.h"

namespace wsread {

namespace {

// A line held longer than this with wrapping off is written out as it grows, so a document
// of one endless line needs no more memory than this.
constexpr size_t kUnwrappedChunkBytes = 64 * 1024;
// Finished lines are written to the stream once this much of them is held: more than the
// stream's own buffer, so that most of it goes out without being copied there.
constexpr size_t kOutputBytes = 256 * 1024;

int columnsOf(int32_t twips) {
    return std::max<int32_t>(0, (twips + UNIT_COLUMN / 2) / UNIT_COLUMN);
}

// The bytes of the first `width` characters of utf8 (all of it when it has fewer).
size_t prefixOfWidth(std::string_view utf8, size_t width) {
    size_t i = 0;
    for (size_t chars = 0; i < utf8.size(); ++i) {
        if ((static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80) continue;
        if (chars++ == width) break;
    }
    return i;
}

// None of the first n bytes of utf8 (n at most its size) has bit 7 set; eight at a time.
bool isAscii(const char* utf8, size_t n) {
    constexpr uint64_t kHighBits = 0x8080808080808080ULL;
    uint64_t seen = 0;
    size_t i = 0;
    uint64_t word;
    for (; i + sizeof word <= n; i += sizeof word) {
        std::memcpy(&word, utf8 + i, sizeof word);
        seen |= word;
    }
    if (i < n && n >= sizeof word) {
        // The last eight bytes, some seen already.
        std::memcpy(&word, utf8 + n - sizeof word, sizeof word);
        seen |= word;
    } else {
        for (; i < n; ++i) seen |= static_cast<unsigned char>(utf8[i]);
    }
    return (seen & kHighBits) == 0;
}

// The end of the character that holds byte `at` of utf8.
size_t charEnd(std::string_view utf8, size_t at) {
    size_t i = at + 1;
    while (i < utf8.size() && (static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80) ++i;
    return std::min(i, utf8.size());
}

class TextRenderer : public DocumentSink {
  public:
    TextRenderer(std::ostream& out, const RenderOptions& options)
        : out_(out), options_(options), wrap_(options.wrap) {
        output_.resize(kOutputBytes);
    }
    // A conversion that fails before the document's end still shows its finished lines.
    ~TextRenderer() override;
    TextRenderer(const TextRenderer&) = delete;
    TextRenderer& operator=(const TextRenderer&) = delete;

    void documentBegin(const RunStyle&) override {}
    void paragraphBegin(const ParagraphLayout& layout) override;
    void text(std::string_view utf8, const RunStyle&) override;
    void tab(const RunStyle&) override;
    void lineBreak() override;
    // The reflowed text breaks its lines elsewhere: a soft hyphen shows nothing.
    void softHyphen() override {}
    void paragraphEnd() override;
    void noteBegin(int number) override;
    void noteEnd() override { inNote_ = false; }
    void documentEnd() override;

  private:
    bool wrapping() const { return wrap_ == Wrap::automatic && !keepLines_; }
    size_t column() const { return indent_ + lineWidth_ + spaces_; }
    size_t lineBytes() const { return outputLength_ - textBegin_; }
    // The next `bytes` bytes of output, to be written.
    char* extendOutput(size_t bytes) {
        if (output_.size() - outputLength_ < bytes) growOutput(bytes);
        char* const at = output_.data() + outputLength_;
        outputLength_ += bytes;
        return at;
    }
    void growOutput(size_t bytes);
    void appendSpaces(char* to, size_t count);
    size_t placeWords(std::string_view rest);
    size_t wordsThatFit(std::string_view rest, bool& ascii) const;
    void placeText(std::string_view words, size_t width);
    void openLine();
    void centreLine();
    void writeOutput();
    void addWord(std::string_view part, size_t chars, bool endsHere);
    void addLongWord(std::string_view part);
    void placeDecimal();
    void placeWord();
    void placeWord(std::string_view word, size_t width);
    void breakLongWord();
    void endLine();
    void newLine(size_t indent);
    void writeHeldPart();

    std::ostream& out_;
    const RenderOptions options_;
    const Wrap wrap_;
    size_t width_ = 1;        // the paragraph's wrap width
    bool keepLines_ = false;  // the paragraph keeps its own lines
    bool started_ = false;    // a line with text has been written: blank lines may follow

    // Notes: their paragraphs go to a second renderer, written after the document.
    std::ostringstream notesOut_;
    std::unique_ptr<TextRenderer> notes_;
    bool inNote_ = false;
    int noteNumber_ = 0;
    bool noteOpening_ = false;  // the note's number goes before its first paragraph's text

    ParagraphLayout layout_;
    size_t leftCol_ = 0;
    size_t limit_ = 0;  // the column the text of a line must not pass

    // Output not yet written to the stream: finished lines, then the current line from
    // lineBegin_ (its indent) and textBegin_ (its text) on, once its first word is placed.
    std::string output_;  // its first outputLength_ bytes
    size_t outputLength_ = 0;
    size_t lineBegin_ = 0;
    size_t textBegin_ = 0;

    size_t indent_ = 0;         // where the current line starts
    bool lineOpen_ = false;     // its indent and a word are in output_
    size_t lineWidth_ = 0;      // in characters
    bool lineWritten_ = false;  // part of the line has been written out already (no centring)
    size_t spaces_ = 0;         // spaces after the line's text, before the next word
    std::string word_;
    size_t wordWidth_ = 0;

    // Text after a tab to a decimal stop, held until its end shows where its '.' falls.
    bool inDecimal_ = false;
    size_t decimalCol_ = 0;
    std::string decimal_;
    size_t decimalWidth_ = 0;
};

void TextRenderer::paragraphBegin(const ParagraphLayout& layout) {
    if (inNote_) {
        notes_->paragraphBegin(layout);
        if (noteOpening_) notes_->text("[" + std::to_string(noteNumber_) + "] ", RunStyle{});
        noteOpening_ = false;
        return;
    }
    layout_ = layout;
    width_ = options_.columns > 0 ? static_cast<size_t>(options_.columns)
                                  : static_cast<size_t>(std::max(1, columnsOf(rightEdge(layout))));
    keepLines_ = options_.columns == 0 && keepsItsLines(layout);
    // The right indent counts from the edge: with a width of its own it is the edge.
    if (options_.columns == 0) layout_.rightIndent = 0;
    leftCol_ = static_cast<size_t>(columnsOf(layout.leftIndent));
    size_t firstCol = static_cast<size_t>(columnsOf(layout.firstIndent));
    const size_t right = static_cast<size_t>(columnsOf(layout_.rightIndent));
    const size_t start = std::max(leftCol_, firstCol);
    // An indent that leaves no room keeps the full width rather than one character a line,
    // and is capped at half of it: every line then holds at least as much text as indent.
    limit_ = width_ > right && width_ - right > start ? width_ - right : width_;
    if (limit_ <= start) {
        leftCol_ = std::min(leftCol_, width_ / 2);
        firstCol = std::min(firstCol, width_ / 2);
    }
    newLine(firstCol);
}

void TextRenderer::newLine(size_t indent) {
    indent_ = indent;
    lineOpen_ = false;
    lineWidth_ = 0;
    lineWritten_ = false;
    spaces_ = 0;
}

void TextRenderer::noteBegin(int number) {
    text("[" + std::to_string(number) + "]", RunStyle{});
    if (!notes_) notes_ = std::make_unique<TextRenderer>(notesOut_, options_);
    inNote_ = true;
    noteOpening_ = true;
    noteNumber_ = number;
}

void TextRenderer::documentEnd() {
    writeOutput();
    if (notes_) {
        notes_->writeOutput();
        out_ << '\n' << notesOut_.str();
    }
    out_.flush();
}

TextRenderer::~TextRenderer() {
    if (lineOpen_) outputLength_ = lineWritten_ ? textBegin_ : lineBegin_;
    writeOutput();
}

void TextRenderer::writeOutput() {
    out_.write(output_.data(), static_cast<std::streamsize>(outputLength_));
    outputLength_ = 0;
    lineBegin_ = textBegin_ = 0;
}

void TextRenderer::text(std::string_view utf8, const RunStyle& style) {
    if (inNote_) return notes_->text(utf8, style);
    if (inDecimal_) {
        decimal_.append(utf8);
        decimalWidth_ += codePointCount(utf8);
        // Text that long is no number to line up.
        if (decimalWidth_ >= width_) placeDecimal();
        return;
    }
    // Whole stretches at a time: a run of spaces ends the word before it, and the characters
    // of a word are counted as it is scanned (the text is valid UTF-8).
    const char* p = utf8.data();
    const char* const end = p + utf8.size();
    while (p != end) {
        if (word_.empty()) {
            const size_t placed = placeWords(std::string_view(p, static_cast<size_t>(end - p)));
            p += placed;
            if (placed != 0) continue;
        }
        const char* q = p;
        if (*p == ' ') {
            while (q != end && *q == ' ') ++q;
            placeWord();
            spaces_ += static_cast<size_t>(q - p);
        } else {
            size_t chars = 0;
            for (; q != end && *q != ' '; ++q) chars += (static_cast<uint8_t>(*q) & 0xC0) != 0x80;
            addWord(std::string_view(p, static_cast<size_t>(q - p)), chars, q != end);
        }
        p = q;
    }
}

// Whole words from the start of rest (which no held word precedes) that go on the current
// line without a wrap or a cut, placed at once with the spaces between them; returns the bytes
// taken. Takes none where a word needs to be looked at on its own: the first word of a
// wrapped line, a word that wraps or is cut, the last word of rest, which may go on in the
// next text.
size_t TextRenderer::placeWords(std::string_view rest) {
    bool ascii = false;
    const size_t words = wordsThatFit(rest, ascii);
    if (words == 0) return 0;
    const std::string_view taken = rest.substr(0, words);
    placeText(taken, ascii ? taken.size() : codePointCount(taken));
    return words;
}

// The bytes of rest up to the end of its last word that is followed by a space and fits;
// ascii tells when all of them are known to be ASCII.
size_t TextRenderer::wordsThatFit(std::string_view rest, bool& ascii) const {
    size_t window = rest.size();
    if (wrapping()) {
        // A word fits when it ends by the limit, so the character after the limit, if rest
        // reaches it, must be a space or in a later word.
        if (lineWidth_ == 0 || column() >= limit_) return 0;
        const size_t room = limit_ - column();
        if (rest.size() > room) {
            ascii = isAscii(rest.data(), room + 1);
            window = ascii ? room : prefixOfWidth(rest, room);
        }
        if (window < rest.size()) ++window;  // the character at the limit may be a space
    } else {
        // No word or line may reach the length at which an unwrapped line is written out.
        const size_t before = (lineOpen_ ? lineBytes() : 0) + spaces_;
        if (before + 1 >= kUnwrappedChunkBytes) return 0;
        window = std::min(window, kUnwrappedChunkBytes - 1 - before);
    }
    const void* space = memrchr(rest.data(), ' ', window);
    if (space == nullptr) return 0;
    size_t end = static_cast<size_t>(static_cast<const char*>(space) - rest.data());
    while (end > 0 && rest[end - 1] == ' ') --end;
    return end;
}

// Text that starts with spaces or a word and ends with a word, as placeWord would place its
// words one by one, with no wrap.
void TextRenderer::placeText(std::string_view words, size_t width) {
    openLine();
    char* to = extendOutput(spaces_ + words.size());
    appendSpaces(to, spaces_);
    std::memcpy(to + spaces_, words.data(), words.size());
    lineWidth_ += spaces_ + width;
    spaces_ = 0;
}

// The line's indent goes out before its first word.
void TextRenderer::openLine() {
    if (lineOpen_) return;
    lineOpen_ = true;
    lineBegin_ = outputLength_;
    appendSpaces(extendOutput(indent_), indent_);
    textBegin_ = outputLength_;
}

void TextRenderer::growOutput(size_t bytes) {
    output_.resize(std::max(2 * output_.size(), outputLength_ + bytes));
}

// Mostly none or one: the space between two words.
void TextRenderer::appendSpaces(char* to, size_t count) {
    if (count == 1)
        *to = ' ';
    else if (count > 1)
        std::memset(to, ' ', count);
}

// A word's characters, or part of them, as if added one by one. A word that ends here (endsHere)
// and was not begun before goes to the line without a copy.
void TextRenderer::addWord(std::string_view part, size_t chars, bool endsHere) {
    const bool cut = wrapping() ? wordWidth_ + chars >= limit_ - indent_
                                : word_.size() + part.size() >= kUnwrappedChunkBytes;
    if (cut) return addLongWord(part);
    if (endsHere && word_.empty()) return placeWord(part, chars);
    word_.append(part);
    wordWidth_ += chars;
}

// A word that reaches the end of a line, or a chunk's length unwrapped: it is cut there, and
// the rest goes on.
void TextRenderer::addLongWord(std::string_view part) {
    while (!part.empty()) {
        size_t take = part.size();
        bool cut = false;
        if (wrapping()) {
            const size_t maxWidth = limit_ - indent_;
            const size_t room = maxWidth > wordWidth_ ? maxWidth - wordWidth_ : 1;
            if (part.size() > room) take = prefixOfWidth(part, room);
            cut = wordWidth_ + codePointCount(part.substr(0, take)) >= maxWidth;
        } else if (word_.size() + part.size() >= kUnwrappedChunkBytes) {
            take = charEnd(part, kUnwrappedChunkBytes - 1 - word_.size());
            cut = true;
        }
        const std::string_view piece = part.substr(0, take);
        part.remove_prefix(take);
        word_.append(piece);
        wordWidth_ += codePointCount(piece);
        if (!cut) continue;
        if (wrapping()) {
            breakLongWord();
        } else {
            placeWord();
        }
    }
}

// The held text starts where its first '.' (or, without one, its end) meets the stop.
void TextRenderer::placeDecimal() {
    if (!inDecimal_) return;
    inDecimal_ = false;
    const size_t dot = decimal_.find('.');
    const size_t before = codePointCount(std::string_view(decimal_).substr(0, dot));
    const size_t start = decimalCol_ > before ? decimalCol_ - before : 0;
    spaces_ += start > column() ? start - column() : 0;
    if (spaces_ == 0) spaces_ = 1;
    std::string held;
    held.swap(decimal_);
    decimalWidth_ = 0;
    text(held, RunStyle{});
}

// A word as wide as a whole line is cut there: no line can hold it.
void TextRenderer::breakLongWord() {
    if (lineWidth_ > 0 || lineWritten_) {
        endLine();
        newLine(leftCol_);
    }
    spaces_ = 0;
    placeWord();
    endLine();
    newLine(leftCol_);
}

void TextRenderer::placeWord() {
    placeWord(word_, wordWidth_);
    word_.clear();
    wordWidth_ = 0;
}

void TextRenderer::placeWord(std::string_view word, size_t width) {
    if (width == 0) return;
    const bool lineHasText = lineWidth_ > 0 || lineWritten_;
    if (wrapping() && lineHasText && column() + width > limit_) {
        endLine();
        newLine(leftCol_);
    }
    // Spaces before the first word of a line stay: they are the document's own indent.
    placeText(word, width);
    if (!wrapping() && lineBytes() >= kUnwrappedChunkBytes && indent_ + lineWidth_ >= width_)
        writeHeldPart();
}

// With wrapping off, a line far wider than the page is written as it comes: it can be
// neither wrapped nor centred.
void TextRenderer::writeHeldPart() {
    lineWritten_ = true;
    writeOutput();
}

void TextRenderer::tab(const RunStyle& style) {
    if (inNote_) return notes_->tab(style);
    placeDecimal();
    placeWord();
    const auto at = static_cast<int32_t>(std::min<size_t>(column(), INT32_MAX / UNIT_COLUMN));
    const TabStop stop = nextTabStop(layout_.tabs, at * UNIT_COLUMN);
    const auto target = static_cast<size_t>(columnsOf(stop.pos));
    if (stop.decimal) {
        inDecimal_ = true;
        decimalCol_ = target;
        return;
    }
    spaces_ += target > column() ? target - column() : 1;
}

void TextRenderer::lineBreak() {
    if (inNote_) return notes_->lineBreak();
    placeDecimal();
    placeWord();
    endLine();
    newLine(leftCol_);
}

void TextRenderer::paragraphEnd() {
    if (inNote_) return notes_->paragraphEnd();
    placeDecimal();
    placeWord();
    endLine();
}

// A line's text is held in output_ as it is placed; a line without text is a blank line, but
// none comes before the first text.
void TextRenderer::endLine() {
    if (!lineOpen_ && !started_) return;
    if (lineOpen_ && !lineWritten_) {
        started_ = true;
        if (layout_.centred) centreLine();
    }
    *extendOutput(1) = '\n';
    lineOpen_ = false;
    if (outputLength_ >= kOutputBytes) writeOutput();
}

// The line's text, without the spaces that start it, centred between its indent and the limit.
void TextRenderer::centreLine() {
    const std::string_view line(output_.data() + textBegin_, outputLength_ - textBegin_);
    const std::string_view text = line.substr(line.find_first_not_of(' '));
    const size_t width = codePointCount(text);
    size_t pad = indent_;
    if (indent_ + width < limit_) pad = indent_ + (limit_ - indent_ - width) / 2;
    const size_t from = outputLength_ - text.size();
    outputLength_ = lineBegin_;
    char* to = extendOutput(pad + text.size());
    std::memmove(to + pad, output_.data() + from, text.size());
    std::memset(to, ' ', pad);
}

}  // namespace

std::unique_ptr<DocumentSink> makeTextRenderer(std::ostream& out, const RenderOptions& options) {
    return std::make_unique<TextRenderer>(out, options);
}

}  // namespace wsread
