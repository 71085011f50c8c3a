// The scrubber's time labels: minutes below an hour, hours from an hour on.
#include "views/TimeFormat.h"

#include <QTest>

#include <cmath>

using namespace velmora;

// Runs formatTime() over a table of seconds and compares each label with the text expected for it.
class TimeFormatTest : public QObject {
    Q_OBJECT

private slots:
    void formatsTimes_data() {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0.0 << "0:00";
        QTest::newRow("fraction cut") << 59.9 << "0:59";
        QTest::newRow("a minute") << 61.0 << "1:01";
        // 754 is 12 × 60 + 34.
        QTest::newRow("minutes") << 754.0 << "12:34";
        QTest::newRow("just under an hour") << 3599.9 << "59:59";
        // 3725 is 3600 + 2 × 60 + 5; the minutes are padded to two digits once an hour stands
        // before them.
        QTest::newRow("hours") << 3725.0 << "1:02:05";
        QTest::newRow("negative") << -5.0 << "0:00";
        QTest::newRow("not a number") << std::nan("") << "0:00";
    }
    void formatsTimes() {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(formatTime(seconds), text);
    }
};

QTEST_GUILESS_MAIN(TimeFormatTest)
#include "TimeFormatTest.moc"
