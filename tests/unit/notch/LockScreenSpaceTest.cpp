/*
 * Drives LockScreenSpace through a resolver that hands out local fake functions in place of the
 * window server's. Each fake appends its name and arguments to the shared `calls` list, so a test
 * compares a whole call sequence as text. The fakes return fixed numbers, 41 for the connection
 * and 77 for the space, and these reappear in the expected lines. The list is emptied before each
 * test and again after construction wherever only the window moves matter.
 */
#include "notch/LockScreenSpace.h"

#include <QTest>

#include <set>
#include <string>

using namespace velmora;
using lockspace::Numbers;

namespace {

// Every call made into the window-server functions, in order, as text.
std::vector<std::string> calls;

// A comma goes in only once the string is longer than its opening bracket, so {1, 2} gives "[1,2]"
// and an empty list gives "[]".
std::string text(const Numbers& numbers) {
    std::string s = "[";
    for (qint64 n : numbers)
        s += (s.size() > 1 ? "," : "") + std::to_string(n);
    return s + "]";
}

qint32 mainConnectionID() {
    calls.push_back("SLSMainConnectionID");
    return 41;
}
// The result 77 is what later calls must carry as the space, which shows that the created number
// is passed on and not a constant.
qint32 spaceCreate(qint32 connection, qint32 type, qint32 options) {
    calls.push_back("SLSSpaceCreate " + std::to_string(connection) + " " + std::to_string(type) + " " +
                    std::to_string(options));
    return 77;
}
void setAbsoluteLevel(qint32 connection, qint32 space, qint32 level) {
    calls.push_back("SLSSpaceSetAbsoluteLevel " + std::to_string(connection) + " " + std::to_string(space) +
                    " " + std::to_string(level));
}
void showSpaces(qint32 connection, const Numbers& spaces) {
    calls.push_back("SLSShowSpaces " + std::to_string(connection) + " " + text(spaces));
}
void addWindows(qint32 connection, qint32 space, const Numbers& windows, qint32 flags) {
    calls.push_back("SLSSpaceAddWindowsAndRemoveFromSpaces " + std::to_string(connection) + " " +
                    std::to_string(space) + " " + text(windows) + " " + std::to_string(flags));
}
void removeWindows(qint32 connection, const Numbers& windows, const Numbers& spaces) {
    calls.push_back("SLSRemoveWindowsFromSpaces " + std::to_string(connection) + " " + text(windows) + " " +
                    text(spaces));
}

// Stands in for the library lookup. `loads` and `missing` must be set before the LockScreenSpace
// is built, because the creation calls are already recorded when its constructor returns.
class FakeResolver final : public LockSpaceResolver {
public:
    bool loads = true;
    std::set<std::string> missing;
    int loadCalls = 0;

    bool load() override {
        ++loadCalls;
        return loads;
    }
    lockspace::Function resolve(const char* name) override {
        // Checked before the name table, so a listed function looks absent even though a fake
        // exists for it.
        if (missing.count(name)) return nullptr;
        const std::string n = name;
        // The cast drops the signature. Calling through a pointer of another type is undefined, so
        // each fake's parameters must match the type that LockScreenSpace casts the pointer back
        // to.
        if (n == "SLSMainConnectionID") return reinterpret_cast<lockspace::Function>(&mainConnectionID);
        if (n == "SLSSpaceCreate") return reinterpret_cast<lockspace::Function>(&spaceCreate);
        if (n == "SLSSpaceSetAbsoluteLevel") return reinterpret_cast<lockspace::Function>(&setAbsoluteLevel);
        if (n == "SLSShowSpaces") return reinterpret_cast<lockspace::Function>(&showSpaces);
        if (n == "SLSSpaceAddWindowsAndRemoveFromSpaces")
            return reinterpret_cast<lockspace::Function>(&addWindows);
        if (n == "SLSRemoveWindowsFromSpaces") return reinterpret_cast<lockspace::Function>(&removeWindows);
        return nullptr;
    }
};

class FakeWindow final : public LockScreenSpace::Window {
public:
    explicit FakeWindow(qint64 number) : number(number) {}
    qint64 number;
    int allowedWithoutLogin = 0;
    int orderedFront = 0;
    qint64 windowNumber() const override { return number; }
    // One refusal costs 100, so a few grants cannot hide it: two grants give 2, while two grants
    // and one refusal give -98.
    void setCanBecomeVisibleWithoutLogin(bool allowed) override { allowedWithoutLogin += allowed ? 1 : -100; }
    void orderFrontRegardless() override { ++orderedFront; }
};

using Calls = std::vector<std::string>;
// The order matters: the connection comes first because the other three calls take its 41, and the
// space must exist before 77 can be given a level and shown.
const Calls creation{"SLSMainConnectionID", "SLSSpaceCreate 41 1 0", "SLSSpaceSetAbsoluteLevel 41 77 400",
                     "SLSShowSpaces 41 [77]"};

} // namespace

