// Framing, merging and interpretation of the adapter's output, fed as the pipe delivers it.
#include "nowplaying/StreamReader.h"
#include "ImageFixtures.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QTextBoundaryFinder>

using namespace velmora;
using velmora::test::artworkText;
using velmora::test::solidImage;

namespace {

// The time the injected clock reports. It differs from the timestamp in kFull, so a test can tell
// a timestamp taken from the payload from one filled in by the clock.
constexpr double kClock = 1'700'000'123.5;

// A reader that records what it delivers.
struct Recorder {
    // Declared before the reader, whose callback writes into it, so it is built first and
    // destroyed last. The callback also captures this, so a copied Recorder would hold a reader
    // still recording into the original.
    std::vector<StreamReader::Update> updates;
    StreamReader reader;
    explicit Recorder(qsizetype maxLine = StreamReader::defaultMaxLineBytes)
        : reader([this](StreamReader::Update u) { updates.push_back(std::move(u)); }, [] { return kClock; },
                 maxLine) {}
    void feed(const QByteArray& bytes) { reader.feed(bytes); }
    // An update without info yields an empty string, so a missing track and an empty title look
    // alike here. An index past the end throws, because at() checks its range.
    QString title(size_t i) const { return updates.at(i).info ? updates.at(i).info->title : QString(); }
};

// The newline is what completes a line for the reader; without it the bytes just wait in the
// buffer.
QByteArray line(const QByteArray& json) {
    return json + '\n';
}

// The state that a JSON object's entries make.
StreamReader::State stateOf(const QByteArray& json) {
    // A JSON null is copied as an entry holding null, not left out. Text that does not parse gives
    // an empty object and so an empty state.
    StreamReader::State state;
    const QJsonObject o = QJsonDocument::fromJson(json).object();
    for (auto it = o.begin(); it != o.end(); ++it)
        state.emplace(it.key(), it.value());
    return state;
}

// The title is pasted in without escaping, so it must hold no quotes, backslashes or control
// characters. The wrapping adds exactly 24 bytes, which the line-length test relies on.
QByteArray titled(const QByteArray& title) {
    return "{\"payload\":{\"title\":\"" + title + "\"}}";
}

// `json` (an object with a payload) with "artworkData" added to its payload.
QByteArray withArtwork(const QByteArray& json, const QString& art) {
    QJsonObject root = QJsonDocument::fromJson(json).object();
    // toObject() returns a copy, so the changed payload has to be inserted into the root again.
    // Compact output then keeps the result on one line, as the framing requires.
    QJsonObject payload = root.value("payload").toObject();
    payload.insert("artworkData", art);
    root.insert("payload", payload);
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

// A full payload without artwork. The pieces join into one line with no newline inside. In seconds
// it reads as duration 200, elapsed 30 and timestamp 1700000000.
const QByteArray kFull =
    R"({"type":"data","payload":{"title":"Song","artist":"Band","album":"LP",)"
    R"("bundleIdentifier":"org.example.player","playing":true,"durationMicros":200000000,)"
    R"("elapsedTimeMicros":30000000,"timestampEpochMicros":1700000000000000,)"
    R"("playbackRate":1}})";

} // namespace

// Most tests push bytes through a Recorder and check the updates that come out, the reader's
// merged state, or both. A complete line is parsed, its payload replaces or amends the state, and
// the state is then interpreted as a track plus artwork. State carries over from line to line, so
// the order of the feeds inside a test matters, and each run starts with a fresh Recorder. The
// parseNowPlaying rows skip the framing and hand a state straight to the static function.
class StreamReaderTest : public QObject {
    Q_OBJECT

private slots:
    void framing_data() {
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<QStringList>("titles");
        const QByteArray a = R"({"payload":{"title":"A"}})", b = R"({"payload":{"title":"B"}})",
                         c = R"({"payload":{"title":"C"}})";
        QTest::newRow("three lines in one chunk")
            << QList<QByteArray>{a + '\n' + b + '\n' + c + '\n'} << QStringList{"A", "B", "C"};
        // The second chunk ends A and begins B. B's last byte arrives in the third chunk, but no
        // newline follows, so only A is delivered.
        QTest::newRow("split inside a line")
            << QList<QByteArray>{a.left(7), a.mid(7) + "\n" + b.left(3), b.mid(3)} << QStringList{"A"};
        // A newline arriving alone must complete the line buffered from the chunk before.
        QTest::newRow("split at the newline") << QList<QByteArray>{a, "\n", b, "\n"} << QStringList{"A", "B"};
        QTest::newRow("one byte at a time") << [&] {
            QList<QByteArray> bytes;
            for (char ch : a + '\n')
                bytes << QByteArray(1, ch);
            return bytes;
        }() << QStringList{"A"};
        QTest::newRow("empty lines skipped")
            << QList<QByteArray>{"\n\n" + a + "\n\n\n" + b + "\n"} << QStringList{"A", "B"};
        // The carriage return stays at the end of the line, where JSON allows whitespace, so no
        // special stripping is needed.
        QTest::newRow("carriage return is whitespace") << QList<QByteArray>{a + "\r\n"} << QStringList{"A"};
        QTest::newRow("no newline yet") << QList<QByteArray>{a} << QStringList{};
    }
    void framing() {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(QStringList, titles);
        Recorder r;
        for (const QByteArray& chunk : chunks)
            r.feed(chunk);
        QStringList seen;
        for (size_t i = 0; i < r.updates.size(); ++i)
            seen << r.title(i);
        QCOMPARE(seen, titles);
    }

