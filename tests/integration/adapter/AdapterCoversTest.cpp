// Covers from mpris:artUrl through the real adapter: what is read, what is refused without
// reading, and that a slow cover never holds up a title.
#include "AdapterHarness.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <sys/stat.h>

using namespace adapter_test;

namespace {

const QString kArtwork = QStringLiteral("artworkData");
const QString kTitle = QStringLiteral("title");

// Makes 3000 bytes that are no real picture, since the adapter is expected to carry covers without
// decoding them. Each byte is the seed plus seven times its index, wrapped to eight bits: 'f'
// (102) gives 102, 109, 116 and so on. As 7 is odd, every byte value occurs, zero and newline
// included, and two different seeds differ at each index.
QByteArray coverBytes(char seed) {
    QByteArray bytes(3000, seed);
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(seed + i * 7);
    return bytes;
}

// Returns the full path, or an empty string when the file cannot be opened. The file is closed on
// return, so its bytes are written out before a player announces it.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    QFile f(dir.filePath(name));
    if (!f.open(QIODevice::WriteOnly)) return {};
    f.write(bytes);
    return f.fileName();
}

// Serves /ok (a cover), /missing (404), /huge (announces 50 MB), /slow (never answers).
class CoverServer : public QObject {
public:
    QByteArray cover = coverBytes('h');

    // The system picks a free port. The server lives in the test's own process, so it answers only
    // while the event loop runs, as it does inside the QTRY macros and qWait.
    bool listen() {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, so the queue is emptied each
            // time.
            while (QTcpSocket* s = m_server.nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [this, s] { answer(s); });
            }
        });
        return m_server.listen(QHostAddress::LocalHost);
    }
    // Usable only after listen(), as the port is 0 before that.
    QString url(const char* path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(QLatin1String(path));
    }

private:
    void answer(QTcpSocket* s) {
        // Peeking leaves an incomplete request in the socket's buffer, so the next readyRead sees
        // it again from the start. Once the blank line has come the request is consumed, and it is
        // answered no more than once.
        const QByteArray request = s->peek(4096);
        if (!request.contains("\r\n\r\n")) return;
        s->readAll();
        // "GET /ok HTTP/1.1" splits at the spaces into three parts, of which the second is the
        // path.
        const QByteArray path = request.split(' ').value(1);
        if (path == "/ok") {
            s->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " +
                     QByteArray::number(cover.size()) + "\r\nConnection: close\r\n\r\n" + cover);
        } else if (path == "/missing") {
            s->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        } else if (path == "/huge") {
            // Announces 50000000 bytes, sends 3000 and keeps the connection open, so the transfer
            // never completes by itself.
            s->write("HTTP/1.1 200 OK\r\nContent-Length: 50000000\r\nConnection: close\r\n\r\n" + cover);
            return; // and nothing more
        } else {
            return; // /slow: never answers
        }
        // Closes only after the bytes already written have been sent.
        s->disconnectFromHost();
    }

    QTcpServer m_server;
};

} // namespace

// Each case puts a URL into the player's track and looks for the same bytes, as base64, under
// artworkData in the merged stream. The cover server and the temporary directory are shared by all
// cases, so file names must not clash between them.
class AdapterCoversTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    CoverServer m_server;

