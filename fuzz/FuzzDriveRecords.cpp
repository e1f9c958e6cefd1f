// The engines' readers of what they keep on a drive or in their data folder,
// fed a file's bytes at the place each reads it from. The first byte chooses
// the reader (its two high bits the reader's variant); the rest is the file.
#include "DriveCopy.h"
#include "FileCrypto.h"
#include "OnlineAccounts.h"
#include "ProfileRecord.h"
#include "SyncCrypto.h"
#include "SyncProfileFile.h"
#include "SyncWorld.h"

#include <QCoreApplication>
#include <QString>
#include <QXmlStreamReader>

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace fs = std::filesystem;
using namespace vl;

namespace {

// A profile as the backup engine keeps it, for the reads that take the
// account file from the input.
constexpr char kProfileXml[] = "<profile name=\"p\">\n  <profileinfo>\n    <encryption doCrypt=\"true\"/>\n"
                               "  </profileinfo>\n</profile>";
// An account without a password, for the reads that take the profile from the input.
constexpr char kAccountXml[] = "<account name=\"p\" revision=\"1\" secretsRevision=\"0\" hint=\"\" isDefault=\"false\" "
                               "hasPassword=\"false\" salt=\"00112233445566778899aabbccddeeff\" "
                               "hash=\"0011223344556677889900112233445566778899001122334455667788990011\" "
                               "iterations=\"20000\"/>";
// Must match the file name readSignIn() writes under online/signins, or the reader would find no
// file.
constexpr wchar_t kSignInProfile[] = L"p";
// Must match the last folder of Place::syncProfile, where readSyncProfile() puts profile.ini.
constexpr wchar_t kSyncProfile[] = L"p";

// Shared by setup errors and broken expectations. abort() is what makes the fuzzer record the
// input as a crash; it also skips the exit handlers, so the temporary folder stays behind with the
// files of that input.
[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "fuzz_drive_records: %s\n", what);
    std::abort();
}

void ensureApplication()
{
    // Static because QCoreApplication keeps a reference to argc and uses argv for as long as it
    // lives. The application is made once and not deleted.
    static int argc = 1;
    static char name[] = "fuzz_drive_records";
    static char* argv[] = { name, nullptr };
    static QCoreApplication* application = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)application;
}

// One folder for the whole run, removed at exit; each input rewrites its files.
struct Place {
    fs::path root;
    fs::path record;
    fs::path copies;
    fs::path data;
    fs::path syncDrive;
    // Lies below syncDrive, so the world started on that drive meets the profile written here.
    fs::path syncProfile;

    Place()
    {
        // mkdtemp() replaces the six X characters in place, so the string must be writable, and
        // afterwards it holds the real folder name.
        std::string pattern = (fs::temp_directory_path() / "vl-fuzz-drive-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            fail("no temporary folder");
        root = pattern;
        record = root / "record";
        copies = root / "copies";
        data = root / "data";
        syncDrive = root / "sync";
        syncProfile = syncDrive / "VelmoraData" / "profiles" / "p";
        // Parents are made along the way: copies, data, sync and VelmoraData come into being here,
        // and put() relies on them since it creates files but no folders.
        for (const fs::path& folder : { record, copies / "files", data / "online" / "signins", syncProfile })
            fs::create_directories(folder);
    }
};

// Made on the first input and kept to the end, so the exit handler can still
// find the folder after the other statics are gone.
Place& place()
{
    static Place* const folders = [] {
        auto* made = new Place;
        // The handler calls place() again, which is fine because the pointer is set by then and
        // the object it points to is never destroyed. The error_code form keeps a failed removal
        // from throwing during exit.
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(place().root, ignored);
        });
        return made;
    }();
    return *folders;
}

void put(const fs::path& file, const char* bytes, std::size_t size)
{
    // O_TRUNC matters because the same files serve one input after another: without it a short
    // input would keep the tail of a longer one.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        fail("cannot write the input");
    // write() may take only part of the bytes, so the loop goes on from where it stopped: of 10
    // bytes with 4 taken, the next call gets the last 6. With size 0 the loop is skipped and an
    // empty file is left.
    for (std::size_t done = 0; done < size;) {
        const ssize_t step = ::write(fd, bytes + done, size - done);
        if (step <= 0)
            fail("cannot write the input");
        done += std::size_t(step);
    }
    ::close(fd);
}

