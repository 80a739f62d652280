// Parsing JSON text into a value while refusing member names given twice.
//
// nlohmann's own DOM parser keeps the last of two equal member names, so the value is built
// here from the parser's SAX events, which see every name.
#include "core/json/strict_json.hpp"

#include <fmt/format.h>

#include "core/error.hpp"

namespace trovela {

namespace {

using json = nlohmann::json;

// A SAX handler for nlohmann::json::sax_parse. Each event either places a value at the position
// the frame stack describes, or opens or closes a frame. Returning false from any event stops the
// parse; this is how duplicate names and syntax errors end it with m_error set.
class StrictBuilder {
public:
    bool null() { return add(json(nullptr)); }
    bool boolean(bool value) { return add(json(value)); }
    bool number_integer(json::number_integer_t value) { return add(json(value)); }
    bool number_unsigned(json::number_unsigned_t value) { return add(json(value)); }
    bool number_float(json::number_float_t value, const json::string_t&)
    {
        return add(json(value));
    }
    bool string(json::string_t& value) { return add(json(std::move(value))); }
    bool binary(json::binary_t& value) { return add(json::binary(std::move(value))); }

    bool start_object(std::size_t)
    {
        // The container is placed in its parent first and its address kept in the new frame, so
        // later values are written straight into the tree. The address stays valid because the
        // parent gets its next child only after this container's frame is popped.
        json* object = place(json::object());
        m_frames.push_back({object, {}});
        return true;
    }
    bool key(json::string_t& name)
    {
        Frame& frame = m_frames.back();
        // The name is checked against the members already placed, so a second occurrence is
        // refused at the key event, before its value arrives.
        if (frame.container->contains(name)) {
            m_error = fmt::format("duplicate member '{}'", path_of(name));
            return false;
        }
        frame.key = std::move(name);
        return true;
    }
    bool end_object()
    {
        m_frames.pop_back();
        return true;
    }
    bool start_array(std::size_t)
    {
        json* array = place(json::array());
        m_frames.push_back({array, {}});
        return true;
    }
    bool end_array()
    {
        m_frames.pop_back();
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error)
    {
        m_error = without_exception_tag(error.what());
        return false;
    }

    json take_result() { return std::move(m_root); }
    [[nodiscard]] const std::string& error() const { return m_error; }

private:
    struct Frame {
        json* container;
        std::string key;  // the member being read, for objects
    };

    // nlohmann prefixes its messages with "[json.exception.parse_error.101] ".
    static std::string without_exception_tag(std::string_view text)
    {
        if (text.starts_with("[json.exception.")) {
            const size_t end = text.find("] ");
            if (end != std::string_view::npos) {
                text.remove_prefix(end + 2);
            }
        }
        return std::string(text);
    }

    bool add(json value)
    {
        place(std::move(value));
        return true;
    }

    // Puts `value` where the parser stands; returns where it now lives.
    json* place(json value)
    {
        // With no open frame, the value is the whole document.
        if (m_frames.empty()) {
            m_root = std::move(value);
            return &m_root;
        }
        Frame& frame = m_frames.back();
        if (frame.container->is_array()) {
            frame.container->push_back(std::move(value));
            return &frame.container->back();
        }
        // In an object, the value goes under the name that the latest key event stored in the
        // frame.
        json& slot = (*frame.container)[frame.key];
        slot = std::move(value);
        return &slot;
    }

    [[nodiscard]] std::string path_of(std::string_view name) const
    {
        std::string path;
        // The last frame is the object that holds `name`, so it is skipped and `name` is appended
        // instead. Each outer array adds the index of its last element, the one still being
        // filled, and each outer object adds its open key. E.g. {"a":[{"b":1,"b":2}]} gives
        // "a[0].b".
        for (size_t i = 0; i + 1 < m_frames.size(); ++i) {
            const Frame& frame = m_frames[i];
            if (frame.container->is_array()) {
                // The element being read is the last one so far.
                path = json_element_path(path, frame.container->size() - 1);
            } else {
                path += path.empty() ? frame.key : "." + frame.key;
            }
        }
        path += path.empty() ? std::string(name) : "." + std::string(name);
        return path;
    }

    json m_root;
    std::vector<Frame> m_frames;
    std::string m_error;
};

}  // namespace

json parse_strict_json(std::string_view text)
{
    StrictBuilder builder;
    // The final true asks for strict parsing, so anything but white space after the one value is
    // an error.
    const bool ok = json::sax_parse(text, &builder, json::input_format_t::json, true);
    if (!ok) {
        // The generic text covers a stop for which the builder recorded no message.
        throw Error(builder.error().empty() ? std::string("invalid JSON") : builder.error());
    }
    return builder.take_result();
}

std::string json_element_path(std::string_view array_path, size_t index)
{
    return fmt::format("{}[{}]", array_path, index);
}

}  // namespace trovela