private slots:
    void initTestCase() {
        QVERIFY2(qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"), "needs the private session bus");
        QVERIFY(m_dir.isValid());
        // Must come before the rows are built, because they contain the server's port.
        QVERIFY(m_server.listen());
    }

    void coverIsCarried_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QByteArray>("expected"); // empty: no cover

        const QByteArray fileCover = coverBytes('f');
        const QString file = writeFile(m_dir, "cover file.png", fileCover);
        QTest::newRow("file") << QUrl::fromLocalFile(file).toString() << fileCover;
        QTest::newRow("file, localhost")
            << "file://localhost" + QUrl::fromLocalFile(file).path() << fileCover;
        // The path does exist on this machine, so only the foreign host name can be the reason for
        // refusing it.
        QTest::newRow("file, other host")
            << "file://elsewhere" + QUrl::fromLocalFile(file).path() << QByteArray();
        QTest::newRow("file, missing")
            << QUrl::fromLocalFile(m_dir.filePath("nothing.png")).toString() << QByteArray();
        QTest::newRow("directory") << QUrl::fromLocalFile(m_dir.path()).toString() << QByteArray();
        // Reading this device never reaches an end, so it has to be refused by its type and not by
        // its content.
        QTest::newRow("device") << "file:///dev/zero" << QByteArray();

        // Opening a fifo for reading normally blocks until a writer appears, and none ever does
        // here. An adapter that tried it would hang, and the next title would not arrive.
        const QString fifo = m_dir.filePath("cover.fifo");
        ::mkfifo(QFile::encodeName(fifo).constData(), 0600);
        QTest::newRow("fifo") << QUrl::fromLocalFile(fifo).toString() << QByteArray();

        QFile huge(m_dir.filePath("huge.png"));
        // One byte over the limit: 20 * 1024 * 1024 + 1 = 20971521.
        if (huge.open(QIODevice::WriteOnly)) huge.resize(20 * 1024 * 1024 + 1); // sparse
        QTest::newRow("file over 20 MB") << QUrl::fromLocalFile(huge.fileName()).toString() << QByteArray();

        const QByteArray dataCover = coverBytes('d');
        QTest::newRow("data, base64")
            << "data:image/png;base64," + QString::fromLatin1(dataCover.toBase64()) << dataCover;
        // The percent escape is decoded, %20 to a space, and a media type that is not an image is
        // carried as well.
        QTest::newRow("data, percent") << "data:text/plain,hello%20world" << QByteArray("hello world");

        QTest::newRow("http") << m_server.url("/ok") << m_server.cover;
        QTest::newRow("http 404") << m_server.url("/missing") << QByteArray();
        QTest::newRow("http over the cap") << m_server.url("/huge") << QByteArray();
        QTest::newRow("unknown scheme") << "ftp://127.0.0.1/cover.png" << QByteArray();
    }
    void coverIsCarried() {
        QFETCH(QString, url);
        QFETCH(QByteArray, expected);
        Player player(QStringLiteral("covers"));
        QVERIFY(player.start());
        player.track({{"title", "With cover"}, {"trackid", "/c/1"}, {"artUrl", url}});
        Stream stream;
        QVERIFY(stream.start());
        QTRY_COMPARE_WITH_TIMEOUT(stream.state().value(kTitle), QJsonValue("With cover"), 5000);
        if (expected.isEmpty()) {
            // The title is already there, so a cover that was wrongly accepted gets another half
            // second to show up before its absence is checked.
            QTest::qWait(500);
            QVERIFY(!stream.state().contains(kArtwork));
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(stream.state().value(kArtwork),
                                      QJsonValue(QString::fromLatin1(expected.toBase64())), 5000);
        }
        // Whatever the cover did, the stream still follows the player.
        player.track({{"title", "Next"}, {"trackid", "/c/2"}});
        QTRY_COMPARE_WITH_TIMEOUT(stream.state().value(kTitle), QJsonValue("Next"), 5000);
        // The second track has no artUrl, so the first one's cover must be gone once the new title
        // shows.
        QVERIFY(!stream.state().contains(kArtwork));
        QCOMPARE(stream.stop(), 0);
    }

    // A server that never answers delays neither the title nor the next track's cover.
    void slowServerHoldsNothingUp() {
        Player player(QStringLiteral("slowcover"));
        QVERIFY(player.start());
        Stream stream;
        QVERIFY(stream.start());
        // Waits for the opening line, so that the track below arrives as a change on a running
        // stream.
        QTRY_COMPARE_WITH_TIMEOUT(stream.lines().size(), 1, 5000);

        player.track({{"title", "Slow"}, {"trackid", "/s/1"}, {"artUrl", m_server.url("/slow")}});
        QTRY_COMPARE_WITH_TIMEOUT(stream.state().value(kTitle), QJsonValue("Slow"),
                                  5000); // the server's timeout is 10 s
        QVERIFY(!stream.state().contains(kArtwork));

        // Sent while the request for /slow is still open: this cover must overtake it and not
        // queue behind it.
        player.track({{"title", "Quick"}, {"trackid", "/s/2"}, {"artUrl", m_server.url("/ok")}});
        QTRY_COMPARE_WITH_TIMEOUT(stream.state().value(kTitle), QJsonValue("Quick"), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(stream.state().value(kArtwork),
                                  QJsonValue(QString::fromLatin1(m_server.cover.toBase64())), 5000);
        QCOMPARE(stream.stop(), 0);
    }

    // The same cover is neither fetched nor sent again for the next track; another one replaces
    // it, and a track without one clears it.
    void sameCoverIsNotSentTwice() {
        const QByteArray first = coverBytes('1');
        const QByteArray second = coverBytes('2');
        const QString firstUrl = QUrl::fromLocalFile(writeFile(m_dir, "first.png", first)).toString();
        const QString secondUrl = QUrl::fromLocalFile(writeFile(m_dir, "second.png", second)).toString();

        Player player(QStringLiteral("album"));
        QVERIFY(player.start());
        player.track({{"title", "Track 1"}, {"trackid", "/al/1"}, {"artUrl", firstUrl}});
        player.command("status Playing");
        Stream stream;
        QVERIFY(stream.start());
        QTRY_COMPARE_WITH_TIMEOUT(stream.state().value(kArtwork),
                                  QJsonValue(QString::fromLatin1(first.toBase64())), 5000);

        // Index of the first line that will come after the track change; earlier lines do carry
        // the cover and must be left out.
        int before = stream.lines().size();
        player.track({{"title", "Track 2"}, {"trackid", "/al/2"}, {"artUrl", firstUrl}});
        QTRY_COMPARE_WITH_TIMEOUT(stream.state().value(kTitle), QJsonValue("Track 2"), 5000);
        // The title may come before its cover, so a repeated cover gets time to arrive before the
        // lines are searched.
        QTest::qWait(300);
        for (int i = before; i < stream.lines().size(); ++i)
            QVERIFY(!payloadOf(stream.lines()[i]).contains(kArtwork));
        // A diff that leaves the key out keeps the old value, so the cover is still in the merged
        // state although it was not sent again.
        QCOMPARE(stream.state().value(kArtwork), QJsonValue(QString::fromLatin1(first.toBase64())));

        player.track({{"title", "Track 3"}, {"trackid", "/al/3"}, {"artUrl", secondUrl}});
        QTRY_COMPARE_WITH_TIMEOUT(stream.state().value(kArtwork),
                                  QJsonValue(QString::fromLatin1(second.toBase64())), 5000);

        before = stream.lines().size();
        player.track({{"title", "Track 4"}, {"trackid", "/al/4"}});
        QTRY_COMPARE_WITH_TIMEOUT(stream.state().value(kTitle), QJsonValue("Track 4"), 5000);
        QVERIFY(!stream.state().contains(kArtwork));
        // The first line after the change must carry an explicit null. A key that is merely absent
        // reads as Undefined, which does not equal Null, and a reader would go on showing the old
        // cover.
        QCOMPARE(payloadOf(stream.lines().at(before)).value(kArtwork), QJsonValue(QJsonValue::Null));
        QCOMPARE(stream.stop(), 0);
    }
};

QTEST_GUILESS_MAIN(AdapterCoversTest)
#include "AdapterCoversTest.moc"
