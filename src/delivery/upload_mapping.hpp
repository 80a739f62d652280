// One artifact to send: where it is and what it is called on the server.
#pragma once

#include <string>

namespace trovela {

struct UploadMapping {
    std::string local_path;   // the artifact's path as discovery found it
    std::string remote_name;  // the rendered remote file name
};

}  // namespace trovela
