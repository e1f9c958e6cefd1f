#include "model/SkypeModel.h"

#include "RunLogFixture.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using vl::model::SkypeModel;

namespace {

class SkypeModelTest : public vl::test::RunLogFixture
{
protected:
    void SetUp() override
    {
        RunLogFixture::SetUp();
        for (const wchar_t* key : { L"QT_SYNC_SKYPE_INSTALL_PLEASE_WAIT", L"QT_SYNC_SKYPE_INSTALL_DONE",
                 L"QT_SYNC_SKYPE_DOWNLOAD_PLEASE_WAIT", L"QT_SYNC_SKYPE_DOWNLOAD_DONE", L"SERVICE_INTERNET_CONN_MISS",
                 L"QT_NOT_ENOUGHT_SPACE_TO_DOWNLOAD", L"SERVICE_INSTALL_ERROR", L"QT_NOT_ENOUGHT_SPACE_TO_INSTALL" })
            vlBackupControl_SetTranslation(key, (std::wstring(L"T:") + key).c_str());
    }

    // The signals the step emitted, as "installed", "downloaded" or "failed(KEY)".
    QStringList process(const QString& info)
    {
        QStringList emitted;
        QObject context;
        QObject::connect(&model, &SkypeModel::signal_skypeInstalled, &context, [&] { emitted << "installed"; });
        QObject::connect(&model, &SkypeModel::signal_skypedownloaded, &context, [&] { emitted << "downloaded"; });
        QObject::connect(&model, &SkypeModel::signal_skypeFailed, &context,
            [&](const QString& key) { emitted << QStringLiteral("failed(%1)").arg(key); });
        model.processInfo(info);
        return emitted;
    }

    SkypeModel model;
};

TEST_F(SkypeModelTest, EachStepWordGivesItsRowAndSignal)
{
    struct Case {
        const char* info;
        const char* row; // name|action|error of the top row
        int rows;
        const char* signal;
    };
    // Each case runs on a log holding one earlier row: start steps add, the others replace.
    const Case cases[] = {
        { "<s>start_install</s>", "T:QT_SYNC_SKYPE_INSTALL_PLEASE_WAIT|80|0", 2, nullptr },
        { "end_install", "T:QT_SYNC_SKYPE_INSTALL_DONE|80|0", 1, "installed" },
        { "start_download", "T:QT_SYNC_SKYPE_DOWNLOAD_PLEASE_WAIT|40|0", 2, nullptr },
        { "end_download", "T:QT_SYNC_SKYPE_DOWNLOAD_DONE|40|0", 1, "downloaded" },
        { "download_error", "T:SERVICE_INTERNET_CONN_MISS|40|1233", 1, "failed(SERVICE_INTERNET_CONN_MISS)" },
        { "download_space_error", "T:QT_NOT_ENOUGHT_SPACE_TO_DOWNLOAD|40|1233", 1,
            "failed(QT_NOT_ENOUGHT_SPACE_TO_DOWNLOAD)" },
        { "install_error", "T:SERVICE_INSTALL_ERROR|80|1233", 1, "failed(SERVICE_INSTALL_ERROR)" },
        { "install_space_error", "T:QT_NOT_ENOUGHT_SPACE_TO_INSTALL|80|1233", 1,
            "failed(QT_NOT_ENOUGHT_SPACE_TO_INSTALL)" },
        { "install_access_denied_error", "T:SERVICE_INSTALL_ERROR|80|1233", 1, "failed(ALLOW_SERVICE_INSTALL)" },
        { "end_install start_install", "T:QT_SYNC_SKYPE_INSTALL_PLEASE_WAIT|80|0", 2, nullptr },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.info);
        log->clear();
        log->add(QSharedPointer<vl::model::SyncedItem>::create());
        const QStringList emitted = process(QString::fromLatin1(c.info));
        EXPECT_EQ(log->rowCount(), c.rows);
        EXPECT_EQ(logRows().value(0), c.row);
        EXPECT_EQ(emitted, c.signal ? QStringList{ c.signal } : QStringList());
    }
}

TEST_F(SkypeModelTest, DownloadStartRowIsReplacedByItsEnd)
{
    EXPECT_TRUE(process("start_download").isEmpty());
    EXPECT_EQ(process("end_download"), QStringList{ "downloaded" });
    EXPECT_EQ(logRows(), QStringList{ "T:QT_SYNC_SKYPE_DOWNLOAD_DONE|40|0" });
}

TEST_F(SkypeModelTest, UnknownWordsChangeNothing)
{
    for (const char* info : { "START_DOWNLOAD", "End_Install", "", "<event>downloading</event>" }) {
        SCOPED_TRACE(info);
        EXPECT_TRUE(process(QString::fromLatin1(info)).isEmpty());
        EXPECT_EQ(log->rowCount(), 0);
    }
}

} // namespace
