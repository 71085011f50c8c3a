#pragma once

#include <QtGlobal>

#include <functional>
#include <optional>
#include <vector>

namespace velmora {

// A system-defined input event, the form in which media keys reach the key tap.
struct SystemDefinedEvent {
    quint32 type = 0;   // 14: system-defined
    qint16 subtype = 0; // 8: auxiliary control buttons
    qint64 data1 = 0;   // key code in bits 16–31, key state in bits 8–15, repeat flag in bit 0
    quint64 modifierFlags = 0;
};

// Where media-key events are intercepted before the rest of the desktop acts on them. One
// interception at a time; everything happens on the main thread.
class MediaKeySource {
public:
    // Event types of an interception that the system switched off.
    static constexpr quint32 disabledByTimeout = 0xFFFFFFFE;
    static constexpr quint32 disabledByUserInput = 0xFFFFFFFF;
    static constexpr quint32 systemDefined = 14;
    static constexpr qint16 auxControlButtons = 8;

    static constexpr quint64 shiftFlag = 0x20000;
    static constexpr quint64 controlFlag = 0x40000;
    static constexpr quint64 optionFlag = 0x80000;
    static constexpr quint64 commandFlag = 0x100000;

    // Gets (event type, the event or nothing when it could not be converted); true swallows the
    // event, false lets it go on to where it would have gone.
    using Callback = std::function<bool(quint32 type, const std::optional<SystemDefinedEvent>& event)>;

    virtual ~MediaKeySource() = default;

    // Whether this process may intercept keys at all.
    virtual bool isTrusted() = 0;
    // Installs the interception; false when it could not be created, and then nothing is left behind.
    virtual bool create(Callback callback) = 0;
    // Turns an installed interception that the system switched off back on.
    virtual void enable() = 0;
    // Removes the interception; harmless when none is installed.
    virtual void destroy() = 0;

    // While installed: the auxiliary key codes of the keys that still do not come this way (another
    // program holds them, or the desktop waits for the user to confirm them), each once.
    virtual std::vector<quint32> missingKeys() { return {}; }
    // Tries those keys again; the others are left as they are.
    virtual void retryMissing() {}
};

} // namespace velmora
