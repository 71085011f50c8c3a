#include "platform/linux/desktop/SettingsStore.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringDecoder>

namespace velmora {
namespace {

// QSettings' INI reader accepts nearly anything and drops what it cannot parse; a later write would
// then replace the user's file with what survived. We check the shape ourselves first: readable,
// UTF-8 text without NUL bytes, and every line blank, a comment, a [section] or a key=value pair.
bool looksLikeIni(const QByteArray& data) {
    if (data.contains('\0')) return false;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(data);
    if (utf8.hasError()) return false;
    const auto lines = QStringView(text).split(u'\n');
    for (QStringView line : lines) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#')) continue;
        if (line.startsWith(u'[')) {
            if (!line.endsWith(u']')) return false;
            continue;
        }
        const auto eq = line.indexOf(u'=');
        if (eq <= 0) return false;
    }
    return true;
}

} // namespace

SettingsStore::SettingsStore(const QString& filePath) : m_path(filePath) {
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    setAsideIfDamaged();
    m_settings = std::make_unique<QSettings>(m_path, QSettings::IniFormat);
}

QString SettingsStore::defaultPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/velmora/velmora.conf");
}

void SettingsStore::setAsideIfDamaged() {
    QFileInfo info(m_path);
    if (!info.exists() && !info.isSymLink()) return;
    QFile file(m_path);
    bool sound = info.isFile() && file.open(QIODevice::ReadOnly);
    if (sound) sound = looksLikeIni(file.readAll());
    file.close();
    if (sound) return;
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = m_path + QStringLiteral(".damaged-") + stamp;
    for (int n = 1; QFileInfo::exists(target); ++n)
        target = m_path + QStringLiteral(".damaged-%1-%2").arg(stamp).arg(n);
    if (QFile::rename(m_path, target)) {
        m_setAside = target;
        qWarning("velmora: the settings file %s could not be read; it was kept as %s and the defaults apply",
                 qPrintable(m_path), qPrintable(target));
    }
}

QVariant SettingsStore::value(const QString& key) const {
    return m_settings->value(key);
}

void SettingsStore::setValue(const QString& key, const QVariant& value) {
    m_settings->setValue(key, value);
    m_settings->sync();
}

void SettingsStore::remove(const QString& key) {
    m_settings->remove(key);
    m_settings->sync();
}

} // namespace velmora
