#pragma once
// The main window's client area below the toolbar: the browser pane (file list above, folder
// list and volume selector below) beside the view pane, with the splitters and their minimum
// pane sizes. It places the controls it is given; the window owns what they do.
#include <QWidget>

class QFrame;
class QSplitter;

namespace app {

class TMainLayout : public QWidget {
    Q_OBJECT
public:
    // Takes ownership (as Qt parent) of every control passed in.
    TMainLayout(QWidget* fileList, QWidget* folderTree, QWidget* driveSelector, QWidget* picture,
                QWidget* parent = nullptr);

    QWidget* BrowsePanel() const { return browsePanel_; }
    QWidget* FilePanel() const { return filePanel_; }
    QWidget* DirPanel() const { return dirPanel_; }
    QFrame* ViewPanel() const { return viewPanel_; }
    QSplitter* verticalSplitter() const { return hSplit_; }
    QSplitter* horizontalSplitter() const { return vSplit_; }

    // "WDiv" and "HDiv": the browser pane's width and the lower browser pane's height. While the
    // browser is hidden they keep the last shown sizes.
    int WDiv() const;
    void setWDiv(int width);
    int HDiv() const;
    void setHDiv(int height);

    void setBrowserVisible(bool on);
    bool browserVisible() const { return browserVisible_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void applySizes();

    QWidget* browsePanel_;
    QWidget* filePanel_;
    QWidget* dirPanel_;
    QFrame* viewPanel_;
    QSplitter* hSplit_; // between the browser and the view pane
    QSplitter* vSplit_; // between the file list and the folder pane
    int wDiv_ = 156;
    int hDiv_ = 168;
    bool browserVisible_ = true;
};

} // namespace app
