// The transfer progress bar.
#include "upload/transfer_progress.hpp"

namespace trovela {

namespace {

// A sink that ignores every update, so callers can report progress without checking whether a bar
// exists.
class NoProgress final : public TransferProgress {
public:
    void set_position(std::uint64_t) override {}
    void finish(bool) override {}
};

}  // namespace

ProgressFactory terminal_progress()
{
    return {};
}

std::unique_ptr<TransferProgress> make_progress(const ProgressFactory& factory, std::uint64_t total)
{
    // An empty factory and one that returns null both end in NoProgress, so the result is never
    // null.
    std::unique_ptr<TransferProgress> progress = factory ? factory(total) : nullptr;
    if (!progress) {
        progress = std::make_unique<NoProgress>();
    }
    return progress;
}

}  // namespace trovela
