/*
 * Feeds XML event strings to UpdateParser::parse and watches which DownloadUpdateModel signals
 * come out and with what arguments. The two table-driven tests give each case a fresh model with
 * spies attached before the parse, so no count carries over between cases. The last test sends
 * three events through one model instead, because it checks state the model holds from one event
 * to the next.
 */
#include "parser/UpdateParser.h"

#include "model/DownloadUpdateModel.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <vector>

using vl::model::DownloadUpdateModel;
using vl::parser::UpdateParser;

namespace {

// A spy counts only what is emitted after it is built, so a Spies has to exist before parse runs.
// It takes a plain pointer and does not keep the model alive.
struct Spies {
    explicit Spies(DownloadUpdateModel* model)
        : progress(model, &DownloadUpdateModel::signal_downloadProgress)
        , available(model, &DownloadUpdateModel::signal_updateAvailableToDownload)
        , done(model, &DownloadUpdateModel::signal_downloadDone)
        , error(model, &DownloadUpdateModel::signal_downloadError)
        , install(model, &DownloadUpdateModel::signal_proposeInstall)
        , none(model, &DownloadUpdateModel::signal_noUpdateAvailable)
        , connection(model, &DownloadUpdateModel::signal_updateConnectionFailed)
    { }
    // Together with one named count this rules out stray signals: a total of 1 with done at 1
    // leaves nothing for the other six.
    int total() const
    {
        return int(progress.count() + available.count() + done.count() + error.count() + install.count() + none.count()
            + connection.count());
    }
    QSignalSpy progress, available, done, error, install, none, connection;
};

// An argument that does not convert becomes 0, and a signal with more or fewer arguments gives a
// vector of another length, which fails the comparison.
std::vector<qulonglong> numbers(const QList<QVariant>& arguments)
{
    std::vector<qulonglong> values;
    for (const QVariant& argument : arguments)
        values.push_back(argument.toULongLong());
    return values;
}

} // namespace

TEST(UpdateParser, ProgressValuesAreReadByNameWithZeroForTheRest)
{
    struct Case {
        const char* name;
        const char* event;
        std::vector<qulonglong> expected;
    };
    // Expected values run size, downloaded, percent, rate, timeleft. "12kB" gives 0, not 12; the
    // size 1 nested in another element is passed over for the direct child's 2; and where the text
    // breaks off, the closed size 9 counts while the unclosed percent 4 stays 0, with the signal
    // still sent.
    const Case cases[] = {
        { "all five",
            "<event type=\"update_download_info\"><size>1000</size><downloaded>250</downloaded><percent>25</percent>"
            "<rate>50</rate><timeleft>15</timeleft></event>",
            { 1000, 250, 25, 50, 15 } },
        { "only percent", "<event type=\"update_download_info\"><percent>60</percent></event>", { 0, 0, 60, 0, 0 } },
        { "not a number", "<event type=\"update_download_info\"><size>12kB</size><percent>7</percent></event>",
            { 0, 0, 7, 0, 0 } },
        { "nested and repeated",
            "<event type=\"update_download_info\"><d><size>1</size></d><size>2</size><percent>3</percent></event>",
            { 2, 0, 3, 0, 0 } },
        { "truncated after a value", "<event type=\"update_download_info\"><size>9</size><percent>4",
            { 9, 0, 0, 0, 0 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto model = QSharedPointer<DownloadUpdateModel>::create();
        Spies spies(model.data());
        UpdateParser::parse(model, QString::fromUtf8(c.event));
        // Ends the test when nothing was emitted, as at(0) needs a recorded emission.
        ASSERT_EQ(spies.progress.count(), 1);
        EXPECT_EQ(numbers(spies.progress.at(0)), c.expected);
    }
}

TEST(UpdateParser, EachTypeDrivesItsSignal)
{
    enum Signal { None, Available, Done, Error, Install, NoUpdate, Connection };
    struct Case {
        const char* event;
        Signal signal;
        const char* path;
    };
    // Types match by exact letter case, the last of two filepath elements wins, and a check error
    // raises a signal only for the text about the server: "disk full" stays silent.
    const Case cases[] = {
        { "<event type=\"update_proposedownload\"/>", Available, "" },
        { "<event type=\"update_proposeinstall\"><filepath>/t/A.app</filepath></event>", Install, "/t/A.app" },
        { "<event type=\"update_noupdate\"/>", NoUpdate, "" },
        { "<event type=\"UPDATE_NOUPDATE\"/>", None, "" },
        { "<event type=\"update_download_end\"/>", Done, "" },
        { "<event type=\"update_download_end\"><filepath>/a</filepath><filepath>/b</filepath></event>", Done, "/b" },
        { "<event type=\"update_download_error\"><reason>x</reason></event>", Error, "" },
        { "<event type=\"update_check_error\">Could not connect to update server (timeout)</event>", Connection, "" },
        { "<event type=\"update_check_error\">disk full</event>", None, "" },
        { "<event type=\"update_launched\"/>", None, "" },
        { "garbage", None, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event);
        auto model = QSharedPointer<DownloadUpdateModel>::create();
        Spies spies(model.data());
        UpdateParser::parse(model, QString::fromUtf8(c.event));
        EXPECT_EQ(spies.total(), c.signal == None ? 0 : 1);
        EXPECT_EQ(spies.available.count(), c.signal == Available ? 1 : 0);
        EXPECT_EQ(spies.none.count(), c.signal == NoUpdate ? 1 : 0);
        EXPECT_EQ(spies.error.count(), c.signal == Error ? 1 : 0);
        EXPECT_EQ(spies.connection.count(), c.signal == Connection ? 1 : 0);
        // Only these two signals have their path compared; an end without a filepath must carry an
        // empty one.
        if (c.signal == Done) {
            ASSERT_EQ(spies.done.count(), 1);
            EXPECT_EQ(spies.done.at(0).at(0).toString(), QString::fromUtf8(c.path));
        }
        if (c.signal == Install) {
            ASSERT_EQ(spies.install.count(), 1);
            EXPECT_EQ(spies.install.at(0).at(0).toString(), QString::fromUtf8(c.path));
        }
    }
}

TEST(UpdateParser, OfferKeepsItsChecksumUntilTheNextOffer)
{
    auto model = QSharedPointer<DownloadUpdateModel>::create();
    QSignalSpy available(model.data(), &DownloadUpdateModel::signal_updateAvailableToDownload);
    // The blanks around the checksum must be gone from the stored value.
    UpdateParser::parse(model,
        QStringLiteral("<event type=\"update_proposedownload\"><checksum> 9f86d081884c7d65 </checksum></event>"));
    EXPECT_EQ(model->getOfferedChecksum(), "9f86d081884c7d65");
    // Other update events leave it as it is.
    UpdateParser::parse(model, QStringLiteral("<event type=\"update_download_end\"><filepath>/a</filepath></event>"));
    EXPECT_EQ(model->getOfferedChecksum(), "9f86d081884c7d65");
    // An offer without one leaves nothing to match.
    UpdateParser::parse(model, QStringLiteral("<event type=\"update_proposedownload\"/>"));
    EXPECT_EQ(model->getOfferedChecksum(), "");
    // Two of the three events were offers; the download end adds none.
    EXPECT_EQ(available.count(), 2);
}
