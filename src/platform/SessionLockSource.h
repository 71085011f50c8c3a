#pragma once

#include <QObject>

namespace velmora {

// Tells when the session's lock screen comes up and goes away.
class SessionLockSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool isLocked() const = 0;

signals:
    // Emitted once per change of isLocked().
    void lockChanged(bool locked);
};

} // namespace velmora
