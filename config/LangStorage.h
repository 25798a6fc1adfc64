#pragma once
// The language storage of a window: the list of its translatable properties ("Component.Property"
// lines, each tied to the component it names) and the language-file sections that hold them.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

namespace config {

class TLangFormStorage : public QObject {
    Q_OBJECT
public:
    explicit TLangFormStorage(QObject* owner);
    ~TLangFormStorage() override;

    // Lines in order; component(i) is the component line i names once resolved.
    QStringList StoredProps() const;
    QObject* component(int line) const;
    // Assigns the lines and watches every component already tied to one for its removal.
    void SetStoredProps(const QStringList& lines);

    QStringList Messages;
    QString IniFileName;

    // Empty reads as the owner's section name and "_StoredProps" / "_Messages".
    QString StoredPropsIniSection() const;
    void SetStoredPropsIniSection(const QString& s) { storedPropsSection_ = s; }
    QString MessagesIniSection() const;
    void SetMessagesIniSection(const QString& s) { messagesSection_ = s; }

    // After the owner has built its components, and again before the storage is written out.
    void Loaded() { resolve(); }
    void WriteState() { resolve(); }

    // The section name of an object: a window's class name; a control's name after its window's
    // class name (or its parent's name without a window); any other object its name, or
    // "Window.name" when a window owns it.
    static QString SectionName(const QObject* object);

private:
    struct Prop {
        QString line;
        QPointer<QObject> component;
    };
    void resolve();
    void watch(QObject* component);
    void removed(QObject* component);

    QList<Prop> props_;
    QString storedPropsSection_;
    QString messagesSection_;
    bool destroying_ = false;
};

// The 79 translatable captions of the main window, sorted without regard to case.
extern const QStringList kMainFormStoredProps;

} // namespace config
