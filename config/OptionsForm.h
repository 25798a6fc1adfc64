#pragma once
// The options dialog: five sheets (General, Conversion, Associations, Custom Filters, Programs)
// that work on copies of the main window's values and hand them back only on OK.
#include "config/OptionsData.h"

#include <QDialog>
#include <QToolButton>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSlider;
class QTabWidget;
class QTreeWidget;

namespace config {

// A colour button: its menu shows the 4 by 5 palette and "&Other", which opens the colour dialog.
// The value is a colour value (0x00BBGGRR, or a system colour with the top bit set).
class TColorPicker : public QToolButton {
    Q_OBJECT
public:
    explicit TColorPicker(QWidget* parent = nullptr);
    int value() const { return value_; }
    void setValue(int value);
    // The colour dialog, replaceable for tests; returns false when cancelled.
    std::function<bool(QWidget* parent, int& value)> chooseOther;
    QWidget* paletteWidget() const { return palette_; }

private:
    void updateSwatch();
    int value_ = 0;
    QWidget* palette_ = nullptr;
};

// The spin beside the interval edit: steps the edit's number within its range.
class TUpDown : public QWidget {
    Q_OBJECT
public:
    TUpDown(QLineEdit* buddy, int min, int max, int step, QWidget* parent = nullptr);
    int position() const { return position_; }
    void setPosition(int value); // kept within the range
    void stepBy(int steps);

private:
    QLineEdit* buddy_;
    int min_, max_, step_;
    int position_;
};

// Runs an entry editor titled title on two texts; true with them edited on OK.
using TEntryEditor = std::function<bool(QWidget* parent, const QString& title, QString& name, QString& value)>;

// One of the two list sheets: the list, its five buttons and what they do.
class TEntryListSheet : public QWidget {
    Q_OBJECT
public:
    TEntryListSheet(const QString& listName, const QStringList& headers, const QList<int>& widths, bool editableNames,
                    const QString& note, QWidget* parent = nullptr);
    void setEntries(const QList<TEntry>& entries);
    QList<TEntry> entries() const;
    QTreeWidget* list() const { return list_; }
    QPushButton* addBtn() const { return add_; }
    QPushButton* editBtn() const { return edit_; }
    QPushButton* upBtn() const { return up_; }
    QPushButton* downBtn() const { return down_; }
    QPushButton* deleteBtn() const { return delete_; }
    TEntryEditor editor;

    void AddBtnClick();
    void EditBtnClick();
    void MoveBtnClick(int step);
    void DeleteBtnClick();

private:
    QTreeWidget* list_;
    QPushButton* add_;
    QPushButton* edit_;
    QPushButton* up_;
    QPushButton* down_;
    QPushButton* delete_;
};

class TOptionsForm : public QDialog {
    Q_OBJECT
public:
    explicit TOptionsForm(QWidget* parent = nullptr);

    // Opening: the controls from values and the two lists, then the sheet of code.
    void Fill(const TOptionsValues& values, const QStringList& customFilters, const QStringList& programs, int code);
    // The association rows' states; until given, the sheet shows its rows disabled.
    void FillAssociations(const TAssociationStates& states);
    TAssociationStates Associations() const;
    // Taking over, after OK: the values from the controls and the two lists from the sheets.
    TOptionsValues Values() const;
    QStringList CustomFilters() const;
    QStringList Programs() const;
    // The sheet code of the active sheet.
    int ActiveSheet() const;
    void ShowSheet(int code);

    // OK: validates the interval; on failure shows the warning through warn and stays open.
    void accept() override;
    std::function<void(QWidget* parent, const QString& text)> warn;

    QTabWidget* pages() const { return pages_; }
    QLineEdit* IntervalEdit() const { return intervalEdit_; }
    TUpDown* UpDown() const { return upDown_; }
    QCheckBox* RepeatCB() const { return repeat_; }
    QCheckBox* ColorManagementCB() const { return colorManagement_; }
    QCheckBox* RandomCB() const { return random_; }
    QCheckBox* CenterImageCB() const { return center_; }
    QCheckBox* FullScreenStartUpCB() const { return fullScreenStartUp_; }
    QCheckBox* CloseOnEscapeCB() const { return closeOnEscape_; }
    QCheckBox* FlatButtonsCB() const { return flatButtons_; }
    QCheckBox* ShowHiddensCB() const { return showHidden_; }
    TColorPicker* BkColorBtn() const { return bkColor_; }
    TColorPicker* FullScreenBtn() const { return fsColor_; }
    QLineEdit* ExtEdit() const { return extEdit_; }
    QToolButton* DefBtn() const { return defBtn_; }
    QCheckBox* InterlacedCheck() const { return interlaced_; }
    QComboBox* CompressionCombo() const { return compression_; }
    QSlider* QualityTrackBar() const { return quality_; }
    QSlider* SmoothTrackBar() const { return smooth_; }
    QLabel* QualityLabel() const { return qualityLabel_; }
    QLabel* SmoothLabel() const { return smoothLabel_; }
    QListWidget* FileTypesLB() const { return fileTypes_; }
    TEntryListSheet* FiltersSheet() const { return filters_; }
    TEntryListSheet* ProgramsSheet() const { return programs_; }
    QPushButton* OkBtn() const { return ok_; }
    QPushButton* CancelBtn() const { return cancel_; }

private:
    QWidget* buildGeneral();
    QWidget* buildConversion();
    QWidget* buildAssociations();
    QWidget* associations_ = nullptr;

    QTabWidget* pages_;
    QLineEdit* intervalEdit_ = nullptr;
    TUpDown* upDown_ = nullptr;
    QCheckBox* repeat_ = nullptr;
    QCheckBox* colorManagement_ = nullptr;
    QCheckBox* random_ = nullptr;
    QCheckBox* center_ = nullptr;
    QCheckBox* fullScreenStartUp_ = nullptr;
    QCheckBox* closeOnEscape_ = nullptr;
    QCheckBox* flatButtons_ = nullptr;
    QCheckBox* showHidden_ = nullptr;
    TColorPicker* bkColor_ = nullptr;
    TColorPicker* fsColor_ = nullptr;
    QLineEdit* extEdit_ = nullptr;
    QToolButton* defBtn_ = nullptr;
    QCheckBox* interlaced_ = nullptr;
    QComboBox* compression_ = nullptr;
    QSlider* quality_ = nullptr;
    QSlider* smooth_ = nullptr;
    QLabel* qualityLabel_ = nullptr;
    QLabel* smoothLabel_ = nullptr;
    QListWidget* fileTypes_ = nullptr;
    TEntryListSheet* filters_ = nullptr;
    TEntryListSheet* programs_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

// The sheet remembered for code 0: the active one at the last OK; General at start.
int RememberedOptionsSheet();

// Runs the dialog on values and the two lists; on OK they are replaced and true is returned.
// associations: the rows' current states, replaced by the ticked ones on OK; without it the
// sheet's rows stay disabled.
bool ShowOptionsDialog(QWidget* parent, int code, TOptionsValues& values, QStringList& customFilters,
                       QStringList& programs, TAssociationStates* associations = nullptr);

} // namespace config
