// Playing blocks of calls into a listener, inline or on a second thread.
#include "event_blocks.h"

namespace wsread {

namespace {

// Each kind reads only the arguments its call takes; fontSize, for one, looks at the first alone.
// There is no default case, so a kind added to BlockCall without one here would be dropped
// silently.
void playCall(const BlockCall& call, Listener& listener) {
    const int32_t* a = call.args;
    switch (call.kind) {
        case BlockCall::special:
            listener.specialOut(a[0]);
            break;
        case BlockCall::fontSize:
            listener.fontSizeSet(static_cast<uint16_t>(a[0]));
            break;
        case BlockCall::tabStop:
            listener.tabStopAdd(SoTabStop{a[0], a[1], a[2], a[3]});
            break;
        case BlockCall::paragraphOrDocumentBreak:
            listener.breakOut(a[0], a[1]);
            break;
        case BlockCall::sectionKind:
            listener.sectionKindSet(a[0], a[1], a[2]);
            break;
        case BlockCall::abort:
            listener.abort(a[0]);
            break;
        case BlockCall::fontSelect:
            listener.fontSelect(static_cast<uint16_t>(a[0]));
            break;
        case BlockCall::lineSpacing:
            listener.lineSpacingSet(a[0], a[1], a[2], a[3]);
            break;
        case BlockCall::embedBegin:
            listener.embedBegin(a[0], a[1], a[2]);
            break;
        case BlockCall::embedEnd:
            listener.embedEnd(a[0], a[1]);
            break;
        case BlockCall::property:
            listener.propertySet(a[0], a[1], a[2], a[3]);
            break;
    }
}

}  // namespace

// With 5 codes and two calls both at 2, this sends 2 codes, the first call, 0 codes, the second
// call and the last 3 codes. The positions must not fall and must not exceed the count, or the
// unsigned differences wrap round.
void replayBlock(const EventBlock& block, Listener& listener) {
    size_t from = 0;
    for (const BlockCall& call : block.calls) {
        listener.appendCodes(block.codes.get() + from, call.at - from);
        from = call.at;
        playCall(call, listener);
    }
    listener.appendCodes(block.codes.get() + from, block.count - from);
}

// One block is enough: it has been played and cleared before it is handed out again.
EventBlock* InlineBlocks::exchange(EventBlock* full) {
    if (full != nullptr) {
        replayBlock(*full, listener_);
        full->clear();
    }
    return &block_;
}

void InlineBlocks::finish(EventBlock* last) {
    exchange(last);
}

// At least one block is needed, or the first exchange() waits forever. The thread starts last,
// when the queues it uses are ready.
BlockPipeline::BlockPipeline(Listener& listener, size_t blocks, size_t capacity)
    : listener_(listener) {
    for (size_t i = 0; i < blocks; ++i) {
        owned_.push_back(std::make_unique<EventBlock>(capacity));
        empty_.push_back(owned_.back().get());
    }
    player_ = std::thread([this] { play(); });
}

// After finish() the thread is joined already. Destroying one still joinable would end the
// program.
BlockPipeline::~BlockPipeline() {
    if (player_.joinable()) finish(nullptr);
}

EventBlock* BlockPipeline::exchange(EventBlock* full) {
    std::unique_lock<std::mutex> guard(lock_);
    if (full != nullptr) {
        full_.push_back(full);
        changed_.notify_all();
    }
    // Waiting releases the lock, which lets the player return a block.
    changed_.wait(guard, [this] { return !empty_.empty(); });
    EventBlock* next = empty_.back();
    empty_.pop_back();
    return next;
}

void BlockPipeline::finish(EventBlock* last) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (last != nullptr) full_.push_back(last);
        // Set under the lock, so the player cannot miss it between its test and its wait.
        closed_ = true;
    }
    changed_.notify_all();
    player_.join();
}

void BlockPipeline::play() {
    for (;;) {
        EventBlock* block = nullptr;
        {
            std::unique_lock<std::mutex> guard(lock_);
            changed_.wait(guard, [this] { return !full_.empty() || closed_; });
            // Blocks still queued at closing are played first; only an empty queue ends the
            // thread.
            if (full_.empty()) return;
            block = full_.front();
            full_.pop_front();
        }
        // Played without the lock, so the other side can go on filling blocks meanwhile.
        replayBlock(*block, listener_);
        block->clear();
        {
            std::lock_guard<std::mutex> guard(lock_);
            empty_.push_back(block);
        }
        changed_.notify_all();
    }
}

}  // namespace wsread
