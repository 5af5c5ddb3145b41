// Blocks of the module's output calls: filled by the lean routines, played into a listener on
// the same thread or, through a bounded queue, on a thread of its own.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "listener.h"

namespace wsread {

// A call other than a character: the routine, its arguments, and how many of the block's
// character codes came before it.
struct BlockCall {
    enum Kind : uint8_t {
        special,
        fontSize,
        tabStop,
        paragraphOrDocumentBreak,
        sectionKind,
        abort,
        fontSelect,
        lineSpacing,
        embedBegin,
        embedEnd,
        property,
    };
    Kind kind;
    uint32_t at;
    int32_t args[4];
};

// The calls of a stretch of the document: character codes (0 to 255; the listener shows no
// other) in one array, the other calls beside them.
struct EventBlock {
    explicit EventBlock(size_t capacity) : codes(new uint8_t[capacity]), capacity(capacity) {}
    void clear() {
        count = 0;
        calls.clear();
    }

    std::unique_ptr<uint8_t[]> codes;
    const size_t capacity;
    size_t count = 0;
    std::vector<BlockCall> calls;
};

// Plays a block into a listener: each call in its place among the characters.
void replayBlock(const EventBlock& block, Listener& listener);

// Where the lean routines hand their blocks.
class BlockSink {
  public:
    virtual ~BlockSink() = default;
    // Takes a full block (none at the start) and gives an empty one to fill.
    virtual EventBlock* exchange(EventBlock* full) = 0;
    // Takes the last block; when it returns, every block has been played.
    virtual void finish(EventBlock* last) = 0;
};

// Plays each block as it is handed on, on the calling thread.
class InlineBlocks : public BlockSink {
  public:
    InlineBlocks(Listener& listener, size_t capacity) : listener_(listener), block_(capacity) {}
    EventBlock* exchange(EventBlock* full) override;
    void finish(EventBlock* last) override;

  private:
    Listener& listener_;
    EventBlock block_;
};

// Plays the blocks on a thread of its own, in the order handed on; at most `blocks` exist, so
// the reading side waits when the playing side falls behind.
class BlockPipeline : public BlockSink {
  public:
    BlockPipeline(Listener& listener, size_t blocks, size_t capacity);
    ~BlockPipeline() override;
    BlockPipeline(const BlockPipeline&) = delete;
    BlockPipeline& operator=(const BlockPipeline&) = delete;
    EventBlock* exchange(EventBlock* full) override;
    void finish(EventBlock* last) override;

  private:
    void play();

    Listener& listener_;
    std::vector<std::unique_ptr<EventBlock>> owned_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<EventBlock*> full_;
    std::vector<EventBlock*> empty_;
    bool closed_ = false;
    std::thread player_;
};

}  // namespace wsread
