#pragma once

#include <QString>

namespace velmora {

// Launching at login the way Linux desktops do it: an XDG autostart entry for Velmora in the user's
// autostart folder. The entry counts as enabled only when it exists, runs this program and is not
// hidden, so a stale entry left by a copy installed elsewhere shows as off.
class LoginItem {
public:
    // `programPath` is the absolute path the entry must run; `entryPath` the .desktop file.
    LoginItem(QString programPath, QString entryPath);

    // The running program's entry in $XDG_CONFIG_HOME/autostart (~/.config when that is unset or
    // not absolute).
    static LoginItem forThisProgram();
    static QString defaultEntryPath();

    bool isEnabled() const;
    // Writes the entry atomically or removes it. A failure is not reported beyond the result:
    // whether the entry is enabled afterwards.
    bool setEnabled(bool enabled);

    const QString& programPath() const { return m_programPath; }
    const QString& entryPath() const { return m_entryPath; }

private:
    QString m_programPath;
    QString m_entryPath;
};

} // namespace velmora
