// Stepping and the slide show's order, driven through TSlideShow with plain row lists.
#include "app/Navigation.h"
#include "app/SlideShow.h"

#include <QSignalSpy>
#include <QTest>

using namespace app;

class TestNavigation : public QObject {
    Q_OBJECT

    struct Rig {
        QStringList rows;
        int selected = -1;
        QStringList opened;
        TSlideShow show{TSlideShow::Host{[this] { return rows; },
                                         [this] { return selected; },
                                         [this](const QString& n) {
                                             // OpenImage moves the file list's selection to the opened file.
                                             opened << n;
                                             selected = int(rows.indexOf(n));
                                             return true;
                                         },
                                         {}}};
    };

    static QStringList ticks(Rig& rig, int count)
    {
        for (int i = 0; i < count; ++i)
            rig.show.SlideTimerTimer();
        return rig.opened;
    }

private slots:
    void steps_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("prev");
        QTest::addColumn<int>("next");
        QTest::newRow("empty list") << -1 << 0 << -1 << -1;
        QTest::newRow("nothing selected") << -1 << 3 << -1 << 0;
        QTest::newRow("first row") << 0 << 3 << -1 << 1;
        QTest::newRow("middle") << 1 << 3 << 0 << 2;
        QTest::newRow("last row") << 2 << 3 << 1 << -1;
        QTest::newRow("single row") << 0 << 1 << -1 << -1;
    }
    void steps()
    {
        QFETCH(int, index);
        QFETCH(int, count);
        QFETCH(int, prev);
        QFETCH(int, next);
        QCOMPARE(PrevFileIndex(index, count), prev);
        QCOMPARE(NextFileIndex(index, count), next);
    }

    void iconLibrariesLeftOut()
    {
        const SlideList l = BuildSlideList({"a.jpg", "tools.EXE", "b.gif", "x.dll", "y.Icl", "c.png"}, 5);
        QCOMPARE(l.names, QStringList({"a.jpg", "b.gif", "c.png"}));
        QCOMPARE(l.pos, 2);
        QCOMPARE(BuildSlideList({"a.jpg"}, -1).pos, 0);
    }

    void roundHalfEven_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<int>("rounded");
        QTest::newRow("0.5") << 0.5 << 0;
        QTest::newRow("1.5") << 1.5 << 2;
        QTest::newRow("2.5") << 2.5 << 2;
        QTest::newRow("0.49") << 0.49 << 0;
        QTest::newRow("0.51") << 0.51 << 1;
        QTest::newRow("3.0") << 3.0 << 3;
    }
    void roundHalfEven()
    {
        QFETCH(double, x);
        QFETCH(int, rounded);
        QCOMPARE(RoundHalfEven(x), rounded);
    }

    // Rows A, B, C with B selected: the pass starts on B (shown again), wraps, and each later
    // pass starts at the row that was shown last.
    void listOrderWithRepeat()
    {
        Rig rig;
        rig.rows = {"A", "B", "C"};
        rig.selected = 1;
        rig.show.setInterval(1000);
        rig.show.SetSlideShow(true);
        QCOMPARE(ticks(rig, 9), QStringList({"B", "C", "A", "A", "B", "C", "C", "A", "B"}));
        QVERIFY(rig.show.running());
        QVERIFY(rig.show.timer()->isActive());
    }

    void listOrderWithoutRepeatStops()
    {
        Rig rig;
        rig.rows = {"A", "B", "C"};
        rig.selected = 1;
        rig.show.setRepeat(false);
        rig.show.SetSlideShow(true);
        QSignalSpy stopped(&rig.show, &TSlideShow::runningChanged);
        QCOMPARE(ticks(rig, 3), QStringList({"B", "C", "A"}));
        QVERIFY(!rig.show.running());
        QCOMPARE(stopped.count(), 1);
        QCOMPARE(stopped.at(0).at(0).toBool(), false);
        QVERIFY(!rig.show.timer()->isActive());
        ticks(rig, 2);
        QCOMPARE(rig.opened.size(), 3);
    }

    void pausedAndEmptyTicksDoNothing()
    {
        Rig rig;
        rig.show.SetSlideShow(true); // empty folder: runs, but ticks show nothing
        QVERIFY(rig.show.running());
        QVERIFY(ticks(rig, 3).isEmpty());
        rig.rows = {"A", "B"};
        rig.show.SetSlideShow(false);
        rig.show.SetSlideShow(true);
        QSignalSpy paused(&rig.show, &TSlideShow::pausedChanged);
        rig.show.SetSlideShowPaused(true);
        rig.show.SetSlideShowPaused(true);
        QCOMPARE(paused.count(), 1);
        QVERIFY(ticks(rig, 2).isEmpty());
        QVERIFY(rig.show.timer()->isActive()); // the timer keeps running while paused
        // A restart always clears the pause.
        rig.show.SetSlideShow(false);
        rig.show.SetSlideShow(true);
        QVERIFY(!rig.show.paused());
    }

    void unchangedFlagActsOnlyWhenForced()
    {
        Rig rig;
        QSignalSpy spy(&rig.show, &TSlideShow::runningChanged);
        rig.show.SetSlideShow(false);
        QCOMPARE(spy.count(), 0);
        rig.show.SetSlideShow(false, true);
        QCOMPARE(spy.count(), 1);
    }

    void zeroIntervalNeverRuns()
    {
        Rig rig;
        rig.rows = {"A"};
        rig.show.setInterval(0);
        rig.show.SetSlideShow(true);
        QVERIFY(rig.show.timerEnabled());
        QVERIFY(!rig.show.timer()->isActive());
        rig.show.setInterval(500); // the Options dialog's change acts on the running show
        QVERIFY(rig.show.timer()->isActive());
        QCOMPARE(rig.show.timer()->interval(), 500);
    }

    void timerDisabledWhileOpening()
    {
        Rig rig;
        rig.rows = {"A", "B"};
        bool activeDuringOpen = true;
        TSlideShow show{TSlideShow::Host{[&] { return rig.rows; },
                                         [] { return 0; },
                                         [&](const QString&) {
                                             activeDuringOpen = show.timer()->isActive();
                                             return true;
                                         },
                                         {}}};
        show.SetSlideShow(true);
        show.SlideTimerTimer();
        QVERIFY(!activeDuringOpen);
        QVERIFY(show.timer()->isActive());
    }

    // A picture that shows later: no tick until it is up; a stop and a new start meanwhile make
    // the late report of the old step change nothing.
    void nextTickWaitsForThePicture()
    {
        QStringList asked;
        std::function<void(bool)> pending;
        TSlideShow show{TSlideShow::Host{[] {
                                             return QStringList{"A", "B", "C"};
                                         },
                                         [] { return 0; },
                                         {},
                                         [&](const QString& name, std::function<void(bool)> shown) {
                                             asked << name;
                                             pending = std::move(shown);
                                         }}};
        show.setInterval(10);
        show.SetSlideShow(true);
        QTRY_COMPARE(asked.size(), 1);
        QTest::qWait(60); // several intervals: still the one step
        QCOMPARE(asked.size(), 1);
        QVERIFY(!show.timer()->isActive());
        pending(false); // a failed picture goes on all the same
        QVERIFY(show.timer()->isActive());
        QTRY_COMPARE(asked.size(), 2);
        std::function<void(bool)> stale = std::move(pending);
        show.SetSlideShow(false);
        show.SetSlideShow(true);
        QTRY_COMPARE(asked.size(), 3);
        stale(true);
        QVERIFY(!show.timer()->isActive()); // the new step still waits for its own picture
        QCOMPARE(show.slideList().names.size(), 2);
    }

    void timerTicksOnItsOwn()
    {
        Rig rig;
        rig.rows = {"A", "B"};
        rig.selected = 0;
        rig.show.setInterval(10);
        rig.show.SetSlideShow(true);
        QTRY_VERIFY(rig.opened.size() >= 3);
        QCOMPARE(rig.opened.mid(0, 3), QStringList({"A", "B", "B"}));
    }

    void randomOrderIsSeededAndVisitsEachOnce()
    {
        auto run = [](std::uint64_t seed) {
            Rig rig;
            rig.rows = {"A", "B", "C", "D", "E"};
            rig.show.setRandomOrder(true);
            rig.show.setSeedSource([seed] { return seed; });
            rig.show.SetSlideShow(true);
            return ticks(rig, 10);
        };
        const QStringList first = run(7);
        QCOMPARE(run(7), first); // the same seed gives the same order
        // Each pass shows every name once.
        for (int pass = 0; pass < 2; ++pass) {
            QStringList names = first.mid(pass * 5, 5);
            names.sort();
            QCOMPARE(names, QStringList({"A", "B", "C", "D", "E"}));
        }
        QVERIFY(run(8) != first || run(9) != first);
    }

    // With three names the first pick is the middle one half of the time; the ends a quarter each.
    void randomOrderDistribution()
    {
        SlideRandom rng;
        rng.seed(12345);
        int counts[3] = {};
        const int trials = 40000;
        for (int i = 0; i < trials; ++i)
            ++counts[RandomSlideIndex(rng.next(), 3)];
        QVERIFY(qAbs(counts[1] - trials / 2) < trials / 50);
        QVERIFY(qAbs(counts[0] - trials / 4) < trials / 50);
        QVERIFY(qAbs(counts[2] - trials / 4) < trials / 50);
        QCOMPARE(RandomSlideIndex(0.99, 1), 0);
        QCOMPARE(RandomSlideIndex(0.25, 3), 0); // 0.5 rounds to the even 0
        QCOMPARE(RandomSlideIndex(0.75, 3), 2); // 1.5 rounds to the even 2
    }
};

QTEST_GUILESS_MAIN(TestNavigation)
#include "tst_navigation.moc"