    void droppedLines_data() {
        QTest::addColumn<QByteArray>("bad");
        // The object lacks its last brace. The literals are wrapped in QByteArray because Qt Test
        // stores a bare string literal in a row as a QString, which would not match the column
        // type.
        QTest::newRow("invalid JSON") << QByteArray(R"({"payload":{"title":"X"})");
        QTest::newRow("array") << QByteArray(R"([{"payload":{"title":"X"}}])");
        QTest::newRow("string") << QByteArray("\"payload\"");
        QTest::newRow("no payload") << QByteArray(R"({"title":"X"})");
        QTest::newRow("payload not an object") << QByteArray(R"({"payload":[1,2]})");
        QTest::newRow("payload null") << QByteArray(R"({"payload":null,"diff":true})");
        // The length is passed explicitly, because the leading zero byte would otherwise end the
        // string at once.
        QTest::newRow("binary") << QByteArray("\x00\xff\xfe{", 4);
    }
    void droppedLines() {
        QFETCH(QByteArray, bad);
        Recorder r;
        r.feed(line(kFull));
        // Held as a copy, so the comparison after the bad line is against the old contents and not
        // against the reader's live state.
        const StreamReader::State before = r.reader.state();
        r.feed(line(bad));
        QCOMPARE(r.updates.size(), size_t(1));
        QCOMPARE(r.reader.state(), before);
        // A change set with only a title shows that the reader still handles lines after the bad
        // one.
        r.feed(line(R"({"diff":true,"payload":{"title":"Next"}})"));
        QCOMPARE(r.title(1), QString("Next"));
    }

    void changeSetMerges() {
        Recorder r;
        r.feed(line(kFull));
        r.feed(line(R"({"diff":true,"payload":{"elapsedTimeMicros":5000000}})"));
        QCOMPARE(r.updates.size(), size_t(2));
        // Start from the first update and alter one field: 5000000 microseconds is 5.0 s.
        // Comparing the whole value also proves that the timestamp, rate and the rest survived the
        // merge.
        NowPlaying expected = *r.updates[0].info;
        expected.elapsed = 5.0;
        QCOMPARE(r.updates[1].info, std::optional(expected));
        QVERIFY(!r.updates[1].artworkChanged);

        // null removes a key; nested values replace, never merge.
        r.feed(line(R"({"diff":true,"payload":{"artist":null,"extra":{"a":1}}})"));
        r.feed(line(R"({"diff":true,"payload":{"extra":{"b":2}}})"));
        QCOMPARE(r.updates.back().info->artist, QString());
        // In a change set null erases the key itself, rather than storing a null under it.
        QVERIFY(!r.reader.state().contains("artist"));
        QCOMPARE(r.reader.state().at("extra").toObject(), QJsonObject({{"b", 2}}));

        // Only the boolean true makes a change set; anything else replaces the state.
        r.feed(line(R"({"diff":"true","payload":{"title":"Only"}})"));
        // The string "true" is not the boolean, so the line counts as a full payload and the
        // earlier keys, album included, are gone.
        QCOMPARE(r.reader.state(), stateOf(R"({"title":"Only"})"));
        QCOMPARE(r.updates.back().info->album, QString());
        // A full payload reports the artwork as changed even though there was none before it and
        // none in it.
        QVERIFY(r.updates.back().artworkChanged);
    }

