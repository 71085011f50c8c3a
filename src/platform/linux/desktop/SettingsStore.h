#pragma once

#include "platform/KeyValueStore.h"
#include "platform/linux/desktop/IniDocument.h"

#include <functional>

namespace velmora {

// The user's settings: an INI file under the XDG config directory that the user may edit by hand.
// It is written only when a value changes, through a temporary file and a rename (a crash leaves
// the old or the new file), and each write changes only the lines of that key: comments, keys it
// does not know and values of other types stay byte for byte. Edits made to the file while the
// program runs are kept too: a write starts from what the file holds then.
//
// A file that cannot be read (permissions, not a file, too large) is left as it is: the session
// runs on the defaults and writes nothing. A file that is no text (NUL bytes, not UTF-8) is moved
// aside and the store starts empty. Either way, one line on standard error says so. Lines that
// are no setting are ignored (one line names them) and kept.
class SettingsStore final : public KeyValueStore {
public:
    explicit SettingsStore(const QString& filePath);

    // $XDG_CONFIG_HOME/velmora/velmora.conf (~/.config when unset).
    static QString defaultPath();
    // The store over defaultPath(), opened once on first use.
    static SettingsStore& shared();

    QVariant value(const QString& key) const override;
    void setValue(const QString& key, const QVariant& value) override;
    void remove(const QString& key) override;
    bool foundUnreadableFile() const override { return m_leftAlone || !m_setAside.isEmpty(); }

    QStringList keys() const { return m_doc.keys(); }
    // Removes every key for which `which` is true, with one write.
    void removeWhere(const std::function<bool(const QString& key)>& which);

    QString filePath() const { return m_path; }
    // Where a damaged file was moved at start-up; empty when the file was sound or absent.
    QString setAsidePath() const { return m_setAside; }

    // Larger files are not read: no settings file is this large, and memory stays bounded.
    static constexpr qint64 maxFileBytes = 16 * 1024 * 1024;

private:
    void edit(const std::function<void(IniDocument&)>& change);

    QString m_path;
    QString m_setAside;
    IniDocument m_doc;
    bool m_leftAlone = false; // the file could not be read: nothing is written this session
    bool m_toldWriteFailure = false;
};

} // namespace velmora
