/*
 * Stores the program's own values through QSettings in an INI file, whose usual paths come from
 * XDG variables. Each change goes through sync(), which writes it out at once and warns about the
 * first failure only.
 */
#include "platform/linux/desktop/StateStore.h"

#include <QDir>
#include <QFileInfo>

namespace velmora {
namespace {

// An XDG base directory from its variable, which counts only as an absolute path.
QString baseDirectory(const char* variable, const QString& fallback) {
    const QString value = qEnvironmentVariable(variable);
    // An unset, empty or relative value gives the fallback.
    return QDir::isAbsolutePath(value) ? value : fallback;
}

} // namespace

StateStore::StateStore(const QString& filePath) : m_settings(filePath, QSettings::IniFormat) {}

QString StateStore::persistentPath() {
    return baseDirectory("XDG_STATE_HOME", QDir::homePath() + QStringLiteral("/.local/state")) +
           QStringLiteral("/velmora/state.ini");
}

QString StateStore::runtimePath() {
    const QString runtime = baseDirectory("XDG_RUNTIME_DIR", {});
    // Without a runtime directory the file sits beside state.ini, by default in
    // ~/.local/state/velmora.
    if (runtime.isEmpty()) return QFileInfo(persistentPath()).absolutePath() + QStringLiteral("/runtime.ini");
    return runtime + QStringLiteral("/velmora/runtime.ini");
}

QVariant StateStore::value(const QString& key) const {
    return m_settings.value(key);
}

void StateStore::setValue(const QString& key, const QVariant& value) {
    m_settings.setValue(key, value);
    sync();
}

void StateStore::remove(const QString& key) {
    // Skips the write when there is nothing to remove. A group name counts as well, because
    // QSettings::remove() also deletes the keys below it.
    if (!m_settings.contains(key) && m_settings.childGroups().indexOf(key) < 0) return;
    m_settings.remove(key);
    sync();
}

void StateStore::sync() {
    QDir().mkpath(QFileInfo(m_settings.fileName()).absolutePath());
    m_settings.sync();
    if (m_settings.status() == QSettings::NoError || m_toldFailure) return;
    m_toldFailure = true;
    qWarning("velmora: cannot write %s; what the program keeps there lasts until it quits",
             qPrintable(m_settings.fileName()));
}

} // namespace velmora