void put(const fs::path& file, const std::string& bytes) { put(file, bytes.data(), bytes.size()); }

void drop(const fs::path& file)
{
    // The file is often not there, and that is no error here.
    std::error_code ignored;
    fs::remove(file, ignored);
}

// The same key for each input, with bytes 0x40, 0x41, 0x42 and so on, so that a result depends on
// the input alone and a crash can be repeated.
const engine::crypto::DataKey& fixedKey()
{
    static const auto key = [] {
        auto made = std::make_shared<engine::crypto::DataKey>();
        for (int i = 0; i < engine::crypto::DataKey::kBytes; ++i)
            made->bytes()[i] = static_cast<unsigned char>(0x40 + i);
        return made;
    }();
    return *key;
}

bool isWellFormed(const std::wstring& xml)
{
    // An answer may be empty or have several elements side by side, which is no document by
    // itself; the added root makes it one. An empty answer becomes an empty root element and
    // passes.
    QXmlStreamReader reader(QStringLiteral("<answer>") + QString::fromStdWString(xml) + QStringLiteral("</answer>"));
    // atEnd() also turns true at the first error, so the loop ends on broken XML as well.
    while (!reader.atEnd())
        reader.readNext();
    return !reader.hasError();
}

// Puts the input in place of one of the record's two files and a fixed text, or nothing, in place
// of the other. The other file has to be dropped when it is not wanted, because an earlier input
// may have left it there.
void readRecord(bool accountFromInput, bool withOther, const std::string& bytes)
{
    const fs::path account = place().record / engine::record::kAccountFile;
    const fs::path profile = place().record / engine::record::kProfileFile;
    if (accountFromInput) {
        put(account, bytes);
        // The size less one leaves out the terminating null, which is not part of the file.
        if (withOther)
            put(profile, kProfileXml, sizeof kProfileXml - 1);
        else
            drop(profile);
    } else {
        put(profile, bytes);
        if (withOther)
            put(account, kAccountXml, sizeof kAccountXml - 1);
        else
            drop(account);
    }
    // Damaged input may give any other state and is no failure. Only a Good record has to keep the
    // promises checked below, while a profile text that was handed out must read back whatever the
    // state.
    const engine::record::Read read = engine::record::read(place().record);
    if (read.state == engine::record::Read::State::Good) {
        const QString name = QString::fromStdWString(read.account.name);
        if (name.isEmpty() || !engine::record::carriable(name))
            fail("a good record names no carriable profile");
        if (read.account.hasPassword && read.account.key.isNull())
            fail("a good record with a password has no sealed key");
        if (read.account.revision < 0 || read.account.secretsRevision < 0)
            fail("a good record counts below zero");
        (void)read.account.sameSecrets(read.account);
    }
    if (!read.xml.empty() && !engine::record::readsBack(QString::fromStdWString(read.xml)))
        fail("a kept profile does not read back");
    (void)engine::record::holdsAccount(place().record);
}

void readPlainCopies(const std::string& bytes)
{
    put(place().copies / "plain-copies", bytes);
    const auto copies = engine::drive::PlainCopies::of(QString::fromStdString(place().copies.string()), fixedKey(), true);
    // A null digest is an ordinary outcome, so both checks apply only when one was found: it must
    // have the full digest size, and it must not come from a record that reports a problem.
    const QByteArray* digest = copies.digestOf(QStringLiteral("/home/a/doc"), 3, 1700000000);
    if (digest && digest->size() != engine::crypto::Digest::kBytes)
        fail("a plain copy's digest has the wrong size");
    if (!copies.problem().isEmpty() && digest)
        fail("a record with a problem names a copy");
}

