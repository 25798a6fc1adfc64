#include "desktop/ItemProp.h"

#include "config/RunWith.h"
#include "platform/MimeTypes.h"
#include "platform/ShowInFolder.h"
#include "widgets/MessageDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFormLayout>
#include <QGridLayout>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMimeDatabase>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace desktop {

namespace {

// Restores the cursor however the work ends.
class BusyCursor {
public:
    BusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

const char* const kResult = "zorvexActionResult";

QString dateText(const QDateTime& when)
{
    return when.isValid() ? QLocale().toString(when, QLocale::LongFormat) : QString();
}

} // namespace

TItemPropDialog::TItemPropDialog(const TItemFacts& facts, QWidget* parent) : QDialog(parent), facts_(facts)
{
    setObjectName(QStringLiteral("ItemPropDialog"));
    setWindowTitle(QStringLiteral("%1 Properties").arg(facts.name));
    setMinimumWidth(440); // dates and paths on one line
    auto* layout = new QVBoxLayout(this);
    sheets_ = new QTabWidget(this);
    sheets_->setObjectName(QStringLiteral("Sheets"));
    layout->addWidget(sheets_);
    sheets_->addTab(buildGeneral(), QStringLiteral("&General"));
    sheets_->addTab(buildPermissions(), QStringLiteral("&Permissions"));

    imaging::TImageInfo info;
    if (!facts.isDir && imaging::QueryImageInfo(facts.path, info)) {
        codec::ExifFields exif;
        codec::ReadExifFields(QFile::encodeName(facts.path).constData(), exif);
        sheets_->addTab(buildImage(info, exif), QStringLiteral("&Image"));
    }

    auto* buttons =
        new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply, this);
    apply_ = buttons->button(QDialogButtonBox::Apply);
    apply_->setEnabled(false);
    connect(apply_, &QPushButton::clicked, this, [this] { ApplyPermissions(); });
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (!apply_->isEnabled() || ApplyPermissions())
            accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

QLabel* TItemPropDialog::addRow(QFormLayout* form, const QString& label, const QString& value)
{
    auto* text = new QLabel(value);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text->setWordWrap(true);
    form->addRow(label + QLatin1Char(':'), text);
    values_.insert(label, text);
    return text;
}

QWidget* TItemPropDialog::buildGeneral()
{
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    const platform::MimeFacts mime =
        facts_.isDir ? platform::MimeFactsForFolder() : platform::MimeFactsForName(facts_.name);
    const QIcon icon = platform::MimeIcon(mime);
    if (!icon.isNull()) {
        auto* picture = new QLabel;
        picture->setPixmap(icon.pixmap(32, 32));
        form->addRow(picture);
    }
    addRow(form, QStringLiteral("Name"), facts_.name);
    const QString type = facts_.mimeComment.isEmpty()
                             ? facts_.mimeName
                             : QStringLiteral("%1 (%2)").arg(facts_.mimeComment, facts_.mimeName);
    addRow(form, QStringLiteral("Type"), type);
    addRow(form, QStringLiteral("Folder"), facts_.folder);
    if (!facts_.isDir)
        addRow(form, QStringLiteral("Size"), SizeText(facts_.size));
    addRow(form, QStringLiteral("Modified"), dateText(facts_.modified));
    addRow(form, QStringLiteral("Accessed"), dateText(facts_.accessed));
    addRow(form, QStringLiteral("Changed"), dateText(facts_.changed));
    return page;
}

QWidget* TItemPropDialog::buildPermissions()
{
    auto* page = new QWidget;
    auto* outer = new QVBoxLayout(page);
    auto* form = new QFormLayout;
    outer->addLayout(form);
    addRow(form, QStringLiteral("Owner"), facts_.owner);
    addRow(form, QStringLiteral("Group"), facts_.group);
    addRow(form, QStringLiteral("Permissions"), QString());

    auto* grid = new QGridLayout;
    outer->addLayout(grid);
    const char* const columns[] = {"Read", "Write", "Execute"};
    const char* const rows[] = {"Owner", "Group", "Others"};
    for (int c = 0; c < 3; ++c)
        grid->addWidget(new QLabel(QString::fromLatin1(columns[c])), 0, c + 1, Qt::AlignCenter);
    for (int r = 0; r < 3; ++r) {
        grid->addWidget(new QLabel(QString::fromLatin1(rows[r])), r + 1, 0);
        for (int c = 0; c < 3; ++c) {
            const unsigned bit = 0400u >> (r * 3 + c);
            auto* box = new QCheckBox;
            box->setObjectName(QStringLiteral("%1%2Box").arg(QLatin1String(rows[r]), QLatin1String(columns[c])));
            box->setAccessibleName(QStringLiteral("%1 %2").arg(QLatin1String(rows[r]), QLatin1String(columns[c])));
            box->setChecked(facts_.mode & bit);
            box->setEnabled(facts_.ownedByUser);
            connect(box, &QCheckBox::toggled, this, [this] {
                showMode(boxMode());
                apply_->setEnabled(boxMode() != facts_.mode);
            });
            grid->addWidget(box, r + 1, c + 1, Qt::AlignCenter);
            boxes_.insert(bit, box);
        }
    }
    if (!facts_.ownedByUser)
        outer->addWidget(new QLabel(QStringLiteral("Only the owner of the file can change its permissions.")));
    error_ = new QLabel;
    error_->setObjectName(QStringLiteral("PermissionError"));
    error_->setStyleSheet(QStringLiteral("color: #b00020"));
    error_->setWordWrap(true);
    error_->hide();
    outer->addWidget(error_);
    outer->addStretch();
    showMode(facts_.mode);
    return page;
}

QWidget* TItemPropDialog::buildImage(const imaging::TImageInfo& info, const codec::ExifFields& exif)
{
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    for (const TFactRow& row : ImageFactRows(info))
        addRow(form, row.label, row.value);
    const QList<TFactRow> photo = ExifRows(exif);
    if (!photo.isEmpty()) {
        auto* heading = new QLabel(QStringLiteral("<b>Photo</b>"));
        form->addRow(heading);
        for (const TFactRow& row : photo)
            addRow(form, row.label, row.value);
    }
    return page;
}

QString TItemPropDialog::fact(const QString& label) const
{
    const QLabel* value = values_.value(label);
    return value ? value->text() : QString();
}

QCheckBox* TItemPropDialog::permissionBox(unsigned bit) const { return boxes_.value(bit); }

QString TItemPropDialog::permissionError() const { return error_->isHidden() ? QString() : error_->text(); }

unsigned TItemPropDialog::boxMode() const
{
    unsigned mode = facts_.mode & ~0777u; // set-id and sticky bits stay as they are
    for (auto it = boxes_.begin(); it != boxes_.end(); ++it)
        if (it.value()->isChecked())
            mode |= it.key();
    return mode;
}

void TItemPropDialog::showMode(unsigned mode)
{
    values_.value(QStringLiteral("Permissions"))
        ->setText(QStringLiteral("%1 (%2)").arg(PermissionText(mode)).arg(mode, 4, 8, QLatin1Char('0')));
}

bool TItemPropDialog::ApplyPermissions()
{
    const unsigned mode = boxMode();
    const QString why = SetPermissions(facts_.path, mode);
    if (!why.isEmpty()) {
        error_->setText(QStringLiteral("The permissions could not be changed: %1").arg(why));
        error_->show();
        return false;
    }
    error_->clear();
    error_->hide();
    facts_.mode = mode;
    apply_->setEnabled(false);
    return true;
}

bool ShowShellProperties(const QString& path, QWidget* owner)
{
    std::unique_ptr<TItemPropDialog> dialog;
    {
        const BusyCursor busy; // the probe and the EXIF read touch the file
        TItemFacts facts;
        if (!ReadItemFacts(path, facts))
            return false;
        dialog = std::make_unique<TItemPropDialog>(facts, owner);
    }
    dialog->exec();
    return true;
}

std::unique_ptr<QMenu> BuildShellContextMenu(const QString& path, QWidget* owner, const TItemActions& actions)
{
    auto menu = std::make_unique<QMenu>(owner);
    menu->setObjectName(QStringLiteral("ShellContextMenu"));
    QMenu* m = menu.get();
    m->setProperty(kResult, true);
    // Each item records whether it was carried out, for ShowShellContextMenu's result.
    auto item = [m](QMenu* into, const QString& caption, const QString& name, std::function<bool()> run) {
        QAction* a = into->addAction(caption);
        a->setObjectName(name);
        QObject::connect(a, &QAction::triggered, m, [m, run] { m->setProperty(kResult, run()); });
        return a;
    };
    auto failed = [owner](const QString& text) {
        widgets::MessageDlg(owner, text, widgets::TMsgDlgType::mtError, widgets::mbOK);
        return false;
    };

    item(m, QStringLiteral("&Open"), QStringLiteral("OpenAction"), [path, failed] {
        return config::OpenWithAssociatedProgram(path) ||
               failed(QStringLiteral("No application could open %1.").arg(QDir::toNativeSeparators(path)));
    });
    QMenu* with = m->addMenu(QStringLiteral("Open &With"));
    with->setObjectName(QStringLiteral("OpenWithMenu"));
    const QString mime = QMimeDatabase().mimeTypeForFile(path).name();
    for (const TDesktopApp& app : ApplicationsForMime(mime)) {
        QAction* a = item(with, app.name, QStringLiteral("OpenWith:") + app.id, [app, path, failed] {
            const QString why = StartApplication(app, path);
            return why.isEmpty() || failed(QStringLiteral("%1 could not be started: %2").arg(app.name, why));
        });
        a->setIcon(QIcon::fromTheme(app.icon));
    }
    if (!with->isEmpty())
        with->addSeparator();
    item(with, QStringLiteral("&Default Application"), QStringLiteral("OpenWithDefaultAction"), [path, failed] {
        return config::OpenWithAssociatedProgram(path) ||
               failed(QStringLiteral("No application could open %1.").arg(QDir::toNativeSeparators(path)));
    });
    m->addSeparator();
    item(m, QStringLiteral("&Copy Path"), QStringLiteral("CopyPathAction"), [path] {
        QGuiApplication::clipboard()->setText(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()));
        return true;
    });
    item(m, QStringLiteral("Show in File &Manager"), QStringLiteral("ShowInFolderAction"), [path, failed] {
        return platform::ShowInFileManager(path) || failed(QStringLiteral("No file manager could be started."));
    });
    if (actions.rename || actions.moveToTrash)
        m->addSeparator();
    if (actions.rename)
        item(m, QStringLiteral("Re&name..."), QStringLiteral("RenameAction"), [path, actions] {
            actions.rename(path);
            return true;
        });
    if (actions.moveToTrash)
        item(m, QStringLiteral("Move to &Trash"), QStringLiteral("TrashAction"), [path, actions] {
            actions.moveToTrash(path);
            return true;
        });
    m->addSeparator();
    item(m, QStringLiteral("Pr&operties"), QStringLiteral("PropertiesAction"),
         [path, owner] { return ShowShellProperties(path, owner); });
    return menu;
}

bool ShowShellContextMenu(const QString& path, QWidget* owner, const QPoint& screenPoint, const TItemActions& actions)
{
    std::unique_ptr<QMenu> menu;
    {
        const BusyCursor busy; // the desktop entries are read from disk
        menu = BuildShellContextMenu(path, owner, actions);
    }
    menu->exec(screenPoint);
    return menu->property(kResult).toBool();
}

} // namespace desktop
