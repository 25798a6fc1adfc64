#pragma once
// The conversion dialog: target format, colour depth and, in the size area that "Advanced"
// shows and hides, the new size in percent or pixels. Its arithmetic is TConvertSizes; the
// window copies the edits' texts in and out around each rule.
#include "convert/ConvertSizes.h"
#include "imaging/ImageFileInfo.h"

#include <QDialog>
#include <QIcon>

#include <array>
#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace convert {

class TUpDownEdit;

class TAdvConvertForm : public QDialog {
    Q_OBJECT
public:
    explicit TAdvConvertForm(QWidget* parent = nullptr);

    // Steps 1 to 5 of showing the dialog: the choice's format, flags and the source's facts.
    void Prepare(const TConvertChoice& choice, const imaging::TImageFileInfo& info, int sourceWidth, int sourceHeight);
    // What OK hands back; meaningful after the dialog was accepted.
    TConvertChoice Choice() const;

    bool SizesShown() const { return sizesShown_; }
    // The two 10 x 10 glyphs of "Advanced": 0 while the size area is hidden, 1 while shown.
    QIcon AdvImage(int index) const { return advImageList_[size_t(index)]; }
    int AdvImageIndex() const { return advImageIndex_; }

    QComboBox* formatCombo() const { return FormatCombo; }
    QComboBox* colorDepthCombo() const { return ColorDepthCombo; }
    QLabel* srcResLabel() const { return SrcResLabel; }
    QSpinBox* webPQualityEdit() const { return WebPQualityEdit; }
    QCheckBox* losslessCB() const { return LosslessCB; }
    QPushButton* okBtn() const { return OKBtn; }
    QPushButton* cancelBtn() const { return CancelBtn; }
    QPushButton* optionsBtn() const { return OptionsBtn; }
    QPushButton* advBtn() const { return AdvBtn; }
    QGroupBox* sizesGroup() const { return SizesGroup; }
    QPushButton* srcSizesBtn() const { return SrcSizesBtn; }
    QLabel* srcSizeLabel() const { return SrcSizeLabel; }
    QCheckBox* syncCB() const { return SyncCB; }
    TUpDownEdit* wPercentEdit() const { return WPercentEdit; }
    TUpDownEdit* hPercentEdit() const { return HPercentEdit; }
    TUpDownEdit* wPixelEdit() const { return WPixelEdit; }
    TUpDownEdit* hPixelEdit() const { return HPixelEdit; }

public slots:
    void FormatComboChange();
    void AdvBtnClick();
    void SrcSizesBtnClick();
    void OKBtnClick();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void fillDepths();
    // The WebP row is shown only while WebP is chosen; the fixed height follows it.
    void showWebPOptions();
    void fitHeight();
    void setSizesShown(bool shown);
    void drawAdvImages();
    // One edit's rule: its text into the sizes, the rule, the other edits' texts back, all
    // under the updating flag so that the edits it sets do not react.
    void editChanged(QString TConvertSizes::*field, void (TConvertSizes::*rule)(), const QString& text);
    void showSizes();

    QComboBox* FormatCombo;
    QComboBox* ColorDepthCombo;
    QLabel* SrcResLabel;
    QLabel* WebPQualityLabel;
    QSpinBox* WebPQualityEdit;
    QCheckBox* LosslessCB;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    QPushButton* OptionsBtn;
    QPushButton* AdvBtn;
    QGroupBox* SizesGroup;
    QPushButton* SrcSizesBtn;
    QLabel* SrcSizeLabel;
    QCheckBox* SyncCB;
    TUpDownEdit* WPercentEdit;
    TUpDownEdit* HPercentEdit;
    TUpDownEdit* WPixelEdit;
    TUpDownEdit* HPixelEdit;

    std::array<QIcon, 2> advImageList_;
    int advImageIndex_ = 0;
    TConvertSizes sizes_;
    bool updating_ = false;
    bool sizesShown_ = false;
    bool centred_ = false;
    int fixedWidth_ = 0;
};

// Runs the dialog modally from choice; true on OK, choice then holds what was chosen. On
// Cancel choice is left as it was. openOptions, when given, is what "Options..." does.
bool ShowConvertDialog(QWidget* parent, TConvertChoice& choice, const imaging::TImageFileInfo& info, int sourceWidth,
                       int sourceHeight, const std::function<void()>& openOptions = {});

} // namespace convert
