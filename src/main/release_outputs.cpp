// The release record, written once when the command ends.
#include "main/release_outputs.hpp"

#include "main/github_outputs.hpp"

namespace trovela {

ReleaseOutputs::ReleaseOutputs(ReleaseRecord record, std::optional<std::string> results_file,
                               GithubOutputs github)
    : m_record(std::move(record)), m_results_file(std::move(results_file)), m_github(github)
{
}

ReleaseOutputs::~ReleaseOutputs()
{
    // Runs while the command's error is on its way out: nothing may escape from here.
    try {
        publish();
    } catch (...) {
    }
}

void ReleaseOutputs::publish()
{
    if (m_published) {
        return;
    }
    m_published = true;
    if (m_results_file) {
        write_results_file(*m_results_file, m_record);
    }
    if (m_github == GithubOutputs::yes) {
        publish_to_github_actions(m_record);
    }
}

}  // namespace trovela
