#include "ProfileSequence.h"

#include "vlBackup.h"
#include "vlBackupControl.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator64>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <thread>

namespace vl::sequence {

namespace {

constexpr wchar_t kSuccess[] = L"<result><status>SUCCESS</status></result>";
constexpr wchar_t kProfile[] = L"Home";
// A computer whose data folder holds no record of the profile yet.
constexpr int kNoRecord = -1;

std::wstring wide(const QString& text) { return text.toStdWString(); }
std::string narrow(const std::wstring& text) { return QString::fromStdWString(text).toStdString(); }

std::wstring typeOf(const std::wstring& event)
{
    const auto start = event.find(L"type=\"");
    if (start == std::wstring::npos)
        return {};
    const auto end = event.find(L'"', start + 6);
    return event.substr(start + 6, end - start - 6);
}

bool holds(const std::vector<std::wstring>& events, const std::wstring& type, const std::wstring& part = {})
{
    return std::any_of(events.begin(), events.end(), [&](const std::wstring& event) {
        return typeOf(event) == type && event.find(part) != std::wstring::npos;
    });
}

bool writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

class Sequence
{
public:
    explicit Sequence(std::string secondEngine)
        : m_secondEngine(std::move(secondEngine))
    { }

    std::string run(const std::uint8_t* bytes, std::size_t size)
    {
        if (!m_root.isValid())
            return "no temporary folder";
        // The person's files are at the same place on both computers (as
        // /home/<person> is): either backs the letter up.
        for (int c = 0; c < 2; ++c) {
            m_computers[c].data = m_root.path() + QStringLiteral("/computer%1/data").arg(c);
            m_computers[c].home = m_root.path() + QStringLiteral("/home");
        }
        QDir().mkpath(m_computers[0].home);
        m_drive = m_root.path() + QStringLiteral("/drive");
        // Away as a drive is once unplugged: its mount folder went with it.
        m_away = m_root.path() + QStringLiteral("/unmounted/drive");
        QDir().mkpath(m_drive);
        m_letter = m_computers[0].home + QStringLiteral("/Letters/letter.txt");
        begin(size > 0 && (bytes[0] & 1) != 0);
        for (std::size_t at = 1; at < size && m_failure.empty(); ++at) {
            step(bytes[at]);
            if (m_failure.empty())
                check();
        }
        if (m_failure.empty() && !m_backedUp.isEmpty())
            checkDrive();
        vlBackupControl_Reset();
        if (m_failure.empty())
            return {};
        std::string steps;
        for (const auto& line : m_log)
            steps += "  " + line + "\n";
        return "after the steps\n" + steps + m_failure;
    }

private:
    struct Computer {
        QString data;
        QString home;
        // The generation of the password its record holds (kNoRecord: none yet).
        int generation = kNoRecord;
    };

    void fail(const std::string& what)
    {
        if (m_failure.empty())
            m_failure = what;
    }

    std::vector<std::wstring> events()
    {
        std::vector<std::wstring> events;
        const std::wstring answer = vlBackup_GetEvents(1000);
        for (std::size_t at = answer.find(L"<event "); at != std::wstring::npos; at = answer.find(L"<event ", at + 1))
            events.push_back(answer.substr(at, answer.find(L"<event ", at + 1) - at));
        return events;
    }

