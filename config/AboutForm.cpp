#include "config/AboutForm.h"

#include "config/VersionInfo.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace config {

namespace {

constexpr int kScrollMs = 40;

const char* const kCredits = "Zorvex\n\nA fast image viewer and browser.\n\n"
                             "Built on Qt, libjpeg-turbo, libpng, libtiff and giflib;\n"
                             "EPS through Ghostscript.\n\n"
                             "Thanks to everyone who reported a file it could not read.\n\n";

} // namespace

void TClickLabel::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit doubleClicked();
    QLabel::mouseDoubleClickEvent(event);
}

TAboutForm::TAboutForm(const QString& executable, QWidget* parent)
    : QDialog(parent), executable_(executable), versionCaption_(new TClickLabel(tr("Version"))),
      versionLabel_(new QLabel(BuildVersionLabel())), icon_(new TClickLabel), textPanel_(new QWidget),
      credits_(new QLabel(tr(kCredits))), scroll_(new QTimer(this))
{
    setObjectName(QStringLiteral("AboutForm"));
    setWindowTitle(tr("About"));
    versionCaption_->setObjectName(QStringLiteral("VersionCaption"));
    versionLabel_->setObjectName(QStringLiteral("VersionLabel"));
    versionLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    icon_->setObjectName(QStringLiteral("ProgramIcon"));
    credits_->setObjectName(QStringLiteral("CreditsPanel"));
    textPanel_->setObjectName(QStringLiteral("TextPanel"));

    QIcon appIcon = QApplication::windowIcon();
    if (appIcon.isNull())
        appIcon = QIcon::fromTheme(QStringLiteral("image-x-generic"));
    icon_->setPixmap(appIcon.pixmap(48, 48));
    icon_->setFixedSize(56, 56);
    icon_->setAlignment(Qt::AlignCenter);
    icon_->setToolTip(tr("Double-click for the credits"));

    auto* name = new QLabel(QStringLiteral("Zorvex"));
    QFont big = name->font();
    big.setPointSizeF(big.pointSizeF() * 1.8);
    big.setBold(true);
    name->setFont(big);

    auto* text = new QGridLayout(textPanel_);
    text->addWidget(icon_, 0, 0, 2, 1);
    text->addWidget(name, 0, 1, 1, 2);
    text->addWidget(versionCaption_, 1, 1);
    text->addWidget(versionLabel_, 1, 2);
    text->setColumnStretch(2, 1);
    // A screen of few colours would band the gradient: the panel is plain there.
    const QScreen* screen = QGuiApplication::primaryScreen();
    gradient_ = !screen || screen->depth() >= 16;
    textPanel_->installEventFilter(this);

    credits_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    credits_->setFixedHeight(90);
    credits_->setVisible(false);
    scroll_->setInterval(kScrollMs);
    connect(scroll_, &QTimer::timeout, this, [this] {
        // The credits roll upwards through their panel and start again.
        const int lines = credits_->text().count(QLatin1Char('\n'));
        const int height = lines * credits_->fontMetrics().lineSpacing();
        QMargins m = credits_->contentsMargins();
        m.setTop(m.top() <= -height ? credits_->height() : m.top() - 1);
        credits_->setContentsMargins(m);
    });

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(textPanel_);
    layout->addWidget(credits_);
    layout->addWidget(buttons);
    connect(versionCaption_, &TClickLabel::doubleClicked, this, &TAboutForm::VersionCaptionDblClick);
    connect(icon_, &TClickLabel::doubleClicked, this, &TAboutForm::ProgramIconDblClick);
    setMinimumWidth(320);
}

void TAboutForm::VersionCaptionDblClick()
{
    showingFileVersion_ = !showingFileVersion_;
    versionLabel_->setText(showingFileVersion_ ? FileVersionOf(executable_) : BuildVersionLabel());
}

void TAboutForm::ProgramIconDblClick()
{
    const bool show = !credits_->isVisible();
    credits_->setContentsMargins(0, show ? credits_->height() : 0, 0, 0);
    credits_->setVisible(show);
    if (show)
        scroll_->start();
    else
        scroll_->stop();
}

bool TAboutForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == textPanel_ && event->type() == QEvent::Paint && gradient_) {
        QPainter p(textPanel_);
        QLinearGradient g(0, 0, textPanel_->width(), 0);
        g.setColorAt(0, palette().color(QPalette::Base));
        g.setColorAt(1, palette().color(QPalette::AlternateBase).darker(110));
        p.fillRect(textPanel_->rect(), g);
    }
    return QDialog::eventFilter(watched, event);
}

void ShowAbout(QWidget* parent)
{
    TAboutForm form(QCoreApplication::applicationFilePath(), parent);
    form.exec();
}

} // namespace config