    void emptyPayloads() {
        Recorder r;
        r.feed(line(kFull));
        // An empty change set alters nothing, yet it still produces an update.
        r.feed(line(R"({"diff":true,"payload":{}})"));
        QCOMPARE(r.updates.size(), size_t(2));
        QCOMPARE(r.updates[1].info, r.updates[0].info);
        QVERIFY(!r.updates[1].artworkChanged);

        // Without a title there is no track, so info is empty. The line is still valid and is
        // delivered, which lets a receiver clear what it shows.
        r.feed(line(R"({"payload":{"a":null}})"));
        QCOMPARE(r.updates.size(), size_t(3));
        QVERIFY(!r.updates[2].info);
        QVERIFY(r.updates[2].artworkChanged);
        QVERIFY(r.updates[2].artwork.isNull());
        QCOMPARE(r.reader.state(), stateOf(R"({"a":null})")); // a full payload keeps its nulls
    }

    void artworkClearedOrKept_data() {
        QTest::addColumn<QByteArray>("next");
        QTest::addColumn<bool>("changed");
        QTest::addColumn<bool>("hasArtwork");
        const QString art = artworkText(solidImage(40, 20, Qt::red));
        // Nothing changed, so the update carries no image although the reader's artwork stands. A
        // null image means cleared only when artworkChanged is set.
        QTest::newRow("change set without artwork keeps it")
            << QByteArray(R"({"diff":true,"payload":{"title":"T2"}})") << false << false;
        QTest::newRow("change set with null clears it")
            << QByteArray(R"({"diff":true,"payload":{"artworkData":null}})") << true << false;
        QTest::newRow("full payload without artwork clears it")
            << QByteArray(R"({"payload":{"title":"T"}})") << true << false;
        QTest::newRow("artwork that is not a string clears it")
            << QByteArray(R"({"diff":true,"payload":{"artworkData":42}})") << true << false;
        // Base64 comes in groups of four characters. Here a stray padding sign follows a complete
        // group, so the text must be refused rather than decoded in part.
        QTest::newRow("artwork that is not base64 clears it")
            << QByteArray(R"({"diff":true,"payload":{"artworkData":"QUJD="}})") << true << false;
        QTest::newRow("artwork that is not an image clears it")
            << QByteArray(R"({"diff":true,"payload":{"artworkData":"aGVsbG8gd29ybGQ="}})") << true << false;
        QTest::newRow("change set with new artwork")
            << withArtwork(R"({"diff":true,"payload":{})", art) << true << true;
    }
    void artworkClearedOrKept() {
        QFETCH(QByteArray, next);
        QFETCH(bool, changed);
        QFETCH(bool, hasArtwork);
        Recorder r;
        // The line break inside the base64 must be skipped by the decoder. It does not disturb the
        // framing, because the JSON writer escapes it as \r\n instead of writing a raw newline.
        const QString art =
            artworkText(solidImage(40, 20, Qt::blue)).insert(16, "\r\n"); // wrapped, as base64 often is
        r.feed(line(withArtwork(R"({"payload":{"title":"T"}})", art)));
        // Confirm that artwork and tint were really there first; otherwise the rows that expect
        // them to be cleared would prove nothing.
        QCOMPARE(r.updates[0].artwork.size(), QSize(40, 20));
        QVERIFY(r.updates[0].tint);

        r.feed(line(next));
        QCOMPARE(r.updates.size(), size_t(2));
        const auto& u = r.updates[1];
        QCOMPARE(u.artworkChanged, changed);
        QCOMPARE(!u.artwork.isNull(), hasArtwork);
        // The tint goes with the image: present when the update carries artwork, absent when it
        // does not.
        QCOMPARE(u.tint.has_value(), hasArtwork);
    }

