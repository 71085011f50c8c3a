/*
 * Decides from a snapshot of PipeWire nodes and links whether a screen is being watched.
 * isScreenWatched walks the nodes and sorts each with namesScreenCast and isCamera, then falls
 * back on the node's state and links. The property checks depend only on the map passed in.
 */
#include "platform/linux/media/ScreenCastNodes.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace velmora {

namespace {

// A missing key reads as empty text, which matches none of the names or prefixes tested here. The
// view points into the map and must not outlive it.
std::string_view value(const ScreenCastNodes::Properties& properties, std::string_view key) {
    const auto it = properties.find(key);
    return it == properties.end() ? std::string_view() : std::string_view(it->second);
}

bool startsWithAny(std::string_view text, std::initializer_list<std::string_view> prefixes) {
    return std::any_of(prefixes.begin(), prefixes.end(),
                       [text](auto prefix) { return text.starts_with(prefix); });
}

} // namespace

bool ScreenCastNodes::isVideoSourceClass(const std::string& mediaClass) {
    // The first class is matched as a prefix, so "Video/Source/Virtual" passes too, while the
    // stream class must match whole.
    return std::string_view(mediaClass).starts_with("Video/Source") || mediaClass == "Stream/Output/Video";
}

bool ScreenCastNodes::isCamera(const Properties& properties) {
    if (value(properties, "media.role") == "Camera") return true;
    const std::string_view api = value(properties, "device.api");
    if (api == "v4l2" || api == "libcamera") return true;
    if (startsWithAny(value(properties, "factory.name"), {"api.v4l2.", "api.libcamera."})) return true;
    if (startsWithAny(value(properties, "node.name"), {"v4l2_input.", "libcamera_input."})) return true;
    if (startsWithAny(value(properties, "object.path"), {"v4l2:", "libcamera:"})) return true;
    // The device's own keys, copied onto its nodes.
    return std::any_of(properties.begin(), properties.end(), [](const auto& entry) {
        // Here the key itself is tested, whatever its value.
        return startsWithAny(entry.first, {"api.v4l2.", "api.libcamera."});
    });
}

bool ScreenCastNodes::namesScreenCast(const Properties& properties) {
    if (value(properties, "media.role") == "Screen") return true;
    for (const std::string_view key : {"media.name", "node.name"}) {
        const std::string_view name = value(properties, key);
        if (name == "meta-screen-cast-src" ||
            startsWithAny(name, {"kwin-screencast-", "kwin-screen-cast", "xdpw-stream"}))
            return true;
    }
    return false;
}

bool ScreenCastNodes::isScreenWatched() const {
    for (const auto& [id, node] : nodes) {
        // The order of these tests matters: a failed node never counts, whatever its name, and a
        // node that names itself a screen cast counts even if it also has camera properties.
        if (node.state == State::error) continue;
        if (namesScreenCast(node.properties)) return true;
        if (isCamera(node.properties)) continue;
        if (node.state == State::running) return true;
        const std::uint32_t source = id;
        // An idle node 40 counts if some link maps to 40, and does not without one.
        if (std::any_of(links.begin(), links.end(),
                        [source](const auto& link) { return link.second == source; }))
            return true;
    }
    return false;
}

} // namespace velmora
