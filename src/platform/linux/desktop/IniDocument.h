#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>
#include <vector>

namespace velmora {

// The text of an INI file as its lines, read the way QSettings reads them (keys of "[General]" or
// before any section are top-level, others are "section/key"; the last of duplicated keys wins; a
// ';' outside quotes starts a comment) and edited one line at a time. Everything that is not
// edited (comments, blank lines, other keys, lines that are no setting at all, line endings) stays
// byte for byte.
class IniDocument {
public:
    // Lines of `text`, which must be UTF-8 (the caller checks).
    explicit IniDocument(const QByteArray& text = {});

    QByteArray text() const;
    // Every key once, in the order of first appearance.
    QStringList keys() const;
    // The value of the last line of `key`: a QString, or an UnreadValue for a value written as
    // another type ("@Variant(…)", "@ByteArray(…)"); invalid when the key is absent.
    QVariant value(const QString& key) const;
    // Rewrites the value part of the line that is read for `key` (keeping what precedes it and a
    // trailing comment), or adds a line at the end of the key's section.
    void setValue(const QString& key, const QVariant& value);
    // Removes every line of `key`, and the header of a section left without keys or comments.
    void remove(const QString& key);
    // 1-based numbers of the lines that are neither blank, a comment, a [section] nor key=value.
    std::vector<int> strayLines() const;

    // The text QSettings would read back as `value` (quoted and escaped only where needed).
    static QByteArray encode(const QVariant& value);

private:
    enum class Kind { blank, comment, section, entry, stray };
    struct Line {
        QByteArray bytes; // without its '\n' (a '\r' stays)
        Kind kind = Kind::blank;
        QString key;            // full key of an entry; section name of a section ("" for General)
        qsizetype valueAt = 0;  // entry: where the value's text starts in `bytes`
        qsizetype valueEnd = 0; // entry: where it ends (before a trailing comment or '\r')
    };
    static Line parseLine(QByteArray bytes, const QString& section);
    std::optional<size_t> lastLineOf(const QString& key) const;
    size_t insertionPoint(const QString& section) const;

    std::vector<Line> m_lines;
    bool m_endsWithNewline = true;
};

} // namespace velmora
