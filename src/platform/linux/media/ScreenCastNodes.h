#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace velmora {

// Which PipeWire nodes are a screen being watched, decided from the nodes' properties, their
// states and the links between them. Kept apart from the connection so that the rules can be
// checked on their own.
//
// What the desktops' screen-cast producers put on their nodes (from their sources):
// - GNOME (mutter, behind xdg-desktop-portal-gnome): src/backends/meta-screen-cast-stream-src.c
//   creates `pw_stream_new(core, "meta-screen-cast-src", NULL)`, an output stream with no
//   properties of its own: media.name "meta-screen-cast-src", media.class "Stream/Output/Video"
//   (PipeWire's class for an output video stream that names none), node.name the program's name.
// - KDE (KWin, behind xdg-desktop-portal-kde): src/plugins/screencast/screencaststream.cpp creates
//   `pw_stream_new(core, "kwin-screencast-<source>", nullptr)` (older releases "kwin-screen-cast"),
//   flags DRIVER | ALLOC_BUFFERS: media.name "kwin-screencast-…", media.class "Stream/Output/Video".
// - wlroots (xdg-desktop-portal-wlr): src/screencast/pipewire_screencast.c creates
//   `pw_stream_new(core, "xdpw-stream-XXXXXX", {media.class = "Video/Source"})`.
// - PipeWire itself (src/pipewire/keys.h) lists "Screen" among the values of media.role.
// Cameras: PipeWire's V4L2 and libcamera nodes are made by the session manager (WirePlumber,
// src/scripts/monitors/{v4l2,libcamera}/name-node.lua): factory.name "api.v4l2.source" or
// "api.libcamera.source", node.name "v4l2_input.…" or "libcamera_input.…", a device.id, the
// api.v4l2.* or api.libcamera.* keys of their device, and media.role "Camera".
//
// None of the producers marks its node as a screen cast for certain, so a node counts when:
// - it names itself a screen cast (media.role "Screen", or the producers' stream names above):
//   while it exists, since the producers make it when the user has granted the sharing and end it
//   when the sharing ends, as the desktops' own indicators do; or
// - it is any other video source that is not a camera (class "Video/Source…" or
//   "Stream/Output/Video"): while it runs or is linked to a consumer.
struct ScreenCastNodes {
    using Properties = std::map<std::string, std::string, std::less<>>;
    enum class State { creating, suspended, idle, running, error };

    struct Node {
        Properties properties;
        State state = State::creating;
    };

    // Whether a node of this class may carry video out: the nodes worth following.
    static bool isVideoSourceClass(const std::string& mediaClass);
    static bool isCamera(const Properties& properties);
    static bool namesScreenCast(const Properties& properties);

    // The answer for a whole graph.
    bool isScreenWatched() const;

    // Node id → node, for the nodes of a video source class only.
    std::map<std::uint32_t, Node> nodes;
    // Link id → id of the node it carries data out of.
    std::map<std::uint32_t, std::uint32_t> links;
};

} // namespace velmora
