#pragma once
// The About box: the product name, a version line and OK. Double-clicking "Version" switches
// the line between the build's label and the executable's file version; double-clicking the
// icon shows or hides the credits.
#include <QDialog>
#include <QLabel>

class QTimer;

namespace config {

// A label that reports double clicks.
class TClickLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
signals:
    void doubleClicked();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

class TAboutForm : public QDialog {
    Q_OBJECT
public:
    // executable: the file whose version facts the version line can show.
    explicit TAboutForm(const QString& executable, QWidget* parent = nullptr);

    TClickLabel* VersionCaption() const { return versionCaption_; }
    QLabel* VersionLabel() const { return versionLabel_; }
    TClickLabel* ProgramIcon() const { return icon_; }
    QWidget* CreditsPanel() const { return credits_; }
    QWidget* TextPanel() const { return textPanel_; }
    bool GradientShown() const { return gradient_; }

    void VersionCaptionDblClick();
    void ProgramIconDblClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString executable_;
    bool showingFileVersion_ = false;
    bool gradient_ = true;
    TClickLabel* versionCaption_;
    QLabel* versionLabel_;
    TClickLabel* icon_;
    QWidget* textPanel_;
    QLabel* credits_;
    QTimer* scroll_;
};

// Runs the About box of the running program.
void ShowAbout(QWidget* parent);

} // namespace config
