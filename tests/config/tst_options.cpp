// The options dialog on its own: sheet codes, the interval rule, the list buttons, the colour
// pickers, and that Cancel hands nothing back.
#include "config/OptionsForm.h"
#include "platform/Settings.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

using namespace config;

namespace {

const QString kBullet = QStringLiteral(" \u2022 ");

QStringList records(std::initializer_list<std::pair<const char*, const char*>> entries)
{
    QStringList out;
    for (auto [name, value] : entries)
        out << QString::fromUtf8(name) + kBullet + QString::fromUtf8(value);
    return out;
}

QStringList names(const TEntryListSheet& sheet)
{
    QStringList out;
    for (const TEntry& e : sheet.entries())
        out << e.name;
    return out;
}

void select(TEntryListSheet& sheet, int row)
{
    QTreeWidgetItem* item = sheet.list()->topLevelItem(row);
    sheet.list()->setCurrentItem(item);
    item->setSelected(true);
}

} // namespace

class TestOptions : public QObject {
    Q_OBJECT
private slots:
    void sheetForCode_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("remembered");
        QTest::addColumn<int>("shown");
        QTest::newRow("0 after start") << 0 << 1 << 1;
        QTest::newRow("0 after OK on Programs") << 0 << 5 << 5;
        QTest::newRow("Conversion") << 2 << 5 << 2;
        QTest::newRow("Programs") << 5 << 1 << 5;
        QTest::newRow("General asked") << 1 << 4 << 1;
        QTest::newRow("unknown code") << 9 << 4 << 1;
        QTest::newRow("negative code") << -1 << 3 << 1;
    }
    void sheetForCode()
    {
        QFETCH(int, code);
        QFETCH(int, remembered);
        QFETCH(int, shown);
        QCOMPARE(SheetForCode(code, remembered), shown);
    }

    // The remembered sheet changes on OK only; it is a process's memory.
    void okRemembersTheSheetAndCancelDoesNot()
    {
        QCOMPARE(RememberedOptionsSheet(), int(osGeneral));
        {
            TOptionsForm form;
            form.Fill({}, {}, {}, osRemembered);
            QCOMPARE(form.pages()->currentIndex(), 0);
            form.ShowSheet(osPrograms);
            form.reject();
        }
        QCOMPARE(RememberedOptionsSheet(), int(osGeneral));
        TOptionsForm form;
        form.Fill({}, {}, {}, osPrograms);
        QCOMPARE(form.ActiveSheet(), int(osPrograms));
        form.accept();
        QCOMPARE(form.result(), int(QDialog::Accepted));
        QCOMPARE(RememberedOptionsSheet(), int(osPrograms));
        TOptionsForm next;
        next.Fill({}, {}, {}, osRemembered);
        QCOMPARE(next.pages()->currentWidget(), static_cast<QWidget*>(next.ProgramsSheet()));
    }

    void interval_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("accepted"); // -1: refused
        QTest::newRow("below the spin") << "50" << 50;
        QTest::newRow("zero") << "0" << 0;
        QTest::newRow("largest") << "10000" << 10000;
        QTest::newRow("spaces inside") << " 2 500 " << 2500;
        QTest::newRow("letters") << "12a" << -1;
        QTest::newRow("empty") << "" << -1;
        QTest::newRow("negative") << "-5" << -1;
        QTest::newRow("above the range") << "10001" << -1;
        QTest::newRow("hexadecimal") << "0x10" << -1;
    }
    void interval()
    {
        QFETCH(QString, text);
        QFETCH(int, accepted);
        TOptionsForm form;
        QStringList warnings;
        form.warn = [&](QWidget*, const QString& t) { warnings << t; };
        form.Fill({}, {}, {}, osConversion);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.IntervalEdit()->setText(text);
        QTest::mouseClick(form.OkBtn(), Qt::LeftButton);
        if (accepted >= 0) {
            QVERIFY(warnings.isEmpty());
            QCOMPARE(form.result(), int(QDialog::Accepted));
            QCOMPARE(form.Values().slideInterval, accepted);
            return;
        }
        QCOMPARE(warnings, QStringList{"Slide show interval must be an integer between 0 and 10000"});
        QVERIFY(form.isVisible());
        QCOMPARE(form.ActiveSheet(), int(osGeneral));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(form.IntervalEdit()));
    }

    // The spin keeps to 100..10000 in steps of 100; the edit shows an outside value unchanged.
    void intervalSpin()
    {
        TOptionsForm form;
        TOptionsValues v;
        v.slideInterval = 50;
        form.Fill(v, {}, {}, osGeneral);
        QCOMPARE(form.IntervalEdit()->text(), QStringLiteral("50"));
        QCOMPARE(form.UpDown()->position(), 100);
        form.UpDown()->stepBy(1);
        QCOMPARE(form.IntervalEdit()->text(), QStringLiteral("200"));
        form.IntervalEdit()->setText(QStringLiteral("9950"));
        form.UpDown()->stepBy(1);
        QCOMPARE(form.IntervalEdit()->text(), QStringLiteral("10000"));
        form.UpDown()->stepBy(-200);
        QCOMPARE(form.IntervalEdit()->text(), QStringLiteral("100"));
    }

    void controlsRoundTrip()
    {
        TOptionsValues v;
        v.slideInterval = 1234;
        v.repeat = false;
        v.random = true;
        v.bkColor = platform::clBtnFace;
        v.fsColor = 255;
        v.center = false;
        v.fullScreenStartUp = true;
        v.closeOnEscape = false;
        v.flatButtons = false;
        v.showHidden = true;
        v.colorManagement = false;
        v.exts = QStringLiteral("*.png;");
        v.pngInterlaced = true;
        v.tiffCompression = 5;
        v.jpegQuality = 35;
        v.jpegSmooth = 70;
        TOptionsForm form;
        form.Fill(v, {}, {}, osGeneral);
        QCOMPARE(form.Values(), v);
        QCOMPARE(form.CompressionCombo()->currentText(), QStringLiteral("PackBits"));
        QCOMPARE(form.QualityLabel()->text(), QStringLiteral("Quality: 35"));
        QCOMPARE(form.SmoothLabel()->text(), QStringLiteral("Smooth: 70"));
        form.QualityTrackBar()->setValue(90);
        QCOMPARE(form.QualityLabel()->text(), QStringLiteral("Quality: 90"));
        form.DefBtn()->click();
        QCOMPARE(form.ExtEdit()->text(), QString::fromLatin1(platform::kDefaultExts));
    }

    void colorPicker()
    {
        TColorPicker picker;
        picker.setValue(platform::clBtnFace);
        // Row 2, column 3 of the palette.
        auto* swatch = picker.paletteWidget()->findChild<QToolButton*>(QStringLiteral("Swatch7"));
        QVERIFY(swatch);
        swatch->click();
        QCOMPARE(picker.value(), 32512);
        int asked = -1;
        picker.chooseOther = [&](QWidget*, int& value) {
            asked = value;
            value = 0x123456;
            return true;
        };
        picker.paletteWidget()->findChild<QPushButton*>(QStringLiteral("OtherBtn"))->click();
        QCOMPARE(asked, 32512);
        QCOMPARE(picker.value(), 0x123456);
        picker.chooseOther = [](QWidget*, int&) { return false; }; // the colour dialog cancelled
        picker.paletteWidget()->findChild<QPushButton*>(QStringLiteral("OtherBtn"))->click();
        QCOMPARE(picker.value(), 0x123456);
    }

    void listButtons_data()
    {
        QTest::addColumn<int>("row"); // -1: none selected
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<int>("selected");
        const QStringList abc{"a", "b", "c"};
        QTest::newRow("Up on the first") << 0 << "UpBtn" << abc << 0;
        QTest::newRow("Down on the last") << 2 << "DownBtn" << abc << 2;
        QTest::newRow("Up without selection") << -1 << "UpBtn" << abc << -1;
        QTest::newRow("Up") << 1 << "UpBtn" << QStringList{"b", "a", "c"} << 0;
        QTest::newRow("Down") << 1 << "DownBtn" << QStringList{"a", "c", "b"} << 2;
        QTest::newRow("Delete") << 1 << "DeleteBtn" << QStringList{"a", "c"} << 1;
        QTest::newRow("Delete without selection") << -1 << "DeleteBtn" << abc << -1;
        QTest::newRow("Edit") << 2 << "EditBtn" << QStringList{"a", "b", "c2"} << 2;
        QTest::newRow("Edit without selection") << -1 << "EditBtn" << abc << -1;
        QTest::newRow("Add") << 0 << "AddBtn" << QStringList{"a", "b", "c", "new"} << 3;
    }
    void listButtons()
    {
        QFETCH(int, row);
        QFETCH(QString, button);
        QFETCH(QStringList, after);
        QFETCH(int, selected);
        TOptionsForm form;
        form.Fill({}, {}, records({{"a", "/bin/a"}, {"b", "/bin/b"}, {"c", "/bin/c"}}), osPrograms);
        TEntryListSheet& sheet = *form.ProgramsSheet();
        QStringList titles;
        sheet.editor = [&](QWidget*, const QString& title, QString& name, QString& value) {
            titles << title;
            name = name.isEmpty() ? QStringLiteral("new") : name + QLatin1Char('2');
            value = QStringLiteral("/usr/bin/new");
            return true;
        };
        sheet.list()->setCurrentItem(nullptr);
        sheet.list()->clearSelection();
        if (row >= 0)
            select(sheet, row);
        sheet.findChild<QPushButton*>(button)->click();
        QCOMPARE(names(sheet), after);
        QCOMPARE(sheet.list()->indexOfTopLevelItem(sheet.list()->currentItem()), selected);
        if (button == "AddBtn" || (button == "EditBtn" && row >= 0))
            QCOMPARE(titles, QStringList{button == "AddBtn" ? "Add" : "Edit"});
        else
            QVERIFY(titles.isEmpty());
        // A move carries both texts.
        const QList<TEntry> entries = sheet.entries();
        for (const TEntry& e : entries)
            QVERIFY(e.value == "/bin/" + e.name || e.value == "/usr/bin/new");
    }

    void associations()
    {
        TOptionsForm form;
        form.Fill({}, {}, {}, osAssociations);
        QVERIFY(!form.FileTypesLB()->isEnabled()); // no states handed in
        TAssociationStates states{};
        states[2] = true;
        form.FillAssociations(states);
        QVERIFY(form.FileTypesLB()->isEnabled());
        QCOMPARE(form.FileTypesLB()->item(2)->text(), QStringLiteral("BMP"));
        QCOMPARE(form.Associations(), states);
        form.findChild<QPushButton*>(QStringLiteral("MarkAllBtn"))->click();
        TAssociationStates all;
        all.fill(true);
        QCOMPARE(form.Associations(), all);
        form.findChild<QPushButton*>(QStringLiteral("UnmarkAllBtn"))->click();
        QCOMPARE(form.Associations(), TAssociationStates{});
    }

    // The lists come back in list order as "name • value"; a name holding the separator splits
    // at it when the list is read back.
    void listsTakenOver()
    {
        TOptionsForm form;
        const QStringList filters = records({{"Photos", "*.jpg;*.png"}, {"Gifs", "*.gif"}});
        form.Fill({}, filters, {}, osCustomFilters);
        QCOMPARE(form.CustomFilters(), filters);
        form.FiltersSheet()->list()->topLevelItem(0)->setText(0, QStringLiteral("My \u2022 Pics"));
        const QList<TEntry> back = SplitEntries(form.CustomFilters());
        QCOMPARE(back.first(), (TEntry{"My", "Pics"}));
    }

    // Cancel after adding, editing and deleting: the lists and values are as they were.
    void cancelLeavesEverything()
    {
        TOptionsValues values;
        values.jpegQuality = 42;
        const TOptionsValues before = values;
        QStringList filters = records({{"Photos", "*.jpg"}});
        QStringList programs = records({{"Gimp", "/usr/bin/gimp"}, {"Viewer", "/usr/bin/feh"}});
        const QStringList filtersBefore = filters, programsBefore = programs;
        bool acted = false;
        QTimer::singleShot(0, this, [&] {
            auto* form = qobject_cast<TOptionsForm*>(QApplication::activeModalWidget());
            QVERIFY(form);
            form->ProgramsSheet()->editor = [](QWidget*, const QString&, QString& n, QString& v) {
                n = QStringLiteral("X");
                v = QStringLiteral("/x");
                return true;
            };
            form->ProgramsSheet()->addBtn()->click();
            select(*form->ProgramsSheet(), 0);
            form->ProgramsSheet()->deleteBtn()->click();
            select(*form->FiltersSheet(), 0);
            form->FiltersSheet()->list()->topLevelItem(0)->setText(0, QStringLiteral("Renamed"));
            form->QualityTrackBar()->setValue(99);
            form->CancelBtn()->click();
            acted = true;
        });
        QVERIFY(!ShowOptionsDialog(nullptr, osPrograms, values, filters, programs));
        QVERIFY(acted);
        QCOMPARE(values, before);
        QCOMPARE(filters, filtersBefore);
        QCOMPARE(programs, programsBefore);
    }
};

QTEST_MAIN(TestOptions)
#include "tst_options.moc"
