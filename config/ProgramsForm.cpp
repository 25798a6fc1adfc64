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

TProgDataForm::TProgDataForm(QWidget* parent)
    : QDialog(parent), nameEdit_(new QLineEdit(this)), fileNameEdit_(new QLineEdit(this)),
      browse_(new QPushButton(QStringLiteral("..."), this))
{
    nameEdit_->setObjectName(QStringLiteral("NameEdit"));
    fileNameEdit_->setObjectName(QStringLiteral("FileNameEdit"));
    browse_->setObjectName(QStringLiteral("BrowseBtn"));
    browse_->setFixedWidth(browse_->fontMetrics().horizontalAdvance(QStringLiteral("....")) + 16);
    auto* layout = new QVBoxLayout(this);
    auto* nameLabel = new QLabel(tr("&Name in menu:"), this);
    nameLabel->setBuddy(nameEdit_);
    layout->addWidget(nameLabel);
    layout->addWidget(nameEdit_);
    auto* commandLabel = new QLabel(tr("&Command line:"), this);
    commandLabel->setBuddy(fileNameEdit_);
    layout->addWidget(commandLabel);
    auto* row = new QHBoxLayout;
    row->addWidget(fileNameEdit_);
    row->addWidget(browse_);
    layout->addLayout(row);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    ok_->setDefault(true);
    ok_->setEnabled(false);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(nameEdit_, &QLineEdit::textChanged, this, &TProgDataForm::EditorsChange);
    connect(fileNameEdit_, &QLineEdit::textChanged, this, &TProgDataForm::EditorsChange);
    connect(browse_, &QPushButton::clicked, this, &TProgDataForm::BrowseBtnClick);
    resize(380, sizeHint().height());
}

void TProgDataForm::EditorsChange()
{
    ok_->setEnabled(!nameEdit_->text().trimmed().isEmpty() && !fileNameEdit_->text().trimmed().isEmpty());
}

QString TProgDataForm::BrowseFolder() const
{
    const QFileInfo file(fileNameEdit_->text());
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
        fileNameEdit_->setText(dlg.selectedFiles().first());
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
