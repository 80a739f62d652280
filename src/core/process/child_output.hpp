// The queue between the two reader threads of a child's output and its consumer, and the
// line splitting of those readers: the same on every system. Only the process_*.cpp files
// include this header.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/process/process.hpp"
#include "core/text/line_batch.hpp"

namespace trovela {

namespace child_output {

// Bytes of complete lines a reader may have queued before it waits for the consumer; the
// pipe then fills and the child waits in turn, so memory stays bounded however fast it
// writes.
constexpr size_t kMaxQueuedBytes = 1 << 20;
// Small reads: the system holds the pipe's lock while it copies a read out, and the child's
// writes wait for it (16 KiB measured fastest from 8 to 256 KiB for a build printing 2 million
// lines).
constexpr size_t kReadBufferSize = 16 * 1024;
constexpr std::chrono::milliseconds kGatherPause{1};
// Texts kept for reuse: allocating fresh ones for every read would make the system clear
// new memory for all output twice.
constexpr size_t kMaxSpareTexts = 2;

}  // namespace child_output

// The queue between the two readers and the consumer.
struct ChildOutputQueue {
    std::mutex mutex;
    std::condition_variable output_ready;  // the consumer waits here
    std::condition_variable room_ready;    // readers wait here while the queue is full
    std::deque<OutputLines> queue;
    size_t queued_bytes = 0;
    std::vector<std::string> spare_texts;  // storage handed back by the consumer
    int readers_running = 2;
    bool abandoned = false;  // nobody consumes any more: readers drop what they read

    void push(OutputLines lines)
    {
        std::unique_lock lock(mutex);
        room_ready.wait(lock,
                        [&] { return abandoned || queued_bytes < child_output::kMaxQueuedBytes; });
        if (abandoned) {
            return;
        }
        queued_bytes += lines.text.size();
        queue.push_back(std::move(lines));
        lock.unlock();
        output_ready.notify_one();
    }

    // An empty text, with the storage of one the consumer is done with when there is one.
    std::string take_spare_text()
    {
        const std::lock_guard lock(mutex);
        if (spare_texts.empty()) {
            return {};
        }
        std::string text = std::move(spare_texts.back());
        spare_texts.pop_back();
        text.clear();
        return text;
    }

    void reader_finished()
    {
        {
            const std::lock_guard lock(mutex);
            --readers_running;
        }
        output_ready.notify_one();
    }

    // Waits for the next lines of either stream, as ChildProcess::next_output describes;
    // false once both streams have ended and everything was taken.
    bool take(OutputLines& lines);

    void abandon()
    {
        {
            const std::lock_guard lock(mutex);
            abandoned = true;
            queue.clear();
            queued_bytes = 0;
        }
        room_ready.notify_all();
    }
};

// Reads a stream to its end through `source` and queues its lines. `source.read(buffer,
// size)` returns the bytes read, 0 at the end, negative on an error; `source.pause()` waits
// for about kGatherPause, or less once the writers are gone, without waking for what they
// write. A read error ends the stream like its end would: retrying could loop for ever.
template <typename Source>
void read_lines(Source source, OutputStream stream, ChildOutputQueue& queue)
{
    std::string partial;  // the start of a line whose end has not arrived yet
    // Not zero-filled: every byte the reads use they write first.
    const auto buffer = std::make_unique_for_overwrite<char[]>(child_output::kReadBufferSize);
    while (true) {
        const std::ptrdiff_t got = source.read(buffer.get(), child_output::kReadBufferSize);
        if (got <= 0) {
            break;
        }
        const std::string_view chunk(buffer.get(), static_cast<size_t>(got));
        OutputLines lines{stream, queue.take_spare_text()};
        lines.text.reserve(chunk.size() + partial.size());
        size_t start = 0;
        if (!partial.empty() && chunk.find('\n') != std::string_view::npos) {
            start = chunk.find('\n') + 1;
            partial.append(chunk.substr(0, start));
            append_lines(lines.text, partial);
            partial.clear();
        }
        // The complete lines of this read, checked and copied as one region.
        const size_t end = chunk.rfind('\n') + 1;  // 0 when there is none
        if (end > start) {
            append_lines(lines.text, chunk.substr(start, end - start));
            start = end;
        }
        partial.append(chunk.substr(start));
        if (!lines.text.empty()) {
            queue.push(std::move(lines));
        }
        if (chunk.size() < child_output::kReadBufferSize) {
            // The pipe is empty: let output gather in it for a moment instead of waiting in
            // the next read, where each of the child's writes would wake this thread, and this
            // thread the consumer, at a cost to the child whether it writes fast or line by
            // line.
            source.pause();
        }
    }
    if (!partial.empty()) {
        OutputLines last{stream, {}};
        partial.push_back('\n');
        append_lines(last.text, partial);
        if (!last.text.empty()) {
            queue.push(std::move(last));
        }
    }
    queue.reader_finished();
}

}  // namespace trovela
