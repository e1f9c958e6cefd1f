// The engines' answers and events, read by the application's parsers into
// their models. The first byte chooses the reader; the rest is the text.
#include "model/BackupOptionsModel.h"
#include "model/BackupProfileModel.h"
#include "model/DownloadUpdateModel.h"
#include "model/LostAndFoundModel.h"
#include "model/ProfileModel.h"
#include "model/SizeEstimatorModel.h"
#include "model/SyncMailOptionsModel.h"
#include "model/SyncOtherOptionsModel.h"
#include "model/SyncStartModel.h"
#include "model/TreeItem.h"
#include "parser/BackupStartEventParser.h"
#include "parser/EventParser.h"
#include "parser/GetChildrenParser.h"
#include "parser/LostAndFoundParser.h"
#include "parser/ProfileParser.h"
#include "parser/SizeEstimatorParser.h"
#include "parser/SyncMailOptionsParser.h"
#include "parser/SyncOtherOptionsParser.h"
#include "parser/SyncStartEventParser.h"
#include "parser/UpdateParser.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace vl::model;
using namespace vl::parser;

namespace {

// Called for each input, but the function-local statics are initialised only on the first call, so
// one process gets at most one application from here. It is not deleted.
void EnsureApplication()
{
    // QCoreApplication keeps a reference to argc and uses argv for as long as it lives, so these
    // must be static and not locals that end with the call.
    static int argc = 1;
    static char name[] = "fuzz_engine_answers";
    static char* argv[] = { name, nullptr };
    // Qt allows one application object at a time: where one exists already, the pointer stays null
    // and that one serves.
    static QCoreApplication* application = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)application;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // An empty input has no byte to choose with: data[0] would read past its end and size - 1
    // would wrap round.
    if (size == 0)
        return 0;
    EnsureApplication();
    const std::uint8_t which = data[0];
    // A one-byte input gives an empty text. Bytes that are not valid UTF-8 become replacement
    // characters, so the readers get a well-formed QString.
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    // The modulus must equal the number of cases: a new reader needs both, and changing it sends
    // existing inputs to other readers. The high bits of the same byte also serve as flags: 3 and
    // 129 both leave 3, but only 129 (0x81) sets 0x80.
    switch (which % 18) {
    case 0: (void)EventParser::parse(text); break;
    case 1: BackupStartEventParser::parseEvent(QSharedPointer<SyncStartModel>::create(), text); break;
    case 2: SyncStartEventParser::parseEvent(QSharedPointer<SyncStartModel>::create(), text); break;
    case 3: {
        BackupProfileModel profile;
        ProfileParser::load(text, profile, (which & 0x80) != 0);
        break;
    }
    case 4: ProfileParser::parseSummary(text, QSharedPointer<ProfileModel>::create()); break;
    case 5: {
        QStringList names;
        ProfileParser::loadList(text, names);
        QMap<QString, bool> desktop;
        ProfileParser::loadListDesktop(text, desktop);
        break;
    }
    case 6: {
        QList<QSharedPointer<ProfileModel>> profiles;
        ProfileParser::loadListPIM(text, profiles);
        QList<vl::core::ProfileTupple> defaults;
        ProfileParser::loadDefaultProfileList(text, defaults);
        break;
    }
    case 7: LostAndFoundParser::load(text, QSharedPointer<LostAndFoundModel>::create()); break;
    case 8: UpdateParser::parse(QSharedPointer<DownloadUpdateModel>::create(), text); break;
    case 9: SizeEstimatorParser::parseSync(QSharedPointer<SizeEstimatorModel>::create(), text); break;
    case 10: SizeEstimatorParser::parse(QSharedPointer<BackupOptionsModel>::create(), text); break;
    case 11: {
        TreeItem parent(QStringLiteral("p"), true);
        // All four pairs of flags can be reached: 11 sets neither, 65 (0x41) the first, 137 (0x89)
        // the second and 209 (0xD1) both.
        GetChildrenParser::parseFS(&parent, text, (which & 0x40) != 0, (which & 0x80) != 0);
        break;
    }
    case 12: {
        TreeItem parent(QStringLiteral("p"), true);
        GetChildrenParser::parseFile(&parent, text);
        // An item of its own, so this reader does not start from what parseFile left in parent.
        TreeItem item(QStringLiteral("i"), true);
        GetChildrenParser::parseUriInclusionStateFS(&item, text, (which & 0x80) != 0);
        break;
    }
    case 13: {
        BackupOptionsModel options;
        DeviceCapacityParser::parse(&options, text);
        break;
    }
    case 14: {
        SyncMailOptionsModel model;
        SyncMailOptionsParser::parseGetAvailableSources(&model, text);
        SyncMailOptionsParser::parseGetSource(&model, text);
        break;
    }
    case 15: {
        // One model goes through three readers in turn, so the later ones meet whatever the
        // earlier ones left in it.
        SyncMailOptionsModel model;
        SyncMailOptionsParser::parseGetSupportedItems(&model, text);
        SyncMailOptionsParser::parseGetSelectedItems(&model, text);
        SyncMailOptionsParser::parseOWAConfiguration(&model, text);
        QList<MailerFolderItem> folders;
        SyncMailOptionsParser::parseFolders(folders, text);
        break;
    }
    case 16: {
        SyncOtherOptionsModel model;
        SyncOtherOptionsParser::parseGetAvailableBrowsers(&model, text);
        SyncOtherOptionsParser::parseGetBrowser(&model, text);
        break;
    }
    case 17: GetChildrenParser::parseIncludeExcludeTargetUriFS(QSharedPointer<BackupOptionsModel>::create(), text); break;
    }
    return 0;
}
