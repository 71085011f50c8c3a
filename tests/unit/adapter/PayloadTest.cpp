// From a player's MPRIS state to the payload keys, and the lines that carry them.
#include "adapter/Payload.h"

#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QJsonDocument>
#include <QTest>

using namespace velmora::adapter;

namespace {

// A snapshot with a fixed bus name, whose identifier comes out as "vlc". The fields not set here
// keep their defaults, and the tests rely on that: the rate must then read as 1.0.
PlayerSnapshot player(QVariantMap metadata, QString status = QStringLiteral("Playing")) {
    PlayerSnapshot p;
    p.busName = QStringLiteral("org.mpris.MediaPlayer2.vlc");
    p.playbackStatus = std::move(status);
    p.metadata = std::move(metadata);
    return p;
}

// Parses one output line, which must hold a single newline, at its very end, since readers split
// the stream there. A badly framed or invalid line gives an empty object, so the callers'
// comparisons with expected values fail.
QJsonObject parse(const QByteArray& line) {
    if (!line.endsWith('\n') || line.count('\n') != 1) return {};
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
    return error.error == QJsonParseError::NoError ? doc.object() : QJsonObject();
}

} // namespace

// Follows the data in the order it is built: a player snapshot becomes payload fields, and fields
// plus artwork become a line. A full line carries the whole payload with "diff" false. A diff line
// carries just the changes with "diff" true, and a key that has gone is sent as null.
class PayloadTest : public QObject {
    Q_OBJECT

private slots:
    // The empty artist is dropped before joining, which gives "Ann, Bob" and not "Ann, , Bob". A
    // status of "Paused" becomes playing false.
    void fieldsOfATrack() {
        PlayerSnapshot p = player({{"xesam:title", "Song"},
                                   {"xesam:artist", QStringList{"Ann", "", "Bob"}},
                                   {"xesam:album", "Album"},
                                   {"mpris:length", qlonglong(180'000'000)},
                                   {"mpris:trackid", QVariant::fromValue(QDBusObjectPath("/t/1"))}},
                                  QStringLiteral("Paused"));
        p.rate = 1.5;
        // Must come out as an elapsed time of 0.
        p.positionMicros = -20; // some players report a little below zero at a track's start
        // Below 2^53, so the number stays exact even where JSON numbers are held as doubles.
        p.positionEpochMicros = 1'700'000'000'000'000;
        // The whole object is compared, so a surplus key fails as well: the track id is in the
        // metadata but must not reach the payload.
        const QJsonObject expected{
            {"title", "Song"},        {"artist", "Ann, Bob"},
            {"album", "Album"},       {"bundleIdentifier", "vlc"},
            {"playing", false},       {"durationMicros", 180'000'000},
            {"elapsedTimeMicros", 0}, {"timestampEpochMicros", qint64(1'700'000'000'000'000)},
            {"playbackRate", 1.5}};
        QCOMPARE(payloadFields(p), expected);
    }

    // Values of unexpected types are left out rather than guessed at.
    void fieldsFromOddValues_data() {
        QTest::addColumn<QVariantMap>("metadata");
        QTest::addColumn<QJsonObject>("expected"); // besides bundleIdentifier, playing, playbackRate
        // With no position set in the snapshot, neither the elapsed time nor its timestamp may
        // appear.
        QTest::newRow("nothing") << QVariantMap{} << QJsonObject{};
        QTest::newRow("empty title") << QVariantMap{{"xesam:title", ""}} << QJsonObject{};
        // QVariant could turn 42 into "42", so the type has to be checked before converting.
        QTest::newRow("numeric title") << QVariantMap{{"xesam:title", 42}} << QJsonObject{};
        QTest::newRow("artist as one string")
            << QVariantMap{{"xesam:artist", "Solo"}} << QJsonObject{{"artist", "Solo"}};
        // D-Bus can deliver a value inside a further QDBusVariant, which has to be unwrapped
        // before its type is checked.
        QTest::newRow("wrapped in one more variant")
            << QVariantMap{{"xesam:title", QVariant::fromValue(QDBusVariant(QStringLiteral("Deep")))}}
            << QJsonObject{{"title", "Deep"}};
        QTest::newRow("length as uint64") << QVariantMap{{"mpris:length", qulonglong(5'000'000)}}
                                          << QJsonObject{{"durationMicros", 5'000'000}};
        QTest::newRow("length as int32")
            << QVariantMap{{"mpris:length", 7}} << QJsonObject{{"durationMicros", 7}};
        // A length may be any numeric type, so 2.5e6 becomes the integer 2500000, while the string
        // "123" below is left out.
        QTest::newRow("length as double")
            << QVariantMap{{"mpris:length", 2.5e6}} << QJsonObject{{"durationMicros", 2'500'000}};
        QTest::newRow("length as string") << QVariantMap{{"mpris:length", "123"}} << QJsonObject{};
        // A length of zero or less counts as unknown, and the key is left out instead of being
        // sent as 0.
        QTest::newRow("length zero") << QVariantMap{{"mpris:length", qlonglong(0)}} << QJsonObject{};
        QTest::newRow("length negative") << QVariantMap{{"mpris:length", qlonglong(-1)}} << QJsonObject{};
        // 2^63 is one more than the largest qint64, so a plain cast would turn it negative.
        QTest::newRow("length too big")
            << QVariantMap{{"mpris:length", qulonglong(1) << 63}} << QJsonObject{};
    }
    void fieldsFromOddValues() {
        QFETCH(QVariantMap, metadata);
        QFETCH(QJsonObject, expected);
        // These three are the same for each row, so the rows list just what their metadata adds.
        expected.insert("bundleIdentifier", "vlc");
        expected.insert("playing", true);
        expected.insert("playbackRate", 1.0);
        QCOMPARE(payloadFields(player(metadata)), expected);
    }

    void bundleIdentifier_data() {
        QTest::addColumn<QString>("busName");
        QTest::addColumn<QString>("desktopEntry");
        QTest::addColumn<QString>("expected");
        // A desktop entry that is set is used as it stands, whatever the bus name says.
        QTest::newRow("desktop entry wins") << "org.mpris.MediaPlayer2.vlc.instance7389"
                                            << "vlc-media"
                                            << "vlc-media";
        QTest::newRow("plain") << "org.mpris.MediaPlayer2.vlc"
                               << ""
                               << "vlc";
        // Both the MPRIS prefix and the trailing instance part go, so two running copies of a
        // player share one identifier.
        QTest::newRow("instance") << "org.mpris.MediaPlayer2.vlc.instance7389"
                                  << ""
                                  << "vlc";
        // The instance part may hold underscores as well as digits.
        QTest::newRow("firefox instance") << "org.mpris.MediaPlayer2.firefox.instance_1_84"
                                          << ""
                                          << "firefox";
        // Only the prefix is cut. The dots that remain belong to the name, so taking just the last
        // part would be wrong.
        QTest::newRow("reverse dns") << "org.mpris.MediaPlayer2.org.gnome.Music"
                                     << ""
                                     << "org.gnome.Music";
        // With nothing before it the instance part is kept, as removing it would leave an empty
        // identifier.
        QTest::newRow("only instance") << "org.mpris.MediaPlayer2.instance5"
                                       << ""
                                       << "instance5";
    }
    void bundleIdentifier() {
        QFETCH(QString, busName);
        QFETCH(QString, desktopEntry);
        QFETCH(QString, expected);
        // Qualified because the test slot of the same name hides the free function inside this
        // class.
        QCOMPARE(velmora::adapter::bundleIdentifier(busName, desktopEntry), expected);
    }

    // The track id decides when there is one: "/t/1" stays the same track when its title goes from
    // "A" to "B".
    void trackIdentity() {
        const QVariantMap a{{"mpris:trackid", QVariant::fromValue(QDBusObjectPath("/t/1"))},
                            {"xesam:title", "A"}};
        const QVariantMap retitled{{"mpris:trackid", QVariant::fromValue(QDBusObjectPath("/t/1"))},
                                   {"xesam:title", "B"}};
        QCOMPARE(velmora::adapter::trackIdentity(a), velmora::adapter::trackIdentity(retitled));
        // Without ids, a new title is a new track.
        QVERIFY(velmora::adapter::trackIdentity({{"xesam:title", "A"}}) !=
                velmora::adapter::trackIdentity({{"xesam:title", "B"}}));
    }

    void fullLine() {
        Payload p{{{"title", "Song"}, {"playing", true}}, "QUJD"};
        const QJsonObject line = parse(velmora::adapter::fullLine(p));
        QCOMPARE(line.value("type"), QJsonValue("data"));
        QCOMPARE(line.value("diff"), QJsonValue(false));
        // The artwork is kept apart from the fields in Payload but joins them in the line, under
        // its own key.
        QCOMPARE(line.value("payload").toObject(),
                 (QJsonObject{{"title", "Song"}, {"playing", true}, {"artworkData", "QUJD"}}));

        // An empty payload still has to give a line with an empty object; that is how the stream
        // says that nothing plays.
        QCOMPARE(parse(velmora::adapter::fullLine({})).value("payload"), QJsonValue(QJsonObject()));
        QCOMPARE(parse(velmora::adapter::fullLine({{}, "QUJD"})).value("payload"),
                 QJsonValue(QJsonObject{{"artworkData", "QUJD"}}));
    }

    // Each row gives what was sent last, what holds now and the payload expected between them. The
    // artwork is compared like one more key, with an empty array meaning no cover.
    void diffLine_data() {
        QTest::addColumn<QJsonObject>("sentFields");
        QTest::addColumn<QByteArray>("sentArtwork");
        QTest::addColumn<QJsonObject>("nowFields");
        QTest::addColumn<QByteArray>("nowArtwork");
        QTest::addColumn<QJsonObject>("expected"); // empty: no line

        const QJsonObject song{{"title", "Song"}, {"album", "Album"}, {"playing", true}};
        QTest::newRow("unchanged") << song << QByteArray("QUJD") << song << QByteArray("QUJD")
                                   << QJsonObject();
        // Title and album are equal on both sides, so they stay out of the line.
        QTest::newRow("one key changed")
            << song << QByteArray() << QJsonObject{{"title", "Song"}, {"album", "Album"}, {"playing", false}}
            << QByteArray() << QJsonObject{{"playing", false}};
        // The album must be sent as null: a key merely left out means unchanged, and the reader
        // would keep the old album.
        QTest::newRow("key gone and key new")
            << song << QByteArray() << QJsonObject{{"title", "Song"}, {"artist", "Ann"}, {"playing", true}}
            << QByteArray() << QJsonObject{{"album", QJsonValue::Null}, {"artist", "Ann"}};
        QTest::newRow("cover new") << song << QByteArray() << song << QByteArray("QUJD")
                                   << QJsonObject{{"artworkData", "QUJD"}};
        QTest::newRow("cover replaced") << song << QByteArray("QUJD") << song << QByteArray("REVG")
                                        << QJsonObject{{"artworkData", "REVG"}};
        QTest::newRow("cover gone") << song << QByteArray("QUJD") << song << QByteArray()
                                    << QJsonObject{{"artworkData", QJsonValue::Null}};
        // An unchanged cover is not sent again, which keeps its base64 text out of small updates.
        QTest::newRow("cover kept, title changed")
            << song << QByteArray("QUJD")
            << QJsonObject{{"title", "Other"}, {"album", "Album"}, {"playing", true}} << QByteArray("QUJD")
            << QJsonObject{{"title", "Other"}};
    }
    void diffLine() {
        QFETCH(QJsonObject, sentFields);
        QFETCH(QByteArray, sentArtwork);
        QFETCH(QJsonObject, nowFields);
        QFETCH(QByteArray, nowArtwork);
        QFETCH(QJsonObject, expected);
        const auto line = velmora::adapter::diffLine({sentFields, sentArtwork}, {nowFields, nowArtwork});
        // No change means no line at all, not a line with an empty payload. The return keeps the
        // checks below from dereferencing an empty optional.
        if (expected.isEmpty()) {
            QVERIFY(!line);
            return;
        }
        QVERIFY(line);
        const QJsonObject parsed = parse(*line);
        QCOMPARE(parsed.value("diff"), QJsonValue(true));
        QCOMPARE(parsed.value("payload").toObject(), expected);
    }
};

// The D-Bus types here are plain values, so the test needs neither a display nor a running bus.
QTEST_GUILESS_MAIN(PayloadTest)
#include "PayloadTest.moc"
