#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThreadPool>

#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace velmora::adapter {

// Covers from mpris:artUrl, loaded off the output path: a title change never waits for a cover.
// file:// (a regular file only), data: and http(s):// addresses are read; anything else has no
// cover. The cover last asked for is kept, so the same address is never fetched twice in a row.
class CoverLoader final : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 maxCoverBytes = 20 * 1024 * 1024;
    static constexpr int httpTimeoutMs = 10'000;

    explicit CoverLoader(QObject* parent = nullptr);
    ~CoverLoader() override;

    // Asks for the cover at `url` (empty: no cover). Asking again for the current address does nothing.
    void want(const QString& url);
    // The current address's cover in base64, or empty while it loads or when it could not be had.
    const QByteArray& base64() const { return m_base64; }

    // The bytes of a regular local file of at most `maxBytes`; FIFOs, devices, directories and
    // larger files are refused without reading (and without an open that could block).
    static std::optional<QByteArray> readLocalFile(const QString& path, qint64 maxBytes);
    // The bytes of a data: address (base64 or percent-encoded) of at most `maxBytes` once decoded.
    static std::optional<QByteArray> decodeDataUrl(const QByteArray& url, qint64 maxBytes);

signals:
    // The current address's cover has arrived.
    void loaded();

private:
    void loadInPool(const QString& url);
    void fetch(const QString& url);
    void finish(quint64 generation, const QByteArray& base64);
    void abortFetch();

    QString m_url;
    QByteArray m_base64;
    quint64 m_generation = 0;
    QNetworkAccessManager* m_network = nullptr; // made on the first http cover
    QPointer<QNetworkReply> m_reply;
    QThreadPool m_pool; // last: waits for running loads before the rest goes away
};

} // namespace velmora::adapter
