#pragma once

// Where the running instance answers on the session bus: shared by the application and the
// command-line client, which links no Qt. (moc needs the interface's name spelled out as well:
// SingleInstance's D-Bus class info.)
namespace velmora::bus {

inline constexpr const char* serviceName = "org.velmora.Velmora";
inline constexpr const char* objectPath = "/org/velmora/Velmora";
inline constexpr const char* interfaceName = "org.velmora.Velmora";

} // namespace velmora::bus
