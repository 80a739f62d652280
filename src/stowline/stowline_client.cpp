// The release server client: headers, URLs, verbose response lines, failure messages.
#include "stowline/stowline_client.hpp"

#include <fmt/format.h>

#include <utility>

#include "core/error.hpp"
#include "core/net/percent_encoding.hpp"
#include "core/net/redact.hpp"
#include "core/terminal/console.hpp"
#include "core/text/terminal_safe.hpp"
#include "core/text/text.hpp"
#include "stowline/stowline_records.hpp"

namespace trovela {

namespace {

void require_api_key(const StowlineConfig& config)
{
    if (config.api_key.empty()) {
        throw Error(
            "Stowline API key is not configured. Add api_key to stowline section in "
            "trovela.yaml or trovela.local.yaml");
    }
}

std::unique_ptr<http::HttpTransport> checked_curl_transport(const StowlineConfig& config)
{
    require_api_key(config);
    return with_context("Failed to create HTTP client",
                        [] { return std::make_unique<http::CurlTransport>(); });
}

}  // namespace

std::string stowline_bundle_id(const ProjectConfig& project)
{
    return project.bundle_id.value_or(project.name);
}

StowlineClient::StowlineClient(StowlineConfig config, std::string bundle_id)
    : StowlineClient(config, std::move(bundle_id), checked_curl_transport(config))
{
}

StowlineClient::StowlineClient(StowlineConfig config, std::string bundle_id,
                               std::unique_ptr<http::HttpTransport> transport)
    : m_config(std::move(config)),
      m_bundle_id(std::move(bundle_id)),
      m_transport(std::move(transport))
{
    require_api_key(m_config);
}

std::string StowlineClient::base_url() const
{
    return std::string(without_trailing_slashes(m_config.api_url));
}

std::string StowlineClient::endpoint_url(std::string_view path) const
{
    return base_url() + std::string(path);
}

std::string StowlineClient::latest_version_url(std::string_view channel) const
{
    return fmt::format("{}/api/check/{}/latest?channel={}", base_url(), percent_encode(m_bundle_id),
                       percent_encode(channel));
}

http::Response StowlineClient::post_json(const std::string& url, std::string json,
                                         const std::string& context)
{
    return send(http::json_post_request(url, std::move(json)), context, ResponseLog::standard);
}

http::Response StowlineClient::post_form(const std::string& url, http::MultipartForm form,
                                         const std::string& context, ResponseLog log)
{
    return send(http::form_post_request(url, std::move(form)), context, log);
}

http::Response StowlineClient::get(const std::string& url, const std::string& context)
{
    return send(http::get_request(url), context, ResponseLog::standard);
}

http::Response StowlineClient::send(http::Request request, const std::string& context,
                                    ResponseLog log)
{
    request.headers.push_back({"X-API-Key", m_config.api_key});
    request.headers.push_back({"Accept", "application/json"});
    request.timeout = m_timeout;
    request.max_body_size = kStowlineMaxReplySize;
    request.redact.push_back(m_config.api_key);

    http::Response response;
    try {
        response = m_transport->send(request);
    } catch (const http::TransportError& error) {
        if (error.stage() == http::TransportError::Stage::request) {
            throw error.wrapped(context);
        }
        throw static_cast<const Error&>(error);
    }
    if (m_verbose) {
        const std::string_view label = log == ResponseLog::chunk ? "Chunk response" : "Response";
        console::err_line("[verbose] {} status: {}", label, response.status_text());
        console::err_line("[verbose] {} body: {}", label,
                          terminal_safe_text(hide_secrets(response.text)));
    }
    return response;
}

std::string StowlineClient::describe_failure(std::string_view prefix,
                                             const http::Response& response) const
{
    try {
        const ApiError error = parse_api_error(response.text);
        return hide_secrets(fmt::format("{}: {} - {}", prefix, error.code, error.message));
    } catch (const Error&) {
        return hide_secrets(
            fmt::format("{} with status {}: {}", prefix, response.status_text(), response.text));
    }
}

std::string StowlineClient::hide_secrets(std::string_view text) const
{
    return redact_secrets(text, {m_config.api_key});
}

std::string StowlineClient::shown_url(std::string_view url) const
{
    return hide_secrets(mask_url_credentials(url));
}

}  // namespace trovela