void readSignIn(bool sealed, bool withKey, const std::string& bytes)
{
    put(place().data / "online" / "signins" / "p", bytes);
    const engine::online::SignIns signIns(place().data);
    const auto kept = signIns.read(kSignInProfile, sealed, withKey ? &fixedKey() : nullptr);
    // A token may only be handed on when no damage is reported and it is carriable; an empty token
    // passes, whatever the input was.
    if (!kept.token.empty() && (!kept.damage.empty() || !engine::online::carriableToken(kept.token)))
        fail("a sign-in handed on that cannot be carried");
    if (sealed && !withKey && !kept.token.empty())
        fail("a sealed sign-in handed on without the key");
}

sync::SyncWorld& syncWorld()
{
    // One world serves the whole run, so its state carries over between inputs. Both callers write
    // their file through place() first, which registers the folder's removal before this object
    // exists; at exit the world is therefore destroyed before its folder goes.
    static sync::SyncWorld world([](std::vector<std::wstring>) {});
    // An empty xml in the answer is taken as success, here and in readSyncProfile().
    static const bool started = world.start(place().syncDrive.wstring()).xml.empty();
    if (!started)
        fail("the sync world does not start");
    return world;
}

// True when trying the key costs little: it holds no number, the engine does not accept the number
// as a round count, or it is at most 20000. An accepted 20001 is turned down.
bool isCheapRounds(const sync::ProfileFile& profile, const QString& key)
{
    const auto rounds = profile.number(key);
    return !rounds || !sync::crypto::isRoundCount(*rounds) || *rounds <= 20000;
}

// Reads the same file twice over: directly through ProfileFile, then through the running world as
// an application would, up to a PIN check.
void readSyncProfile(const std::string& bytes)
{
    const fs::path file = place().syncProfile / "profile.ini";
    put(file, bytes);
    const sync::ProfileFile profile = sync::ProfileFile::read(file);
    // Each key goes through all the accessors whatever its proper type, so a name is also read as
    // a number and as a flag.
    for (const char* key : { "name", "hint", "language", "fileTypes", "salt", "iterations", "password", "keySalt",
             "keyIterations", "sealedKey", "plainCopies" }) {
        const QString name = QString::fromLatin1(key);
        (void)profile.contains(name);
        (void)profile.text(name);
        (void)profile.number(name);
        (void)profile.flag(name);
    }
    sync::SyncWorld& world = syncWorld();
    if (!isWellFormed(world.profileList().xml))
        fail("the profile list is not XML");
    // A profile that cannot be made current ends the input here, since the calls below work on the
    // current one.
    if (!world.setCurrentProfile(kSyncProfile).xml.empty())
        return;
    (void)world.fileTypes();
    // Rounds the engine accepts are each a PIN check of up to seconds: a
    // fuzz run tries those only when they are few.
    if (isCheapRounds(profile, QStringLiteral("iterations")) && isCheapRounds(profile, QStringLiteral("keyIterations")))
        (void)world.loadCurrentProfile(L"1234");
}

void readOwner(const std::string& bytes)
{
    // The folder is there already, made as a parent of the sync profile's folder.
    put(place().syncDrive / "VelmoraData" / "lostandfound.json", bytes);
    const auto answer = syncWorld().lostAndFound();
    if (!isWellFormed(answer.xml))
        fail("the owner details are not XML");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Without a first byte there is no reader to choose, and size - 1 below would wrap around.
    if (size == 0)
        return 0;
    ensureApplication();
    const std::uint8_t which = data[0];
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    // The mask keeps the two variant bits out of the choice. For 0x87 the low bits give 7, and 7 %
    // 6 is 1: the profile comes from the input, and the set high bit adds the fixed account. 0xC3
    // gives 3, a sealed sign-in read with the key.
    switch ((which & 0x3F) % 6) {
    case 0: readRecord(true, (which & 0x80) != 0, bytes); break;
    case 1: readRecord(false, (which & 0x80) != 0, bytes); break;
    case 2: readPlainCopies(bytes); break;
    case 3: readSignIn((which & 0x80) != 0, (which & 0x40) != 0, bytes); break;
    case 4: readSyncProfile(bytes); break;
    case 5: readOwner(bytes); break;
    }
    return 0;
}
