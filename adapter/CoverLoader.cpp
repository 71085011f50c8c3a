/*
 * Turns a cover address into base64 text, for one current address at a time. want() drops the
 * previous result, raises the generation and hands the address to a pool task (file, data) or to a
 * network transfer (http, https); both end in finish() on the object's own thread. Each load
 * carries the generation it began with, and a result whose number is no longer current is
 * discarded, so a slow old cover cannot replace a newer one. Failures are silent: the cover stays
 * empty and loaded() is not emitted.
 */
#include "adapter/CoverLoader.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora::adapter {
namespace {

bool isAcceptableFile(const struct stat& st, qint64 maxBytes) {
    return S_ISREG(st.st_mode) && st.st_size >= 0 && st.st_size <= maxBytes;
}

} // namespace

CoverLoader::CoverLoader(QObject* parent) : QObject(parent) {
    // One loader thread that stays parked between covers instead of expiring (an expiry is a wake-up).
    m_pool.setMaxThreadCount(1);
    m_pool.setExpiryTimeout(-1);
}

CoverLoader::~CoverLoader() {
    abortFetch();
    // Pool tasks use this object, so they must have ended before its members go. A finish() they
    // have already queued is dropped together with the object.
    m_pool.waitForDone();
}

std::optional<QByteArray> CoverLoader::readLocalFile(const QString& path, qint64 maxBytes) {
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    // Checked before opening: opening a FIFO or a device can block or have side effects.
    if (name.isEmpty() || ::stat(name.constData(), &st) != 0 || !isAcceptableFile(st, maxBytes))
        return std::nullopt;
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    // The path may have been replaced in between.
    if (::fstat(fd, &st) != 0 || !isAcceptableFile(st, maxBytes)) {
        ::close(fd);
        return std::nullopt;
    }
    // The spare byte tells end of file from growth. For a file of 100 bytes the buffer holds 101:
    // after 100 bytes the next read returns 0 and the loop ends, but if a further byte arrives,
    // total reaches 101 and the file is refused. A file that shrank just gives fewer bytes.
    QByteArray bytes(qsizetype(st.st_size) + 1, Qt::Uninitialized);
    qsizetype total = 0;
    for (;;) {
        const ssize_t n = ::read(fd, bytes.data() + total, size_t(bytes.size() - total));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        total += n;
        if (total == bytes.size()) {
            // Grew while being read: refuse rather than read on without a bound.
            ::close(fd);
            return std::nullopt;
        }
    }
    ::close(fd);
    bytes.truncate(total);
    return bytes;
}

std::optional<QByteArray> CoverLoader::decodeDataUrl(const QByteArray& url, qint64 maxBytes) {
    if (!url.startsWith("data:")) return std::nullopt;
    const qsizetype comma = url.indexOf(',');
    if (comma < 0) return std::nullopt;
    const QByteArray header = url.mid(5, comma - 5).toLower();
    const QByteArrayView text = QByteArrayView(url).sliced(comma + 1);
    // Percent-encoded base64 is at most 4 times its data; anything longer cannot fit the bound.
    if (text.size() > 4 * maxBytes) return std::nullopt;
    QByteArray bytes = QByteArray::fromPercentEncoding(text.toByteArray());
    // Percent-decoding comes first because the base64 characters +, / and = may arrive escaped, as
    // in %2B. The header is in lower case by now, so ;BASE64 matches too.
    if (header.endsWith(";base64")) bytes = QByteArray::fromBase64(bytes);
    if (bytes.isEmpty() || bytes.size() > maxBytes) return std::nullopt;
    return bytes;
}

void CoverLoader::want(const QString& url) {
    // A failed address also counts as the current one, so it is not tried again until a different
    // one has been asked for.
    if (url == m_url) return;
    m_url = url;
    // Raised before abortFetch(): aborting emits finished at once, and the handler knows the old
    // transfer by its outdated generation.
    ++m_generation;
    m_base64.clear();
    abortFetch();
    if (url.isEmpty()) return;

    const QString scheme = QUrl(url).scheme().toLower();
    if (scheme == u"http" || scheme == u"https")
        fetch(url);
    else if (scheme == u"file" || scheme == u"data")
        loadInPool(url);
}

void CoverLoader::loadInPool(const QString& url) {
    const quint64 generation = m_generation;
    m_pool.start([this, url, generation] {
        std::optional<QByteArray> bytes;
        if (url.startsWith(u"data:", Qt::CaseInsensitive)) {
            bytes = decodeDataUrl(url.toUtf8(), maxCoverBytes);
        } else {
            const QUrl parsed(url);
            const QString host = parsed.host();
            if (parsed.isLocalFile() && (host.isEmpty() || host == u"localhost"))
                bytes = readLocalFile(parsed.path(), maxCoverBytes);
        }
        const QByteArray base64 = bytes ? bytes->toBase64() : QByteArray();
        // The task works on its own copies and hands the result back through a queued call,
        // because m_generation and m_base64 have no lock and belong to the object's thread.
        QMetaObject::invokeMethod(
            this, [this, generation, base64] { finish(generation, base64); }, Qt::QueuedConnection);
    });
}

void CoverLoader::fetch(const QString& url) {
    if (!m_network) {
        m_network = new QNetworkAccessManager(this);
        m_network->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    }
    QNetworkRequest request{QUrl(url)};
    request.setMaximumRedirectsAllowed(5);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    QNetworkReply* reply = m_network->get(request);
    m_reply = reply;

    const quint64 generation = m_generation;
    auto received = std::make_shared<QByteArray>();
    // One deadline for the whole transfer, so that a server that trickles cannot hold it open.
    QTimer::singleShot(httpTimeoutMs, reply, &QNetworkReply::abort);
    connect(reply, &QNetworkReply::metaDataChanged, reply, [reply] {
        bool known = false;
        // Stops an oversized body early when the server announces its length. The header may be
        // absent, so the bytes are counted as they arrive as well.
        const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (known && length > maxCoverBytes) reply->abort();
    });
    connect(reply, &QNetworkReply::readyRead, reply, [reply, received] {
        if (received->size() + reply->bytesAvailable() > maxCoverBytes) {
            reply->abort();
            return;
        }
        received->append(reply->readAll());
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, received, generation] {
        reply->deleteLater();
        if (generation != m_generation) return;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // An abort by the deadline or by a size check also ends up here, as an error, and leaves
        // the cover empty.
        if (reply->error() != QNetworkReply::NoError || status < 200 || status > 299) return;
        if (received->size() + reply->bytesAvailable() > maxCoverBytes) return;
        received->append(reply->readAll());
        if (received->isEmpty()) return;
        // Encoding megabytes is kept off the thread that writes the lines.
        m_pool.start([this, generation, bytes = std::move(*received)] {
            const QByteArray base64 = bytes.toBase64();
            QMetaObject::invokeMethod(
                this, [this, generation, base64] { finish(generation, base64); }, Qt::QueuedConnection);
        });
    });
}

void CoverLoader::finish(quint64 generation, const QByteArray& base64) {
    // Empty text means the load failed. want() has already cleared m_base64, so there is nothing
    // to undo.
    if (generation != m_generation || base64.isEmpty()) return;
    m_base64 = base64;
    emit loaded();
}

void CoverLoader::abortFetch() {
    if (QNetworkReply* reply = m_reply) {
        // Let go first, so that nothing running inside abort(), which emits finished
        // synchronously, still finds the old transfer here.
        m_reply = nullptr;
        reply->abort();
    }
}

} // namespace velmora::adapter
