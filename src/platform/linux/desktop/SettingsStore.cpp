/*
 * Keeps an INI settings file and its parsed IniDocument in step. readFile() sorts the file into
 * absent, text, not text or unreadable, and both the constructor and edit() act on that state.
 * value() answers from memory alone, while setValue(), remove() and removeWhere() go through
 * edit(), which rereads the file, applies the change and writes only if the text differs. If the
 * file could not be read at the start, m_leftAlone makes edit() skip it and changes stay in
 * memory.
 */
#include "platform/linux/desktop/SettingsStore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringDecoder>

namespace velmora {
namespace {

// The default state is absent, so an empty FileRead stands for a file that is not there.
struct FileRead {
    enum State { absent, text, noText, unreadable } state = absent;
    QByteArray bytes;
    QString reason; // why it is unreadable
};

FileRead readFile(const QString& path) {
    const QFileInfo info(path);
    // exists() follows links, so a dangling link looks missing except to isSymLink(). It counts as
    // unreadable, which keeps edit() from writing at that path.
    if (!info.exists() && !info.isSymLink()) return {};
    if (!info.exists()) return {FileRead::unreadable, {}, QStringLiteral("a link to nothing")};
    if (!info.isFile()) return {FileRead::unreadable, {}, QStringLiteral("not a file")};
    if (info.size() > SettingsStore::maxFileBytes)
        return {FileRead::unreadable,
                {},
                QStringLiteral("larger than %1 MB").arg(SettingsStore::maxFileBytes >> 20)};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {FileRead::unreadable, {}, file.errorString()};
    // Asks for one byte more than the limit, so that a file that grew after the size check is
    // noticed below instead of being cut short.
    QByteArray bytes = file.read(SettingsStore::maxFileBytes + 1);
    if (file.error() != QFileDevice::NoError) return {FileRead::unreadable, {}, file.errorString()};
    if (bytes.size() > SettingsStore::maxFileBytes)
        return {FileRead::unreadable,
                {},
                QStringLiteral("larger than %1 MB").arg(SettingsStore::maxFileBytes >> 20)};
    // Stateless makes a sequence cut off at the end of the data an error, instead of holding it
    // back for a next call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = utf8.decode(bytes); // decoding happens on this conversion
    // A NUL byte is valid UTF-8, so the decoder does not report it and it needs its own test.
    if (bytes.contains('\0') || utf8.hasError()) return {FileRead::noText, std::move(bytes), {}};
    return {FileRead::text, std::move(bytes), {}};
}

// Names at most three lines: 4, 7, 9, 12 and 20 become "4, 7, 9 and 2 more".
QString lineList(const std::vector<int>& lines) {
    QStringList shown;
    for (size_t i = 0; i < lines.size() && i < 3; ++i)
        shown << QString::number(lines[i]);
    QString out = shown.join(QLatin1String(", "));
    if (lines.size() > 3) out += QStringLiteral(" and %1 more").arg(lines.size() - 3);
    return out;
}

} // namespace

SettingsStore::SettingsStore(const QString& filePath) : m_path(filePath) {
    FileRead read = readFile(m_path);
    switch (read.state) {
    case FileRead::absent:
        return;
    case FileRead::unreadable:
        m_leftAlone = true;
        qWarning("velmora: cannot read the settings file %s (%s); the defaults apply until the next start "
                 "and the file is left as it is",
                 qPrintable(m_path), qPrintable(read.reason));
        return;
    case FileRead::noText: {
        const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        QString target = m_path + QStringLiteral(".damaged-") + stamp;
        // Looks for a free name, since QFile::rename() does not overwrite: first the plain stamp,
        // then the stamp with -1, -2 and so on.
        for (int n = 1; QFileInfo::exists(target); ++n)
            target = m_path + QStringLiteral(".damaged-%1-%2").arg(stamp).arg(n);
        // Once the file is moved, its path is free, and the next edit() finds it absent and writes
        // a new one.
        if (QFile::rename(m_path, target)) {
            m_setAside = target;
            qWarning("velmora: the settings file %s is not text; it was kept as %s and the defaults apply",
                     qPrintable(m_path), qPrintable(target));
        } else {
            m_leftAlone = true;
            qWarning(
                "velmora: the settings file %s is not text and cannot be moved aside; the defaults apply "
                "until the next start and the file is left as it is",
                qPrintable(m_path));
        }
        return;
    }
    case FileRead::text:
        m_doc = IniDocument(read.bytes);
        if (const auto stray = m_doc.strayLines(); !stray.empty())
            qWarning("velmora: the settings file %s: line %s is not a setting (key=value) and is ignored",
                     qPrintable(m_path), qPrintable(lineList(stray)));
        return;
    }
}

QString SettingsStore::defaultPath() {
    // The generic location carries no application name, so the folder is added here.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/velmora/velmora.conf");
}

SettingsStore& SettingsStore::shared() {
    static SettingsStore store(defaultPath());
    return store;
}

QVariant SettingsStore::value(const QString& key) const {
    return m_doc.value(key);
}

void SettingsStore::setValue(const QString& key, const QVariant& value) {
    edit([&](IniDocument& doc) { doc.setValue(key, value); });
}

void SettingsStore::remove(const QString& key) {
    edit([&](IniDocument& doc) { doc.remove(key); });
}

void SettingsStore::removeWhere(const std::function<bool(const QString&)>& which) {
    // The keys are those found after edit() has reread the file, so keys added by hand meanwhile
    // are offered to the predicate too.
    edit([&](IniDocument& doc) {
        for (const QString& key : doc.keys())
            if (which(key)) doc.remove(key);
    });
}

void SettingsStore::edit(const std::function<void(IniDocument&)>& change) {
    // Start from what the file holds now, so that a hand edit made meanwhile is kept.
    const FileRead now = m_leftAlone ? FileRead{FileRead::unreadable, {}, {}} : readFile(m_path);
    // If the file was deleted meanwhile, m_doc stays as it is, and the next write brings back the
    // settings held in memory.
    if (now.state == FileRead::text) m_doc = IniDocument(now.bytes);
    // Applied whatever the state of the file, so value() returns the new setting even when the
    // file is unreadable. A file that stopped being text since the start is not moved aside here,
    // just not written.
    change(m_doc);
    // Unreadable (from the start or since): the session's values live in memory only.
    if (now.state != FileRead::text && now.state != FileRead::absent) return;
    const QByteArray text = m_doc.text();
    if (text == now.bytes) return; // nothing changed, or nothing to write into a missing file

    QString error;
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QSaveFile file(m_path);
    // commit() runs only after a complete write; without it QSaveFile discards its temporary file
    // and the old settings stay.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        error = file.errorString();
    // Warns once per store, not at each failing change.
    if (!error.isEmpty() && !m_toldWriteFailure) {
        m_toldWriteFailure = true;
        qWarning("velmora: cannot save the settings file %s (%s); changes last until Velmora quits",
                 qPrintable(m_path), qPrintable(error));
    }
}

} // namespace velmora
