// The recent-strings list behind the bookmarks and the window-placement store.
#include "tests/platform/Files.h"
#include "platform/ProfileFile.h"
#include "widgets/MRUManager.h"
#include "widgets/PlacementStore.h"

#include <QMainWindow>
#include <QTemporaryDir>
#include <QtTest>

using namespace widgets;

class TestWidgets : public QObject {
    Q_OBJECT

private slots:
    void recentStrings_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("start");
        QTest::addColumn<QString>("added");
        QTest::addColumn<QStringList>("after");
        const int append = int(TRecentMode::rmAppend), insert = int(TRecentMode::rmInsert);
        QTest::newRow("append") << append << QStringList{"/a", "/b"} << "/c" << QStringList{"/a", "/b", "/c"};
        QTest::newRow("append moves a known one last")
            << append << QStringList{"/a", "/b"} << "/a" << QStringList{"/b", "/a"};
        // Case-sensitive file system: a path that differs only by case is another folder.
        QTest::newRow("append keeps another case")
            << append << QStringList{"/a", "/b"} << "/A" << QStringList{"/a", "/b", "/A"};
        QTest::newRow("append drops the oldest")
            << append << QStringList{"/1", "/2", "/3"} << "/4" << QStringList{"/2", "/3", "/4"};
        QTest::newRow("insert") << insert << QStringList{"/a", "/b"} << "/c" << QStringList{"/c", "/a", "/b"};
        QTest::newRow("insert drops from the end")
            << insert << QStringList{"/1", "/2", "/3"} << "/4" << QStringList{"/4", "/1", "/2"};
        QTest::newRow("insert moves a known one first")
            << insert << QStringList{"/a", "/b"} << "/b" << QStringList{"/b", "/a"};
    }
    void recentStrings()
    {
        QFETCH(int, mode);
        QFETCH(QStringList, start);
        QFETCH(QString, added);
        QFETCH(QStringList, after);
        TRecentStrings list;
        list.Capacity = 3;
        list.Mode = TRecentMode(mode);
        list.Assign(start);
        list.Add(added);
        QCOMPARE(list.items(), after);
    }

    void menuItemsFollowTheList()
    {
        QMenu menu;
        menu.addAction("&Add bookmark");
        TMRUManager mru;
        mru.SetRecentMenu(&menu);
        QCOMPARE(menu.actions().size(), 1); // no separator without bookmarks
        QStringList paths;
        for (int i = 1; i <= 11; ++i)
            paths.append(QString("/p%1").arg(i));
        mru.Assign(paths);
        QCOMPARE(menu.actions().size(), 1 + 1 + 11);
        QVERIFY(menu.actions().at(1)->isSeparator());
        QCOMPARE(menu.actions().at(2)->text(), QString("&1 /p1"));
        QCOMPARE(menu.actions().at(11)->text(), QString("&A /p10"));
        QCOMPARE(menu.actions().at(12)->text(), QString("&B /p11"));
        QSignalSpy clicks(&mru, &TMRUManager::Click);
        menu.actions().at(4)->trigger();
        QCOMPARE(clicks.size(), 1);
        QCOMPARE(clicks.at(0).at(0).toString(), QString("/p3"));
        mru.Assign({});
        QCOMPARE(menu.actions().size(), 1); // the old items go, separator too
    }

    void fourInts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("expected"); // current is 1,2,3,4
        QTest::newRow("all") << "10,20,30,40" << QList<int>{10, 20, 30, 40};
        QTest::newRow("blanks") << " 10 , 20,30 ,40" << QList<int>{10, 20, 30, 40};
        QTest::newRow("missing take current") << "10,20" << QList<int>{10, 20, 3, 4};
        QTest::newRow("malformed takes current") << "10,x,30,40" << QList<int>{10, 2, 30, 40};
        QTest::newRow("negative") << "-1,-1,-1,-1" << QList<int>{-1, -1, -1, -1};
        QTest::newRow("empty") << "" << QList<int>{1, 2, 3, 4};
    }
    void fourInts()
    {
        QFETCH(QString, text);
        QFETCH(QList<int>, expected);
        const auto v = ParseFourInts(text, {1, 2, 3, 4});
        QCOMPARE((QList<int>{v[0], v[1], v[2], v[3]}), expected);
    }

    void showCmd_data()
    {
        QTest::addColumn<int>("showCmd");
        QTest::addColumn<int>("state");
        for (int n : {1, 5, 9, 0, 4, 8, 10, -1})
            QTest::addRow("%d normal", n) << n << int(TPlacementState::Normal);
        for (int n : {2, 6, 7})
            QTest::addRow("%d minimized", n) << n << int(TPlacementState::Minimized);
        QTest::newRow("3 maximized") << 3 << int(TPlacementState::Maximized);
    }
    void showCmd()
    {
        QFETCH(int, showCmd);
        QFETCH(int, state);
        QCOMPARE(int(StateOfShowCmd(showCmd)), state);
    }

    void aMaximizedWindowKeepsItsNormalRectangle()
    {
        QTemporaryDir dir;
        const QString ini = dir.filePath("p.ini");
        QMainWindow w;
        w.setGeometry(30, 40, 300, 200);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.setGeometry(30, 40, 300, 200);
        w.setWindowState(Qt::WindowMaximized);
        QTRY_VERIFY(w.isMaximized());
        TFormPlacement store;
        store.IniFileName = ini;
        platform::ProfileFile f(ini);
        QVERIFY(store.SaveFormPlacement(&w, f));
        QCOMPARE(f.readInteger("Placement", "ShowCmd", 0), 3);
        QCOMPARE(f.readString("Placement", "NormPos"), QString("30,40,330,240"));

        QMainWindow again;
        store.RestoreFormPlacement(&again);
        QVERIFY(again.windowState() & Qt::WindowMaximized);
        QCOMPARE(again.geometry(), QRect(30, 40, 300, 200));
    }

    void fitIntoArea_data()
    {
        QTest::addColumn<QRect>("rect");
        QTest::addColumn<QRect>("fitted");
        const QRect area(0, 0, 800, 600);
        QTest::newRow("inside stays") << QRect(10, 20, 300, 200) << QRect(10, 20, 300, 200);
        QTest::newRow("too wide and tall") << QRect(100, 50, 1920, 1360) << QRect(0, 0, 800, 600);
        QTest::newRow("off to the right") << QRect(700, 10, 300, 200) << QRect(500, 10, 300, 200);
        QTest::newRow("above and left") << QRect(-50, -40, 300, 200) << QRect(0, 0, 300, 200);
        QTest::newRow("far away") << QRect(20000, 20000, 300, 200) << QRect(500, 400, 300, 200);
        QTest::newRow("too wide only") << QRect(30, 40, 1000, 100) << QRect(0, 40, 800, 100);
    }
    void fitIntoArea()
    {
        QFETCH(QRect, rect);
        QFETCH(QRect, fitted);
        QCOMPARE(FitIntoArea(rect, QRect(0, 0, 800, 600)), fitted);
        QCOMPARE(FitIntoArea(rect.translated(100, 30), QRect(100, 30, 800, 600)), fitted.translated(100, 30));
    }

    void aRestoredPlacementFitsTheScreen_data()
    {
        QTest::addColumn<QString>("normPos");
        QTest::newRow("larger than the screen") << "0,0,30000,20000";
        QTest::newRow("off every screen") << "20000,20000,20300,20200";
        QTest::newRow("half off the left") << "-150,10,150,210";
        QTest::newRow("none stored: the first size") << "";
    }
    void aRestoredPlacementFitsTheScreen()
    {
        QFETCH(QString, normPos);
        QTemporaryDir dir;
        const QString line = normPos.isEmpty() ? "ShowCmd=1" : "NormPos=" + normPos;
        QVERIFY(putFile(dir.filePath("p.ini"), ("[Placement]\n" + line + "\n").toUtf8()));
        TFormPlacement store;
        store.IniFileName = dir.filePath("p.ini");
        QMainWindow w;
        w.resize(5000, 4000);
        store.RestoreFormPlacement(&w);
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        QVERIFY2(available.contains(w.geometry()),
                 qPrintable(QString("%1,%2 %3x%4").arg(w.x()).arg(w.y()).arg(w.width()).arg(w.height())));
        if (normPos.startsWith("20000"))
            QCOMPARE(w.geometry().size(), QSize(300, 200)); // moved, not shrunk
    }
};

QTEST_MAIN(TestWidgets)
#include "tst_widgets.moc"
