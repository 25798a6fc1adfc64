// Version facts read back from files: the built executable, and small ELF files made here with
// and without the section, cut short or naming it wrongly.
#include "config/VersionInfo.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <elf.h>

#include <cstring>

using namespace config;

namespace {

// A minimal 64-bit ELF file: a null section, the section-name table and one section named name
// holding data. cut: bytes dropped from the end.
QByteArray makeElf(const QByteArray& name, const QByteArray& data, int cut = 0)
{
    const QByteArray names = QByteArray("\0.shstrtab\0", 11) + name + '\0';
    Elf64_Ehdr eh{};
    std::memcpy(eh.e_ident, ELFMAG, SELFMAG);
    eh.e_ident[EI_CLASS] = ELFCLASS64;
    eh.e_ident[EI_DATA] = ELFDATA2LSB;
    eh.e_ident[EI_VERSION] = EV_CURRENT;
    eh.e_type = ET_EXEC;
    eh.e_machine = EM_X86_64;
    eh.e_version = EV_CURRENT;
    eh.e_ehsize = sizeof eh;
    eh.e_shentsize = sizeof(Elf64_Shdr);
    eh.e_shnum = 3;
    eh.e_shstrndx = 1;
    const quint64 namesAt = sizeof eh, dataAt = namesAt + quint64(names.size());
    eh.e_shoff = dataAt + quint64(data.size());
    Elf64_Shdr sh[3]{};
    sh[1].sh_name = 1;
    sh[1].sh_type = SHT_STRTAB;
    sh[1].sh_offset = namesAt;
    sh[1].sh_size = quint64(names.size());
    sh[2].sh_name = 11;
    sh[2].sh_type = SHT_PROGBITS;
    sh[2].sh_offset = dataAt;
    sh[2].sh_size = quint64(data.size());
    QByteArray out(reinterpret_cast<const char*>(&eh), sizeof eh);
    out += names + data + QByteArray(reinterpret_cast<const char*>(sh), sizeof sh);
    out.chop(cut);
    return out;
}

} // namespace

class TestVersionInfo : public QObject {
    Q_OBJECT
private slots:
    void builtExecutable()
    {
        const TVersionInfo info(QStringLiteral(ZORVEX_BUILD "/zorvex"));
        QVERIFY(info.Valid());
        QCOMPARE(info.FileVersion(), QStringLiteral(ZORVEX_PROJECT_VERSION));
        QCOMPARE(FileVersionOf(QStringLiteral(ZORVEX_BUILD "/zorvex")), QStringLiteral(ZORVEX_PROJECT_VERSION));
        QVERIFY(!info.FileDescription().isEmpty());
        QCOMPARE(info.Value(QStringLiteral("Revision")), QStringLiteral(ZORVEX_REVISION));
        QVERIFY(BuildVersionLabel().startsWith(QStringLiteral(ZORVEX_PROJECT_VERSION)));
    }

    void files_data()
    {
        const QByteArray facts("FileDescription=Demo\0FileVersion=2.5\0", 37);
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("version");
        QTest::newRow("facts") << makeElf(kVersionSection, facts) << true << "Demo"
                               << "2.5";
        QTest::newRow("fixed version only")
            << makeElf(kVersionSection, QByteArray("FixedFileVersion=1.2.3.4\0", 25)) << true << ""
            << "1.2.3.4";
        QTest::newRow("fixed version out of range")
            << makeElf(kVersionSection, QByteArray("FixedFileVersion=1.70000.3.4\0", 29)) << true << ""
            << "";
        QTest::newRow("no version section") << makeElf(".comment", facts) << false << ""
                                            << "";
        QTest::newRow("a longer name") << makeElf(".zorvex_version2", facts) << false << ""
                                       << "";
        QTest::newRow("section headers cut off") << makeElf(kVersionSection, facts, 10) << false << ""
                                                 << "";
        QTest::newRow("not ELF") << QByteArray("#!/bin/sh\necho hi\n") << false << ""
                                 << "";
        QTest::newRow("empty file") << QByteArray() << false << ""
                                    << "";
    }
    void files()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, valid);
        QFETCH(QString, description);
        QFETCH(QString, version);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("program"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        const TVersionInfo info(path);
        QCOMPARE(info.Valid(), valid);
        QCOMPARE(info.FileDescription(), description);
        QCOMPARE(info.FileVersion(), version);
        QCOMPARE(FileDescriptionOf(path), description);
    }

    void missingFile()
    {
        const TVersionInfo info(QStringLiteral("/no/such/program"));
        QVERIFY(!info.Valid());
        QVERIFY(info.FileVersion().isEmpty());
    }
};

QTEST_MAIN(TestVersionInfo)
#include "tst_versioninfo.moc"
