// The consumer's side of a child's output queue and the reader threads' end, the same on
// every system.
#include "core/process/child_output.hpp"

namespace trovela {

bool ChildOutputQueue::take(OutputLines& lines)
{
    ChildOutputQueue& shared = *this;
    std::unique_lock lock(shared.mutex);
    // The text handed back from the previous call is kept for a reader to reuse, at most
    // kMaxSpareTexts at a time.
    if (lines.text.capacity() > 0 && shared.spare_texts.size() < child_output::kMaxSpareTexts) {
        shared.spare_texts.push_back(std::move(lines.text));
    }
    lines.text = {};
    shared.output_ready.wait(lock,
                             [&] { return !shared.queue.empty() || shared.readers_running == 0; });
    if (!shared.queue.empty()) {
        lines = std::move(shared.queue.front());
        shared.queue.pop_front();
        // Readers wait on room_ready only while the queue is at or over the limit, so they are
        // woken only when this take may have made room.
        const bool was_full = shared.queued_bytes >= child_output::kMaxQueuedBytes;
        shared.queued_bytes -= lines.text.size();
        lock.unlock();
        if (was_full) {
            shared.room_ready.notify_all();
        }
        return true;
    }
    // Reached only when the queue is empty and both readers have finished.
    return false;
}

void ChildProcess::join_readers()
{
    for (auto& reader : m_readers) {
        if (reader.joinable()) {
            reader.join();
        }
    }
    m_readers.clear();
}

}  // namespace trovela
