// Progress of one file's transfer, shared by the SFTP and the release-server uploads.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace trovela {

class TransferProgress {
public:
    TransferProgress() = default;
    TransferProgress(const TransferProgress&) = delete;
    TransferProgress& operator=(const TransferProgress&) = delete;
    virtual ~TransferProgress() = default;
    // `bytes` of the file have arrived.
    virtual void set_position(std::uint64_t bytes) = 0;
    // The file is done: `arrived` whole, or stopped by a failure.
    virtual void finish(bool arrived) = 0;
};

// Creates the progress display of one file of `total` bytes (0 when the size is unknown).
using ProgressFactory = std::function<std::unique_ptr<TransferProgress>(std::uint64_t total)>;

// The progress bar on standard error, drawn only when that is a terminal.
ProgressFactory terminal_progress();

// A display for `total` bytes from `factory`, or one that shows nothing when the factory
// is empty or gives none.
std::unique_ptr<TransferProgress> make_progress(const ProgressFactory& factory,
                                                std::uint64_t total);

}  // namespace trovela
