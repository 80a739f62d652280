// How much of an upload route's settings its verbose lines show.
#pragma once

namespace trovela {

// The upload command shows every setting; the release pipeline leaves out the key file of
// the SFTP route and the chunk size of the release-server route.
enum class VerboseSettings { all, brief };

}  // namespace trovela
