// Paragraph events written as short scripts for the renderer tests: runs with their formatting
// as letters, played into a renderer as a listener would.
#pragma once

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "renderer.h"

namespace wstest {

// One event inside a paragraph. flags: b bold, i italic, u underline, ^ superscript,
// _ subscript, f<digit> font number, s<digits> size in half-points (ends at a non-digit);
// T makes it a tab, N a line break, H a soft hyphen; otherwise it is text.
struct Run {
    std::string flags;
    std::string text;
};

struct Block {
    enum Kind { paragraph, embedBegin, embedEnd } kind = paragraph;
    wsread::ParagraphLayout layout;
    std::vector<Run> runs;
};

inline Block para(std::vector<Run> runs, wsread::ParagraphLayout layout = {}) {
    return Block{Block::paragraph, std::move(layout), std::move(runs)};
}
inline Block embedBegin() {
    return Block{Block::embedBegin, {}, {}};
}
inline Block embedEnd() {
    return Block{Block::embedEnd, {}, {}};
}

inline wsread::RunStyle styleOf(const std::string& flags, wsread::RunStyle style) {
    for (size_t k = 0; k < flags.size(); ++k) {
        const auto number = [&] {
            uint16_t n = 0;
            while (k + 1 < flags.size() && flags[k + 1] >= '0' && flags[k + 1] <= '9')
                n = static_cast<uint16_t>(n * 10 + (flags[++k] - '0'));
            return n;
        };
        switch (flags[k]) {
            case 'b':
                style.bold = true;
                break;
            case 'i':
                style.italic = true;
                break;
            case 'u':
                style.underline = true;
                break;
            case '^':
                style.superscript = true;
                break;
            case '_':
                style.subscript = true;
                break;
            case 'f':
                style.fontId = number();
                break;
            case 's':
                style.fontSize = number();
                break;
            default:
                break;
        }
    }
    return style;
}

inline bool has(const std::string& flags, char c) {
    return flags.find(c) != std::string::npos;
}

// Plays blocks into sink between documentBegin(base) and documentEnd.
inline void play(wsread::DocumentSink& sink, const std::vector<Block>& blocks,
                 const wsread::RunStyle& base = {}) {
    sink.documentBegin(base);
    for (const Block& block : blocks) {
        if (block.kind == Block::embedBegin) {
            sink.embedBegin();
            continue;
        }
        if (block.kind == Block::embedEnd) {
            sink.embedEnd();
            continue;
        }
        sink.paragraphBegin(block.layout);
        for (const Run& run : block.runs) {
            const wsread::RunStyle style = styleOf(run.flags, base);
            if (has(run.flags, 'T'))
                sink.tab(style);
            else if (has(run.flags, 'N'))
                sink.lineBreak();
            else if (has(run.flags, 'H'))
                sink.softHyphen();
            else
                sink.text(run.text, style);
        }
        sink.paragraphEnd();
    }
    sink.documentEnd();
}

using RendererFactory = std::unique_ptr<wsread::DocumentSink> (*)(std::ostream&,
                                                                  const wsread::RenderOptions&);

inline std::string render(RendererFactory factory, const std::vector<Block>& blocks,
                          const wsread::RenderOptions& options = {},
                          const wsread::RunStyle& base = {}) {
    std::ostringstream out;
    const std::unique_ptr<wsread::DocumentSink> sink = factory(out, options);
    play(*sink, blocks, base);
    return out.str();
}

}  // namespace wstest