    std::vector<std::wstring> eventsUntil(const std::wstring& type)
    {
        std::vector<std::wstring> all;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            for (auto& event : events()) {
                all.push_back(std::move(event));
                if (typeOf(all.back()) == type)
                    return all;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        fail("no " + narrow(type) + " event came");
        return all;
    }

    void start(int computer, bool present)
    {
        const Computer& at = m_computers[computer];
        const QString drive = present ? m_drive : m_away;
        vlBackupControl_Reset();
        writeFile(at.data + QStringLiteral("/engine.ini"), "home=" + QFile::encodeName(at.home) + "\n");
        vlBackupControl_SetDataFolder(wide(at.data).c_str());
        vlBackupControl_SetAppEventDelivery(VLBACKUP_DELIVERY_CALLER_THREAD);
        vlAPP_Setup(wide(drive).c_str(), L"VelmoraBackup", 0, nullptr, L"VELMORAONLINE");
        vlBackup_IsConfigFound(wide(drive).c_str());
        vlBackup_Start(wide(drive).c_str(), L"VelmoraBackup", L"1", L"1.0");
        events();
        m_on = computer;
        m_present = present;
        m_open = false;
    }

    // "profile_loaded", "wrong_password", or what else the engine answered.
    std::wstring open(const std::wstring& password)
    {
        const std::wstring answer = vlBackup_SetCurrentProfile(kProfile, password.c_str());
        if (answer != kSuccess)
            return answer;
        const auto got = events();
        if (holds(got, L"profile_loaded"))
            return L"profile_loaded";
        if (holds(got, L"wrong_password"))
            return L"wrong_password";
        return L"no outcome";
    }

    // The generation whose password the running computer must take now.
    int expected() const
    {
        const int own = m_computers[m_on].generation;
        return m_present ? std::max(own, m_driveGeneration) : own;
    }

    // Logged in with the password it must take: both records then hold it.
    bool login()
    {
        const int generation = expected();
        if (generation == kNoRecord)
            return false;
        const std::wstring outcome = open(m_passwords[generation]);
        if (outcome != L"profile_loaded") {
            fail("the password given last (" + narrow(m_passwords[generation]) + ") did not open on computer "
                + std::to_string(m_on) + (m_present ? " with the drive" : " without the drive") + ": "
                + narrow(outcome));
            return false;
        }
        seen(generation);
        m_open = true;
        return true;
    }

    // The password of `generation` is now in this computer's record, and in
    // the drive's when it is there.
    void seen(int generation)
    {
        m_computers[m_on].generation = generation;
        if (m_present)
            m_driveGeneration = generation;
    }

    void begin(bool withPassword)
    {
        m_passwords.push_back(withPassword ? L"the first password" : L"");
        m_log.push_back(withPassword ? "a profile with a password" : "a profile without a password");
        start(0, true);
        if (std::wstring(vlBackup_CreateProfile(kProfile, m_passwords[0].c_str(), L"")) != L"SUCCESS")
            return fail("the profile was not made");
        m_computers[0].generation = 0;
        m_driveGeneration = 0;
        check();
    }

    void step(std::uint8_t byte)
    {
        const int kind = byte % 8;
        const int choice = byte / 8;
        switch (kind) {
        case 0:
            m_log.push_back("start on computer " + std::to_string(choice & 1)
                + ((choice & 2) ? " with the drive" : " with the drive away"));
            start(choice & 1, (choice & 2) != 0);
            break;
        case 1:
            m_log.push_back("restart");
            start(m_on, m_present);
            break;
        case 2:
            m_log.push_back("log in");
            if (!m_open)
                login();
            break;
        case 3: changePassword(); break;
        case 4: backUp(); break;
        case 5: saveSettings(); break;
        case 6: secondEngine(); break;
        default:
            m_log.push_back("log off");
            if (m_open)
                vlBackup_LogOffCurrentProfile();
            events();
            m_open = false;
            break;
        }
        // A record made here by a save before any login came from the drive.
        if (m_computers[m_on].generation == kNoRecord && hasRecord(m_on) && m_present)
            m_computers[m_on].generation = m_driveGeneration;
    }

    void changePassword()
    {
        if (!m_open && !login())
            return m_log.push_back("password change skipped: nothing to open");
        // Two computers changing the password, neither having seen the
        // other's change, is a conflict the drive cannot order: only a
        // computer that knows the password given last changes it.
        if (m_computers[m_on].generation != int(m_passwords.size()) - 1)
            return m_log.push_back("password change skipped: this computer missed the last one");
        const std::wstring password = L"password " + std::to_wstring(m_passwords.size());
        m_log.push_back("password changed to \"" + narrow(password) + "\"");
        if (std::wstring(vlBackup_ChangeCurrentProfilePassword(password.c_str(), L"")) != kSuccess)
            return fail("the password change was refused");
        events();
        m_passwords.push_back(password);
        seen(int(m_passwords.size()) - 1);
    }

    void backUp()
    {
        if (!m_open && !login())
            return m_log.push_back("backup skipped: nothing to open");
        const QByteArray content = "letter " + QByteArray::number(++m_letters);
        writeFile(m_letter, content);
        QFile(m_letter).setFileTime(
            QDateTime::currentDateTime().addSecs(m_letters), QFileDevice::FileModificationTime);
        m_log.push_back(m_present ? "backup" : "backup with the drive away");
        if (std::wstring(vlBackup_StartSync(L"sync")) != kSuccess)
            return fail("the backup did not start");
        const auto run = eventsUntil(L"sync_end");
        if (!m_present)
            return;
        if (!holds(run, L"sync_end", L"COMPLETE"))
            return fail("the backup with the drive there did not complete");
        m_backedUp = content;
        checkDrive();
    }

    void saveSettings()
    {
        if (m_open) {
            m_log.push_back("settings saved");
            const std::wstring xml = vlBackup_ReadProfile(kProfile);
            if (std::wstring(vlBackup_UpdateCurrentProfile(xml.c_str())) != kSuccess)
                fail("the settings were not saved");
        } else {
            m_isDefault = !m_isDefault;
            m_log.push_back(m_isDefault ? "chosen as the default" : "no default chosen");
            vlBackup_ListProfiles();
            vlBackup_SetDefaultProfile(m_isDefault ? kProfile : L"");
        }
        events();
    }

    void secondEngine()
    {
        m_log.push_back("a second engine on the same data folder");
        QProcess second;
        second.start(QString::fromStdString(m_secondEngine),
            { QStringLiteral("once"), m_computers[m_on].data, m_present ? m_drive : m_away });
        if (!second.waitForFinished(120000) || second.exitStatus() != QProcess::NormalExit || second.exitCode() != 0)
            fail("the second engine did not end well: " + second.readAllStandardError().toStdString());
    }

    QString accountFile(int side) const
    {
        const QString folder = side < 2 ? m_computers[side].data : m_drive;
        return folder + QStringLiteral("/profiles/Home/account.xml");
    }
    bool hasRecord(int computer) const { return QFileInfo::exists(accountFile(computer)); }

    void check()
    {
        // No record goes back to an older password change than it held.
        for (int side = 0; side < 3 && m_failure.empty(); ++side) {
            const QString text = QString::fromUtf8(readFile(accountFile(side)));
            const auto found = QRegularExpression(QStringLiteral(" secretsRevision=\"([0-9]+)\"")).match(text);
            if (!found.hasMatch())
                continue;
            const long long revision = found.captured(1).toLongLong();
            long long& highest = m_secrets[side];
            if (revision < highest)
                fail((side < 2 ? "computer " + std::to_string(side) + "'s record" : std::string("the drive's record"))
                    + " was written with secretsRevision " + std::to_string(revision) + " after holding "
                    + std::to_string(highest));
            highest = std::max(highest, revision);
        }
        if (!m_failure.empty() || expected() == kNoRecord)
            return;
        // The password given last opens here, and no other.
        const bool wasOpen = m_open;
        const int generation = expected();
        for (std::size_t other = 0; other < m_passwords.size() && m_failure.empty(); ++other) {
            if (m_passwords[other] == m_passwords[generation])
                continue;
            const std::wstring outcome = open(m_passwords[other]);
            if (outcome != L"wrong_password")
                fail("the password \"" + narrow(m_passwords[other]) + "\" opened on computer " + std::to_string(m_on)
                    + " where only \"" + narrow(m_passwords[generation]) + "\" may: " + narrow(outcome));
        }
        if (m_failure.empty() && login() && !wasOpen) {
            vlBackup_LogOffCurrentProfile();
            events();
            m_open = false;
        }
    }

    // A computer that never saw the drive opens it with the drive's password
    // only, and every copy of the letter restores: the newest as it was.
    void checkDrive()
    {
        const bool wasOpen = m_open;
        const int on = m_on;
        const bool present = m_present;
        QTemporaryDir elsewhere(m_root.path() + QStringLiteral("/new-computer-XXXXXX"));
        Computer fresh;
        fresh.data = elsewhere.path() + QStringLiteral("/data");
        fresh.home = elsewhere.path() + QStringLiteral("/home");
        QDir().mkpath(fresh.home);
        const Computer kept = m_computers[1];
        m_computers[1] = fresh;
        start(1, true);
        const int generation = m_driveGeneration;
        for (std::size_t other = 0; other < m_passwords.size() && m_failure.empty(); ++other) {
            if (m_passwords[other] != m_passwords[generation] && open(m_passwords[other]) != L"wrong_password")
                fail("on a new computer the drive opened with \"" + narrow(m_passwords[other]) + "\", not only with \""
                    + narrow(m_passwords[generation]) + "\"");
        }
        if (m_failure.empty() && open(m_passwords[generation]) != L"profile_loaded")
            fail("on a new computer the drive did not open with \"" + narrow(m_passwords[generation]) + "\"");
        if (m_failure.empty())
            restoreEverything(elsewhere.path() + QStringLiteral("/restored"));
        m_computers[1] = kept;
        start(on, present);
        if (wasOpen && m_failure.empty())
            login();
    }

    void restoreEverything(const QString& out)
    {
        const QString original = m_computers[0].home;
        const auto restore = [this](const QString& id, const QString& to) {
            if (std::wstring(vlBackup_StartRestore(wide(id).c_str(), wide(to).c_str())) != kSuccess) {
                fail("the restore of " + id.toStdString() + " did not start");
                return;
            }
            const auto got = eventsUntil(L"copy_end");
            if (holds(got, L"copy_end", L"COMPLETE") && !holds(got, L"fs_event", L"NOT_COPIED"))
                return;
            std::string why;
            for (const auto& event : got)
                if (typeOf(event) == L"sys_event" || event.find(L"NOT_COPIED") != std::wstring::npos)
                    why += "\n  " + narrow(event);
            fail("a copy of " + id.toStdString() + " did not restore with the drive's record:" + why);
        };
        restore(QStringLiteral("device:") + original, out);
        const QByteArray restored
            = readFile(out + QLatin1Char('/') + QFileInfo(original).fileName() + QStringLiteral("/Letters/letter.txt"));
        if (m_failure.empty() && restored != m_backedUp)
            fail("the letter restored as \"" + restored.toStdString() + "\", not as last backed up (\""
                + m_backedUp.toStdString() + "\")");
        const QString answer = QString::fromWCharArray(vlBackup_ReadItems(
            wide(QStringLiteral("<children><id>device:%1/Letters/letter.txt</id></children>").arg(original)).c_str(),
            0));
        const QRegularExpression version(QStringLiteral("<version>([^<]*)<"));
        int number = 0;
        for (auto it = version.globalMatch(answer); it.hasNext() && m_failure.empty();)
            restore(it.next().captured(1), out + QStringLiteral("/version%1").arg(++number));
    }

    std::string m_secondEngine;
    QTemporaryDir m_root;
    Computer m_computers[2];
    QString m_drive;
    QString m_away;
    QString m_letter;
    // Every password given, by generation (the profile's first is generation 0).
    std::vector<std::wstring> m_passwords;
    int m_driveGeneration = 0;
    int m_on = 0;
    bool m_present = true;
    bool m_open = false;
    bool m_isDefault = false;
    int m_letters = 0;
    // The letter as its newest copy on the drive holds it (empty: none yet).
    QByteArray m_backedUp;
    std::map<int, long long> m_secrets;
    std::vector<std::string> m_log;
    std::string m_failure;
};

} // namespace

std::string run(const std::uint8_t* bytes, std::size_t size, const std::string& secondEngine)
{
    return Sequence(secondEngine).run(bytes, size);
}

std::vector<std::uint8_t> stepsOf(std::uint64_t seed, std::size_t steps)
{
    QRandomGenerator64 generator(seed);
    std::vector<std::uint8_t> bytes(steps);
    for (auto& byte : bytes)
        byte = std::uint8_t(generator.generate());
    return bytes;
}

} // namespace vl::sequence