class LockScreenSpaceTest : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test function and each data row, so calls from one row never leak into the
    // next.
    void init() { calls.clear(); }

    void createdOnceThenWindowsComeAndGo() {
        FakeResolver resolver;
        LockScreenSpace space(resolver);
        QCOMPARE(calls, creation);
        QVERIFY(space.isUsable());
        QCOMPARE(space.connection(), 41);
        QCOMPARE(space.space(), 77);

        // Two locks with two panels: the same space each time, never created again.
        FakeWindow left(0x2a00001), right(0x2c00003);
        calls.clear();
        space.add(left);
        space.add(right);
        space.remove(left);
        space.add(left);
        // The windows' hexadecimal numbers appear in decimal: 0x2a00001 is 44040193 and 0x2c00003
        // is 46137347. No creation call may turn up among these four.
        QCOMPARE(calls, (Calls{"SLSSpaceAddWindowsAndRemoveFromSpaces 41 77 [44040193] 7",
                               "SLSSpaceAddWindowsAndRemoveFromSpaces 41 77 [46137347] 7",
                               "SLSRemoveWindowsFromSpaces 41 [44040193] [77]",
                               "SLSSpaceAddWindowsAndRemoveFromSpaces 41 77 [44040193] 7"}));
        // Permission is granted on each add, so the second add of the same window makes it 2.
        // Ordering front belongs to remove, which ran once for `left` and never for `right`.
        QCOMPARE(left.allowedWithoutLogin, 2);
        QCOMPARE(left.orderedFront, 1);
        QCOMPARE(right.orderedFront, 0);
        QCOMPARE(resolver.loadCalls, 1);
    }

    // No membership is kept that could suppress the call: a window never added gets the same
    // removal and ordering front as one that was.
    void removingAWindowThatIsNotInTheSpaceStillRemovesAndOrdersFront() {
        FakeResolver resolver;
        LockScreenSpace space(resolver);
        calls.clear();
        FakeWindow stranger(9);
        space.remove(stranger);
        QCOMPARE(calls, (Calls{"SLSRemoveWindowsFromSpaces 41 [9] [77]"}));
        QCOMPARE(stranger.orderedFront, 1);
        QCOMPARE(stranger.allowedWithoutLogin, 0);
    }

    void missingPiecesMakeEveryOperationANoOp_data() {
        QTest::addColumn<bool>("loads");
        QTest::addColumn<QString>("missing");
        QTest::addColumn<Calls>("creationCalls");
        QTest::addColumn<int>("space");

        // With the library unavailable not even the connection is asked for, and the space number
        // stays 0.
        QTest::newRow("library missing") << false << QString() << Calls{} << 0;
        // The two window functions are found, but no space exists to move windows into.
        QTest::newRow("SLSShowSpaces missing") << true << "SLSShowSpaces" << Calls{} << 0;
        // Creation needs all four of its functions before the first call. A single missing one
        // leaves the call list empty, not cut off halfway.
        QTest::newRow("SLSMainConnectionID missing") << true << "SLSMainConnectionID" << Calls{} << 0;
        QTest::newRow("SLSSpaceCreate missing") << true << "SLSSpaceCreate" << Calls{} << 0;
        QTest::newRow("SLSSpaceSetAbsoluteLevel missing")
            << true << "SLSSpaceSetAbsoluteLevel" << Calls{} << 0;
        // The space exists, but windows cannot be moved in and out of it.
        QTest::newRow("add function missing")
            << true << "SLSSpaceAddWindowsAndRemoveFromSpaces" << creation << 77;
        QTest::newRow("remove function missing") << true << "SLSRemoveWindowsFromSpaces" << creation << 77;
    }
    void missingPiecesMakeEveryOperationANoOp() {
        QFETCH(bool, loads);
        QFETCH(QString, missing);
        QFETCH(Calls, creationCalls);
        QFETCH(int, space);

        FakeResolver resolver;
        resolver.loads = loads;
        if (!missing.isEmpty()) resolver.missing.insert(missing.toStdString());
        LockScreenSpace lockSpace(resolver);
        QCOMPARE(calls, creationCalls);
        QCOMPARE(lockSpace.space(), space);
        // Holds for the last two rows as well, where the space number is 77: a space that windows
        // can only enter or only leave counts as unusable.
        QVERIFY(!lockSpace.isUsable());

        calls.clear();
        FakeWindow window(5);
        lockSpace.add(window);
        lockSpace.remove(window);
        QVERIFY(calls.empty());
        // The window itself must stay untouched too. A no-op that still granted visibility or
        // ordered it front would pass the check on `calls` alone.
        QCOMPARE(window.allowedWithoutLogin, 0);
        QCOMPARE(window.orderedFront, 0);
    }

    void sharedInstanceOnLinuxIsOneQuietNoOp() {
        LockScreenSpace& shared = LockScreenSpace::shared();
        // Comparing addresses proves that both calls return the same object, not two equal ones.
        QCOMPARE(&LockScreenSpace::shared(), &shared);
        QVERIFY(!shared.isUsable());
        QCOMPARE(shared.connection(), 0);
        FakeWindow window(5);
        shared.add(window);
        shared.remove(window);
        QCOMPARE(window.allowedWithoutLogin, 0);
        QCOMPARE(window.orderedFront, 0);
    }
};

Q_DECLARE_METATYPE(Calls)
QTEST_GUILESS_MAIN(LockScreenSpaceTest)
#include "LockScreenSpaceTest.moc"
