// Refusing an upload in which two different files would land on the same remote name.
#pragma once

#include <vector>

#include "delivery/upload_mapping.hpp"

namespace trovela {

// Throws Error when two or more different local files map to the same remote name, since
// over SFTP each would overwrite the one before. The error names every such group of files
// with the name they share, and, as its last cause, the {stem} placeholder as the way to
// tell them apart. The same file listed twice (the same path once made canonical, as when
// two patterns find it) is no collision: it is sent twice.
void check_distinct_remote_names(const std::vector<UploadMapping>& mappings);

}  // namespace trovela
