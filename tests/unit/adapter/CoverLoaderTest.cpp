// What the cover loader reads from local files and data: addresses, and what it refuses.
#include "adapter/CoverLoader.h"

#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace velmora::adapter;

// Exercises the two readers, each of which takes a byte limit and returns an optional. For local
// files an empty result and a refusal are different outcomes; for data addresses an empty payload
// is itself a refusal.
class CoverLoaderTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // Resizing sets the length without writing the bytes, so a file of 20 MB costs little on a
    // file system that supports holes. Gives an empty path when the file can't be made.
    QString sparseFile(const QString& name, qint64 size) {
        QFile f(m_dir.filePath(name));
        if (!f.open(QIODevice::WriteOnly) || !f.resize(size)) return {};
        return f.fileName();
    }

private slots:
    void localFile() {
        const QString small = m_dir.filePath("small.png");
        QFile f(small);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("cover");
        // Flushes the buffered bytes to disk before the reader opens the file by its path.
        f.close();
        QCOMPARE(CoverLoader::readLocalFile(small, 100), QByteArray("cover"));
        // The limit is inclusive: the 5 bytes of "cover" pass at 5 and are refused at 4.
        QCOMPARE(CoverLoader::readLocalFile(small, 5), QByteArray("cover"));
        QVERIFY(!CoverLoader::readLocalFile(small, 4));
        const QString empty = sparseFile("empty.png", 0);
        // An empty regular file is a successful read of no bytes.
        QCOMPARE(CoverLoader::readLocalFile(empty, 100), QByteArray());
    }

    void theLimitIsTwentyMegabytes() {
        const qint64 limit = CoverLoader::maxCoverBytes;
        QCOMPARE(limit, 20 * 1024 * 1024);
        const auto atLimit = CoverLoader::readLocalFile(sparseFile("at.png", limit), limit);
        // Stops the test here on a refusal, before the optional is dereferenced below.
        QVERIFY(atLimit);
        QCOMPARE(atLimit->size(), limit);
        QVERIFY(!CoverLoader::readLocalFile(sparseFile("over.png", limit + 1), limit));
    }

    // None of these may be opened for reading, let alone read: a FIFO without a writer would
    // block, a device may never end.
    void refusesWhatIsNotARegularFile_data() {
        QTest::addColumn<QString>("path");
        // Made in the data function, which Qt Test runs before the rows, so the FIFO exists when
        // its row is read.
        const QString fifo = m_dir.filePath("fifo");
        ::mkfifo(QFile::encodeName(fifo).constData(), 0600);
        QTest::newRow("fifo") << fifo;
        QTest::newRow("device") << "/dev/zero";
        QTest::newRow("directory") << m_dir.path();
        QTest::newRow("missing") << m_dir.filePath("missing");
        QTest::newRow("empty path") << QString();
    }
    void refusesWhatIsNotARegularFile() {
        QFETCH(QString, path);
        QVERIFY(!CoverLoader::readLocalFile(path, CoverLoader::maxCoverBytes));
    }

    void dataUrl_data() {
        QTest::addColumn<QByteArray>("url");
        QTest::addColumn<QByteArray>("expected"); // empty: refused
        QTest::newRow("base64") << QByteArray("data:image/png;base64,QUJDRA==") << QByteArray("ABCD");
        QTest::newRow("base64, upper case")
            << QByteArray("data:image/png;BASE64,QUJDRA==") << QByteArray("ABCD");
        QTest::newRow("base64 with line breaks")
            << QByteArray("data:image/png;base64,QUJD\nRA==") << QByteArray("ABCD");
        // %3D stands for "=", so the percent signs have to be decoded before the base64.
        QTest::newRow("base64 percent-encoded")
            << QByteArray("data:;base64,QUJDRA%3D%3D") << QByteArray("ABCD");
        // Without base64 the text itself is the data, and %42 is "B".
        QTest::newRow("percent-encoded") << QByteArray("data:,A%42CD") << QByteArray("ABCD");
        QTest::newRow("no comma") << QByteArray("data:image/png;base64") << QByteArray();
        QTest::newRow("no data") << QByteArray("data:image/png;base64,") << QByteArray();
        QTest::newRow("not data") << QByteArray("file:///x") << QByteArray();
        // Nine bytes against the limit of 8 that dataUrl() passes.
        QTest::newRow("over the limit") << QByteArray("data:,ABCDEFGHI") << QByteArray();
    }
    void dataUrl() {
        QFETCH(QByteArray, url);
        QFETCH(QByteArray, expected);
        // The limit applies to decoded bytes: "QUJDRA%3D%3D" is 12 characters long but passes, as
        // it yields 4.
        const auto bytes = CoverLoader::decodeDataUrl(url, 8);
        if (expected.isEmpty())
            QVERIFY(!bytes);
        else
            QCOMPARE(bytes, expected);
    }
};

// Runs on QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(CoverLoaderTest)
#include "CoverLoaderTest.moc"
