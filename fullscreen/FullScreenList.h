#pragma once
// The full-screen window's walk over one folder: which file is current, stepping, the slide
// show's next pick and the open requests that change folder. Window-free so tests drive it.
#include <QString>
#include <QStringList>

#include <functional>

namespace fullscreen {

class FullScreenList {
public:
    // Lists a folder's file names (no paths) for a mask and attribute filter.
    using Lister = std::function<QStringList(const QString& folder, const QString& mask, int fileTypes)>;
    // A random fraction in [0, 1).
    using Random = std::function<double()>;

    void setFolder(const QString& folder); // keeps a trailing "/"
    const QString& folder() const { return folder_; }
    void setFiles(const QStringList& files) { files_ = files; }
    const QStringList& files() const { return files_; }
    void setIndex(int index) { index_ = index; }
    int index() const { return index_; }
    void setMask(const QString& mask, int fileTypes)
    {
        mask_ = mask;
        fileTypes_ = fileTypes;
    }
    const QString& mask() const { return mask_; }
    int fileTypes() const { return fileTypes_; }

    // Folder + the entry at index, or "" when index is out of range.
    QString currentPath() const;
    bool canNext() const { return index_ < files_.size() - 1; }
    bool canPrev() const { return index_ > 0; }
    // Steps and reports whether the index moved (nothing happens at either end).
    bool next();
    bool prev();
    // The slide timer's pick; false when the list is empty.
    bool slideStep(bool randomOrder, const Random& random);
    // A shell open request: the first text, when it starts with "Open", names the file as its
    // second double-quote-separated word. Changes folder (re-listing it) when the file's folder
    // differs (with regard to case, as Linux folders do), then finds the name (the exact
    // spelling first, then without regard to case; -1 when absent).
    // False when the request names no file.
    bool openRequest(const QStringList& commands, const Lister& lister);

private:
    QString folder_;
    QStringList files_;
    QString mask_;
    int fileTypes_ = 0;
    int index_ = -1;
};

// Rounds to the nearest integer, halves to even, as every percentage and random pick does.
int roundHalfEven(double value);

} // namespace fullscreen