    void parseNowPlaying_data() {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<std::optional<NowPlaying>>("expected");
        // Wraps the value in an optional, since Qt Test wants the exact column type. The arguments
        // follow the member order of NowPlaying, with four doubles in a row that are easy to swap.
        const auto np = [](QString title, QString artist, QString album, QString app, bool playing,
                           double duration, double elapsed, double timestamp, double rate) {
            return std::optional(
                NowPlaying{title, artist, album, app, playing, duration, elapsed, timestamp, rate});
        };
        // Cuts the inner payload object out of kFull: from its opening brace to the end, minus the
        // outer closing brace.
        QTest::newRow("complete") << kFull.mid(kFull.indexOf("{\"title")).chopped(1)
                                  << np("Song", "Band", "LP", "org.example.player", true, 200, 30,
                                        1'700'000'000, 1);
        QTest::newRow("no title") << QByteArray(R"({"artist":"Band","playing":true})")
                                  << std::optional<NowPlaying>();
        QTest::newRow("empty title") << QByteArray(R"({"title":""})") << std::optional<NowPlaying>();
        QTest::newRow("numeric title") << QByteArray(R"({"title":7})") << std::optional<NowPlaying>();
        // Defaults for a bare title: not playing, zero duration and elapsed, the clock's time as
        // timestamp, and rate 0.
        QTest::newRow("title only, paused")
            << QByteArray(R"({"title":"T"})") << np("T", "", "", "", false, 0, 0, kClock, 0);
        // A missing rate follows the playing flag, 1 when playing and 0 when paused, as this row
        // and the next show.
        QTest::newRow("playing without rate")
            << QByteArray(R"({"title":"T","playing":true})") << np("T", "", "", "", true, 0, 0, kClock, 1);
        QTest::newRow("paused without rate")
            << QByteArray(R"({"title":"T","playing":false})") << np("T", "", "", "", false, 0, 0, kClock, 0);
        QTest::newRow("parent bundle wins")
            << QByteArray(R"({"title":"T","bundleIdentifier":"b","parentApplicationBundleIdentifier":"p"})")
            << np("T", "", "", "p", false, 0, 0, kClock, 0);
        // A parent identifier that is not a string does not win; the track's own bundle identifier
        // is used instead.
        QTest::newRow("parent bundle of the wrong type")
            << QByteArray(R"({"title":"T","bundleIdentifier":"b","parentApplicationBundleIdentifier":5})")
            << np("T", "", "", "b", false, 0, 0, kClock, 0);
        // No conversion is tried: the string "true" does not mean playing, "123" is no duration
        // and true is not 1. With playing thus false, the null rate becomes 0.
        QTest::newRow("wrong types count as absent")
            << QByteArray(R"({"title":"T","artist":1,"album":[],"playing":"true","durationMicros":"123",)"
                          R"("elapsedTimeMicros":true,"timestampEpochMicros":"1","playbackRate":null})")
            << np("T", "", "", "", false, 0, 0, kClock, 0);
        // Fractions of a microsecond survive: 1500000.5 becomes 1.5000005 s. A negative elapsed
        // time is passed on as -2, not clamped at this stage.
        QTest::newRow("fractional numbers")
            << QByteArray(R"({"title":"T","durationMicros":1500000.5,)"
                          R"("elapsedTimeMicros":-2000000,"playbackRate":0.5,)"
                          R"("timestampEpochMicros":1700000000250000})")
            << np("T", "", "", "", false, 1.5000005, -2, 1'700'000'000.25, 0.5);
    }
    void parseNowPlaying() {
        QFETCH(QByteArray, payload);
        QFETCH(std::optional<NowPlaying>, expected);
        const StreamReader::State state = stateOf(payload);
        // A typo in a row's JSON would give an empty state, and the rows that expect no track
        // would then pass for the wrong reason.
        QVERIFY(!state.empty());
        QCOMPARE(StreamReader::parseNowPlaying(state, kClock), expected);
    }

    // Text from a player is bounded before anything lays it out: 100 000 characters of Arabic and
    // emoji keep their first ~300, cut between two graphemes, with an ellipsis; short text stays.
    void longTextIsBounded() {
        // The family emoji is one grapheme of 11 UTF-16 units, four surrogate pairs and three
        // joiners, and the flag is two pairs. A cut at a fixed length would often land inside one
        // of them.
        const QString unit = QString::fromUtf8("مرحبا 👩‍👩‍👧‍👦 🇵🇹 é");
        QString huge;
        while (huge.size() < 100'000)
            huge += unit;
        QJsonObject payload{{"title", huge}, {"artist", huge}, {"album", huge}, {"bundleIdentifier", huge}};
        Recorder r;
        r.feed(line(QJsonDocument(QJsonObject{{"payload", payload}}).toJson(QJsonDocument::Compact)));
        QCOMPARE(r.updates.size(), size_t(1));
        const NowPlaying& np = *r.updates[0].info;
        for (const QString& text : {np.title, np.artist, np.album, np.appBundleID}) {
            QVERIFY(text.size() <= maxTextLength);
            // Stepping back to a grapheme boundary loses at most 10 units here, as the longest
            // grapheme has 11, so a margin of 16 is enough.
            QVERIFY(text.size() >= maxTextLength - 16); // cut at the last whole grapheme
            QVERIFY(text.endsWith(QChar(0x2026)));
            // Without the ellipsis the text must be an unaltered prefix of the input.
            QVERIFY(huge.startsWith(text.chopped(1)));
            // The kept part ends between graphemes: its graphemes are the huge text's.
            QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, huge.left(text.size() + 64));
            graphemes.setPosition(text.size() - 1);
            QVERIFY(graphemes.isAtBoundary());
        }
        const QString exact(maxTextLength, QChar(u'x'));
        QCOMPARE(boundedText(exact), exact);
        // One character over the limit costs two: the first maxTextLength - 1 stay and the
        // ellipsis takes the last place, so the result is again exactly maxTextLength long.
        QCOMPARE(boundedText(exact + u'y'), exact.left(maxTextLength - 1) + QChar(0x2026));
        QCOMPARE(boundedText("Song"), QString("Song"));
    }

    // Lines as large as artwork gets pass; the default limit lies at 32 MiB.
    void defaultLimit() {
        constexpr qsizetype limit = qsizetype(32) * 1024 * 1024;
        const QByteArray head = "{\"payload\":{\"title\":\"Big\",\"blob\":\"", tail = "\"}}";
        // The filler makes the line exactly 32 MiB without its newline, which is sent separately
        // below. The limit is therefore inclusive and counts only the bytes before the newline.
        QByteArray fits = head + QByteArray(limit - head.size() - tail.size(), 'A') + tail;
        Recorder r;
        for (qsizetype i = 0; i < fits.size(); i += 65536)
            r.feed(fits.mid(i, 65536));
        r.feed("\n");
        QCOMPARE(r.updates.size(), size_t(1));
        QCOMPARE(r.title(0), QString("Big"));

        // The extra byte goes into the blob, so the JSON stays valid and length is the only reason
        // left to drop the line.
        fits.insert(head.size(), 'A'); // one byte too many
        r.feed(fits + "\n");
        QCOMPARE(r.updates.size(), size_t(1));
        // The dropped line must leave nothing in the buffer once its newline has passed.
        QCOMPARE(r.reader.bufferedBytes(), 0);
    }

    // A line beyond the limit is dropped without being held; the lines after it are handled.
    void overlongLineIsDropped_data() {
        QTest::addColumn<int>("chunkSize");
        // 0 stands for the whole stream in a single feed.
        QTest::newRow("whole") << 0;
        QTest::newRow("in chunks of 7") << 7;
        QTest::newRow("in chunks of 100") << 100;
    }
    void overlongLineIsDropped() {
        QFETCH(int, chunkSize);
        constexpr qsizetype cap = 64;
        // The wrapping takes 24 bytes, so 40 title characters make a line of exactly 64, the
        // longest that may pass. The overlong title of 64 makes 88 bytes.
        const QByteArray fits = titled(QByteArray(cap - 24, 'f'));
        QCOMPARE(fits.size(), cap);
        const QByteArray tooLong = titled(QByteArray(cap, 'x'));
        // The longest allowed line sits between two overlong ones, so dropping must stop at the
        // first newline and start again afterwards. With chunks of 100, the third chunk lies
        // wholly inside the 176-byte line and has to be discarded without a newline in sight.
        const QByteArray stream = line(R"({"payload":{"title":"A"}})") + line(tooLong) + line(fits) +
                                  line(tooLong + tooLong) + line(R"({"payload":{"title":"B"}})");
        Recorder r(cap);
        const qsizetype step = chunkSize == 0 ? stream.size() : chunkSize;
        for (qsizetype i = 0; i < stream.size(); i += step) {
            r.feed(stream.mid(i, step));
            // Checked after each feed, not just at the end, because an overlong line must be let
            // go while it is still arriving.
            QVERIFY(r.reader.bufferedBytes() <= cap);
        }
        QStringList titles;
        for (size_t i = 0; i < r.updates.size(); ++i)
            titles << r.title(i);
        // The surviving titles appear once each and in order, with nothing from the tail of a
        // dropped line taken for a line of its own.
        QCOMPARE(titles, QStringList({"A", QString(cap - 24, 'f'), "B"}));
    }
};

QTEST_MAIN(StreamReaderTest)
#include "StreamReaderTest.moc"
