// delivery: what the upload routes and the notification share: mappings, results, progress.
// The transfer progress bar.
#include "delivery/transfer_progress.hpp"

#include "core/terminal/progress_bar.hpp"

namespace trovela {

namespace {

class NoProgress final : public TransferProgress {
public:
    void set_position(std::uint64_t) override {}
    void finish(bool) override {}
};

class BarProgress final : public TransferProgress {
public:
    explicit BarProgress(std::uint64_t total) : m_bar(total) {}
    void set_position(std::uint64_t bytes) override { m_bar.set_position(bytes); }
    void finish(bool arrived) override
    {
        if (arrived) {
            m_bar.finish();
        } else {
            m_bar.abandon();  // keeps how far it got
        }
    }

private:
    ProgressBar m_bar;
};

}  // namespace

ProgressFactory terminal_progress()
{
    return [](std::uint64_t total) { return std::make_unique<BarProgress>(total); };
}

std::unique_ptr<TransferProgress> make_progress(const ProgressFactory& factory, std::uint64_t total)
{
    std::unique_ptr<TransferProgress> progress = factory ? factory(total) : nullptr;
    if (!progress) {
        progress = std::make_unique<NoProgress>();
    }
    return progress;
}

}  // namespace trovela
