#pragma once

#include "EngineFixture.h"
#include "TestBranding.h"

#include "model/BackupOptionsModel.h"
#include "model/SyncRule.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace vl::test {

// A reset engine whose trees show folders of a temporary directory:
// "local" as the local file systems' root and "drive" as the backup drive.
class TreeFixture : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        installTestBranding();
        ASSERT_TRUE(temp.isValid());
        local = temp.filePath(QStringLiteral("local"));
        drive = temp.filePath(QStringLiteral("drive"));
        QDir().mkpath(local);
        QDir().mkpath(drive + QStringLiteral("/files"));
        vlBackupControl_SetTreeFolders(wide(local).c_str(), wide(drive).c_str());
        options = QSharedPointer<vl::model::BackupOptionsModel>::create();
        options->addSyncRule(QSharedPointer<vl::model::SyncRule>::create(vl::model::LOCAL, vl::model::FILE));
        options->selectSyncRuleLocation(vl::model::LOCAL);
    }

    // Writes a file (making its folders) below `base`.
    static void write(const QString& base, const QString& relative, const QByteArray& content = "x")
    {
        const QString path = base + QLatin1Char('/') + relative;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    static QByteArray read(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    // A backed-up copy of an original absolute path, on the drive.
    void backedUp(const QString& original, const QByteArray& content = "x")
    {
        write(drive + QStringLiteral("/files"), original.mid(1), content);
    }
    void version(const QString& original, const QString& stamp, const QByteArray& content)
    {
        write(drive + QStringLiteral("/versions"), original.mid(1) + QLatin1Char('/') + stamp, content);
    }

    QTemporaryDir temp;
    QString local;
    QString drive;
    QSharedPointer<vl::model::BackupOptionsModel> options;
};

} // namespace vl::test
