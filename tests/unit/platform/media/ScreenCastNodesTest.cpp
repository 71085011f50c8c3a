// Which PipeWire nodes are a screen being watched, on graphs written out by hand.
#include "platform/linux/media/ScreenCastNodes.h"

#include <QTest>

using namespace velmora;
using State = ScreenCastNodes::State;
using Properties = ScreenCastNodes::Properties;

Q_DECLARE_METATYPE(Properties)
Q_DECLARE_METATYPE(State)

class ScreenCastNodesTest : public QObject {
    Q_OBJECT
private slots:
    // Each row describes one node by its properties, its state and whether a link reaches it, then
    // says whether it counts as a watched screen.
    void oneSourceNode_data() {
        QTest::addColumn<Properties>("properties");
        QTest::addColumn<State>("state");
        QTest::addColumn<bool>("linked");
        QTest::addColumn<bool>("watched");

        // The two plain bases for the rows below. Neither carries a camera mark or a known
        // screen-cast name, so their state and links decide.
        const Properties source{{"media.class", "Video/Source"}, {"node.name", "some-source"}};
        const Properties output{{"media.class", "Stream/Output/Video"}, {"node.name", "some-program"}};
        // Takes the properties by value, so the base stays unchanged for later rows. An existing
        // key is overwritten, a new one added.
        auto with = [](Properties properties, const char* key, const char* value) {
            properties[key] = value;
            return properties;
        };
        // For a plain node, either running or being linked is enough: the running source has no
        // link, and the linked one is suspended. An error state overrides both.
        QTest::newRow("idle source, no consumer") << source << State::idle << false << false;
        QTest::newRow("running source") << source << State::running << false << true;
        QTest::newRow("linked source") << source << State::suspended << true << true;
        QTest::newRow("linked output stream") << output << State::idle << true << true;
        QTest::newRow("failed source") << source << State::error << true << false;

        // Cameras, however they show.
        QTest::newRow("camera role") << with(source, "media.role", "Camera") << State::running << true
                                     << false;
        // The camera rows are running and linked, which would make the plain source watched, so
        // the one changed property alone has to turn the answer to false.
        QTest::newRow("v4l2 api") << with(source, "device.api", "v4l2") << State::running << true << false;
        QTest::newRow("libcamera api")
            << with(source, "device.api", "libcamera") << State::running << true << false;
        QTest::newRow("v4l2 factory")
            << with(source, "factory.name", "api.v4l2.source") << State::running << true << false;
        QTest::newRow("v4l2 device keys")
            << with(source, "api.v4l2.path", "/dev/video0") << State::running << true << false;
        // Here the name replaces "some-source" and is the only sign of a camera.
        QTest::newRow("libcamera node name")
            << with(source, "node.name", "libcamera_input._base_soc_i2c") << State::running << true << false;
        QTest::newRow("v4l2 object path")
            << with(source, "object.path", "v4l2:/dev/video2") << State::running << true << false;

        // The screen-cast producers' own names count while the node exists, consumed or not.
        const Properties mutter{{"media.class", "Stream/Output/Video"},
                                {"media.name", "meta-screen-cast-src"},
                                {"node.name", "gnome-shell"}};
        // No node.name here, so media.name has to be enough to recognise the cast.
        const Properties kwin{{"media.class", "Stream/Output/Video"},
                              {"media.name", "kwin-screencast-Screen"}};
        // The reverse case: no media.name, and the class of an ordinary source. Suspended and
        // without a link, it would not count but for its node.name.
        const Properties wlr{{"media.class", "Video/Source"}, {"node.name", "xdpw-stream-a1b2c3"}};
        QTest::newRow("mutter cast, paused") << mutter << State::suspended << false << true;
        QTest::newRow("kwin cast, paused") << kwin << State::idle << false << true;
        QTest::newRow("older kwin cast")
            << with(kwin, "media.name", "kwin-screen-cast") << State::idle << false << true;
        QTest::newRow("wlr cast, paused") << wlr << State::suspended << false << true;
        // The role alone decides: a plain source that is still being created and has no link would
        // otherwise not count.
        QTest::newRow("screen role") << with(source, "media.role", "Screen") << State::creating << false
                                     << true;
        // A known producer name does not rescue a node in the error state.
        QTest::newRow("failed cast") << mutter << State::error << false << false;
        // One letter more than mutter's name, so a match on the beginning of the name would
        // wrongly accept it. Idle and without a link, the node has nothing else in its favour.
        QTest::newRow("lookalike name")
            << with(output, "media.name", "meta-screen-cast-srcx") << State::idle << false << false;
    }
    void oneSourceNode() {
        QFETCH(Properties, properties);
        QFETCH(State, state);
        QFETCH(bool, linked);
        QFETCH(bool, watched);
        ScreenCastNodes graph;
        graph.nodes[40] = {properties, state};
        // Links map a link's id to the node it reaches. Node 12 is not in the graph, so this entry
        // must neither count for node 40 nor upset the lookup.
        graph.links[70] = 12; // some other node's link
        if (linked) graph.links[71] = 40;
        QCOMPARE(graph.isScreenWatched(), watched);
    }

    // The class is checked without a graph. A subclass such as Video/Source/Virtual is accepted,
    // while streams that consume video, sinks and audio are not. The second QVERIFY2 argument
    // names the class that failed.
    void classesWorthFollowing() {
        for (const char* yes : {"Video/Source", "Video/Source/Virtual", "Stream/Output/Video"})
            QVERIFY2(ScreenCastNodes::isVideoSourceClass(yes), yes);
        for (const char* no : {"Stream/Input/Video", "Audio/Source", "Video/Sink", "Stream/Output/Audio", ""})
            QVERIFY2(!ScreenCastNodes::isVideoSourceClass(no), no);
    }

    // The camera is running and linked throughout, and only the link to node 6 changes the answer.
    // So a camera is skipped by itself, without ending the check of the other nodes, and a link to
    // the camera does not count for its neighbour. The second call must also see the link added
    // after the first.
    void aCameraBesideACastDoesNotHideIt() {
        ScreenCastNodes graph;
        graph.nodes[5] = {{{"media.class", "Video/Source"}, {"media.role", "Camera"}}, State::running};
        graph.nodes[6] = {{{"media.class", "Video/Source"}}, State::idle};
        graph.links[9] = 5;
        QVERIFY(!graph.isScreenWatched());
        graph.links[10] = 6;
        QVERIFY(graph.isScreenWatched());
    }
};

QTEST_GUILESS_MAIN(ScreenCastNodesTest)
#include "ScreenCastNodesTest.moc"
