#include "config/ProgramsForm.h"

#include "config/RunWith.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace config {

namespace {
// The items a rebuild adds carry this property, so the next one finds them.
constexpr const char* kProgramItem = "zorvexProgramItem";
} // namespace

TProgDataForm::TProgDataForm(QWidget* parent) : TProgDataForm(parent, new QPushButton(QStringLiteral("..."))) {}

TProgDataForm::TProgDataForm(QWidget* parent, QPushButton* browse)
    : TEntryForm(parent, tr("&Name in menu:"), tr("&Command line:"), browse), browse_(browse)
{
    first_->setObjectName(QStringLiteral("NameEdit"));
    second_->setObjectName(QStringLiteral("FileNameEdit"));
    browse_->setObjectName(QStringLiteral("BrowseBtn"));
    browse_->setFixedWidth(browse_->fontMetrics().horizontalAdvance(QStringLiteral("....")) + 16);
    connect(browse_, &QPushButton::clicked, this, &TProgDataForm::BrowseBtnClick);
    resize(380, sizeHint().height());
}

QString TProgDataForm::BrowseFolder() const
{
    const QFileInfo file(second_->text());
    return file.isFile() ? file.absolutePath() : QString();
}

void TProgDataForm::BrowseBtnClick()
{
    // Programs on Linux carry no extension: the filter offers executables by permission instead.
    QFileDialog dlg(this);
    dlg.setFileMode(QFileDialog::ExistingFile);
    dlg.setFilter(QDir::AllDirs | QDir::Files | QDir::Executable | QDir::NoDotAndDotDot);
    dlg.setNameFilters({tr("Program files (*)")});
    dlg.setOption(QFileDialog::ReadOnly, false);
    if (const QString folder = BrowseFolder(); !folder.isEmpty())
        dlg.setDirectory(folder);
    if (dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty())
        second_->setText(dlg.selectedFiles().first());
}

bool EditProgramEntry(QWidget* parent, const QString& title, QString& name, QString& command)
{
    TProgDataForm form(parent);
    form.setWindowTitle(title);
    form.NameEdit()->setText(name);
    form.FileNameEdit()->setText(command);
    if (form.exec() != QDialog::Accepted)
        return false;
    name = form.NameEdit()->text();
    command = form.FileNameEdit()->text();
    return true;
}

void RebuildRunWithMenu(QMenu* menu, QAction* fixedSeparator, const QStringList& programs,
                        const std::function<void(int)>& run)
{
    for (QAction* a : menu->actions())
        if (a->property(kProgramItem).toBool()) {
            menu->removeAction(a);
            a->deleteLater();
        }
    if (programs.isEmpty())
        return;
    auto* sep = new QAction(menu);
    sep->setSeparator(true);
    sep->setProperty(kProgramItem, true);
    menu->insertAction(fixedSeparator, sep);
    for (int i = 0; i < programs.size(); ++i) {
        QString caption = ProgramMenuCaption(SplitProgramEntry(programs.at(i)).name);
        auto* item = new QAction(caption, menu);
        item->setData(i);
        item->setProperty(kProgramItem, true);
        QObject::connect(item, &QAction::triggered, menu, [run, i] { run(i); });
        menu->insertAction(fixedSeparator, item);
    }
}

} // namespace config
