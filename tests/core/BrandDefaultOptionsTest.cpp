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

#include <functional>
#include <memory>

using namespace vl::branding;

class BrandDefaultOptions : public vl::test::EngineFixture
{
};

TEST_F(BrandDefaultOptions, EachBrandGivesItsFirstSelection)
{
    // Categories in the order documents, spreadsheets, presentations, photos, music, video.
    struct Case {
        const char* name;
        std::function<std::unique_ptr<IBranding>()> make;
        std::array<bool, 6> categories;
        bool live;
        bool autoStart;
    };
    const QString bundle = QStringLiteral("/Applications/VelmoraBackup.app");
    const Case cases[] = {
        { "default", [&] { return std::make_unique<VelmoraBackupBranding>(bundle); },
            { false, false, false, false, true, true }, true, true },
        { "sync", [] { return std::make_unique<VelmoraSyncBranding>(); }, { false, false, false, false, true, true },
            true, true },
        { "brisaul", [&] { return std::make_unique<BrisaulBranding>(bundle); }, { true, true, true, true, true, true },
            false, false },
        { "tovenk", [&] { return std::make_unique<TovenkBranding>(bundle); }, { true, true, true, true, true, true },
            true, true },
        { "dudodozudev", [&] { return std::make_unique<DudodoZudevBranding>(bundle); },
            { false, false, false, true, false, false }, true, true },
        { "vadidovurer", [&] { return std::make_unique<VadidoVurerBranding>(bundle); },
            { false, false, false, false, true, false }, true, true },
        { "zudiradurira", [&] { return std::make_unique<ZudiraDuriraBranding>(bundle); },
            { true, true, true, false, false, false }, true, true },
        { "ombrix", [&] { return std::make_unique<OmbrixBranding>(bundle); }, { true, true, true, false, false, false },
            true, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto options = QSharedPointer<vl::model::BackupOptionsModel>::create();
        c.make()->applyBrandingSpecificOptions(options);
        const std::array<bool, 6> selected{ options->isDocumentSelected(), options->isSpreadSheetSelected(),
            options->isPresentationSelected(), options->isPhotosSelected(), options->isMusiqueSelected(),
            options->isVideoSelected() };
        EXPECT_EQ(selected, c.categories);
        EXPECT_EQ(options->isLiveBackup(), c.live);
        EXPECT_EQ(options->isAutoStartBackup(), c.autoStart);
    }
}
