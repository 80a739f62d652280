// The webhook stand-in of the tests and the demo.
#include "support/webhook_sink.hpp"

#include <nlohmann/json.hpp>

namespace trovela::testing {

namespace {

constexpr std::string_view kWebhookPrefix = "/api/webhooks/";

}  // namespace

// Takes the segment between the prefix and the next slash, so "/api/webhooks/ci/anything" gives
// "ci". A path outside the prefix, or one with no slash after the name (such as
// "/api/webhooks/ci"), gives "", which reply_to answers with 405.
std::string webhook_name_of(std::string_view path)
{
    if (!path.starts_with(kWebhookPrefix)) {
        return {};
    }
    path.remove_prefix(kWebhookPrefix.size());
    const size_t slash = path.find('/');
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash));
}

WebhookSink::WebhookSink()
{
    // Every request the server does not route otherwise is answered by reply_to on the server's
    // worker threads, which is why reply_to takes m_mutex while the tests' answer calls may run at
    // the same time.
    m_server.on_unmatched([this](const RecordedRequest& request) { return reply_to(request); });
}

std::string WebhookSink::url(std::string_view name) const
{
    // webhook_name_of stops at the slash, so the token segment never takes part in choosing a
    // reply.
    return m_server.url(std::string(kWebhookPrefix) + std::string(name) + "/" +
                        std::string(kWebhookToken));
}

std::string WebhookSink::masked_url(std::string_view name) const
{
    return m_server.url(std::string(kWebhookPrefix) + std::string(name) + "/***");
}

void WebhookSink::answer(std::string_view name, Reply reply)
{
    const std::lock_guard lock(m_mutex);
    // Replaces any earlier standing answer for the same name.
    m_answers.insert_or_assign(std::string(name), std::move(reply));
}

void WebhookSink::answer_next(std::string_view name, std::vector<Reply> replies)
{
    const std::lock_guard lock(m_mutex);
    std::deque<Reply>& queue = m_next_answers[std::string(name)];
    // Appends rather than replaces, so two calls queue all their replies in order.
    queue.insert(queue.end(), replies.begin(), replies.end());
}

std::vector<std::string> WebhookSink::called() const
{
    std::vector<std::string> names;
    // Requests whose path is outside the prefix appear as "" here, keeping one entry per recorded
    // request.
    for (const RecordedRequest& request : m_server.requests()) {
        names.push_back(webhook_name_of(request.path));
    }
    return names;
}

std::vector<std::string> WebhookSink::message_fields(size_t index) const
{
    // Throws through `at` or `parse` when `index` is past the recorded requests, the body is not
    // JSON, or it lacks embeds[0].fields. Only the first embed is read.
    const nlohmann::json body = nlohmann::json::parse(requests().at(index).body);
    std::vector<std::string> fields;
    for (const auto& field : body.at("embeds").at(0).at("fields")) {
        fields.push_back(field.at("name").get<std::string>() + ": " +
                         field.at("value").get<std::string>());
    }
    return fields;
}

Reply WebhookSink::reply_to(const RecordedRequest& request)
{
    const std::string name = webhook_name_of(request.path);
    const bool get = request.method == "GET";
    // Any other method, or a path without a name, gets 405 before any configured answer is looked
    // at.
    if ((request.method != "POST" && !get) || name.empty()) {
        return Reply::json(405, R"({"message":"405: Method Not Allowed","code":0})");
    }
    const std::lock_guard lock(m_mutex);
    // A queued reply wins over the standing one. A queue that has been emptied stays in the map
    // and is simply passed over.
    if (const auto queued = m_next_answers.find(name);
        queued != m_next_answers.end() && !queued->second.empty()) {
        Reply reply = std::move(queued->second.front());
        queued->second.pop_front();
        return reply;
    }
    if (const auto found = m_answers.find(name); found != m_answers.end()) {
        // Returned by copy, so the standing answer keeps serving every later request.
        return found->second;
    }
    if (get) {
        // What Discord describes a webhook with, the token left out.
        return Reply::json(200, nlohmann::json{{"type", 1}, {"id", "1"}, {"name", name}}.dump());
    }
    // A POST with no configured answer gets 204 with an empty body.
    return Reply::text(204, "", "");
}

}  // namespace trovela::testing
