/*
 * Applies each branding's options to a backup options model and compares the six file categories,
 * live backup and auto start with a table. Every brand runs twice, from a newly created model and
 * from one with all categories and live backup on, and must reach the same selection both times. A
 * branding therefore has to switch categories off as well as on, and has to announce the change
 * once.
 */
#include "core/BrisaulBranding.h"
#include "core/DudodoZudevBranding.h"
#include "core/OmbrixBranding.h"
#include "core/TovenkBranding.h"
#include "core/VadidoVurerBranding.h"
#include "core/VelmoraBackupBranding.h"
#include "core/VelmoraSyncBranding.h"
#include "core/ZudiraDuriraBranding.h"
#include "model/BackupOptionsModel.h"

#include "EngineFixture.h"

#include <QList>
#include <QObject>

#include <array>
#include <functional>
#include <memory>
#include <string>

using namespace vl::branding;

class BrandDefaultOptions : public vl::test::EngineFixture
{
};

namespace {

// Categories in the order documents, spreadsheets, presentations, photos, music, video.
using Categories = std::array<bool, 6>;

// The element order must match the rows of the case table, which are compared by position.
Categories categoriesOf(const vl::model::BackupOptionsModel& options)
{
    return { options.isDocumentSelected(), options.isSpreadSheetSelected(), options.isPresentationSelected(),
        options.isPhotosSelected(), options.isMusiqueSelected(), options.isVideoSelected() };
}

// Every category and live backup on: a branding's "off" shows only from here.
QSharedPointer<vl::model::BackupOptionsModel> everythingSelected()
{
    auto options = QSharedPointer<vl::model::BackupOptionsModel>::create();
    options->selectDocumentFiles(true);
    options->selectSpreadSheetFiles(true);
    options->selectPresentationFiles(true);
    options->selectPhotosFiles(true);
    options->selectMusiqueFiles(true);
    options->selectVideoFiles(true);
    options->setLiveBackup(true);
    return options;
}

} // namespace

TEST_F(BrandDefaultOptions, EachBrandGivesItsFirstSelection)
{
    constexpr bool T = true;
    constexpr bool F = false;
    struct Case {
        const char* name;
        // A factory, so that each of the two runs per brand gets a branding object of its own.
        std::function<std::unique_ptr<IBranding>()> make;
        Categories fromNothing;
        Categories fromEverything;
        bool live;
        bool autoStart;
    };
    const QString bundle = QStringLiteral("/Applications/VelmoraBackup.app");
    const Case cases[] = {
        // The automatic mode says "documents, music and videos": that, and nothing else.
        { "default", [&] { return std::make_unique<VelmoraBackupBranding>(bundle); }, { T, F, F, F, T, T },
            { T, F, F, F, T, T }, true, true },
        { "sync", [] { return std::make_unique<VelmoraSyncBranding>(); }, { T, F, F, F, T, T }, { T, F, F, F, T, T },
            true, true },
        { "brisaul", [&] { return std::make_unique<BrisaulBranding>(bundle); }, { T, T, T, T, T, T },
            { T, T, T, T, T, T }, false, false },
        { "tovenk", [&] { return std::make_unique<TovenkBranding>(bundle); }, { T, T, T, T, T, T },
            { T, T, T, T, T, T }, true, true },
        { "dudodozudev", [&] { return std::make_unique<DudodoZudevBranding>(bundle); }, { F, F, F, T, F, F },
            { F, F, F, T, F, F }, true, true },
        { "vadidovurer", [&] { return std::make_unique<VadidoVurerBranding>(bundle); }, { F, F, F, F, T, F },
            { F, F, F, F, T, F }, true, true },
        { "zudiradurira", [&] { return std::make_unique<ZudiraDuriraBranding>(bundle); }, { T, T, T, F, F, F },
            { T, T, T, F, F, F }, true, true },
        { "ombrix", [&] { return std::make_unique<OmbrixBranding>(bundle); }, { T, T, T, F, F, F },
            { T, T, T, F, F, F }, true, true },
    };
    for (const Case& c : cases) {
        for (const bool fromEverything : { false, true }) {
            SCOPED_TRACE(std::string(c.name) + (fromEverything ? " from everything" : " from nothing"));
            const auto options
                = fromEverything ? everythingSelected() : QSharedPointer<vl::model::BackupOptionsModel>::create();
            // The views redraw once, from the finished selection.
            QList<Categories> announced;
            QObject context;
            // Connected only after the starting selection is made, so the setters in
            // everythingSelected() are not recorded. Sender and context live in the same thread,
            // so the lambda runs inside the emit and reads the model as it is at that moment. The
            // context is declared after the list and the model, so it is destroyed first and ends
            // the connection before they go.
            QObject::connect(options.data(), &vl::model::BackupOptionsModel::signal_optionsUpdated, &context,
                [&] { announced.append(categoriesOf(*options)); });
            // The branding is a temporary that is gone after this statement; the checks below read
            // only what it left in the model.
            c.make()->applyBrandingSpecificOptions(options);
            const Categories expected = fromEverything ? c.fromEverything : c.fromNothing;
            EXPECT_EQ(categoriesOf(*options), expected);
            // A list of exactly one entry fails for no signal, for a second one, and for one sent
            // while the selection was half done.
            EXPECT_EQ(announced, QList<Categories>{ expected });
            EXPECT_EQ(options->isLiveBackup(), c.live);
            EXPECT_EQ(options->isAutoStartBackup(), c.autoStart);
        }
    }
}
