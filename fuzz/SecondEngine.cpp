// A second engine on a data folder another engine uses, as the tray agent
// beside the program, or an engine on a computer that never saw the drive:
//
//   second_engine once|loop <data folder> <drive folder>
//     starts the stand-in engine there and lists the profiles and chooses the
//     default (a save of every profile whose choice changes). "once" does it
//     one time; "loop" says "ready" after the first round and goes on until
//     its standard input closes.
//   second_engine hold <data folder> <drive folder> <profile>
//     reads the profile's password as the first line of its standard input,
//     opens the profile with it and says "ready opened" (or "ready unopened"),
//     then, until its standard input closes, lists the profiles, chooses the
//     default and saves the open profile's settings again and again, as the
//     agent does while a person's session is open. Each "round" line is
//     answered "round" once a whole round began and ended after it came.
//   second_engine restore <data folder> <drive folder> <profile> <destination>
//     reads lines "refuse<TAB>password" (each must be refused), then one
//     "open<TAB>password", then "whole<TAB>original" and "path<TAB>original"
//     lines; says "listed<TAB>name" for each profile it lists, "opened" or
//     "unopened<TAB>why", then restores the whole of each "whole" original
//     into <destination>/w ("whole<TAB>original") and each version of each
//     "path" original (its own, not those of files that stood below it) into
//     <destination>/v<n> ("version<TAB>n<TAB>original<TAB>id"). What fails is
//     said on a line beginning "failed".
//
// Passwords come on the standard input: a command line is seen by every user.

#include "vlBackup.h"
#include "vlBackupControl.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace {

constexpr wchar_t kSuccess[] = L"<result><status>SUCCESS</status></result>";

std::wstring wide(const char* text) { return QString::fromLocal8Bit(text).toStdWString(); }
std::string narrow(const std::wstring& text) { return QString::fromStdWString(text).toStdString(); }

void chooseDefault(bool isDefault, const std::wstring& profile = L"Home")
{
    vlBackup_ListProfiles();
    vlBackup_SetDefaultProfile(isDefault ? profile.c_str() : L"");
    vlBackup_GetEvents(0);
}

// The standard input, read without waiting: lines as they come, and whether it closed.
class Input
{
public:
    // False once the input has closed.
    bool poll(int timeoutMs = 0)
    {
        while (!m_closed) {
            pollfd input{ STDIN_FILENO, POLLIN, 0 };
            if (::poll(&input, 1, timeoutMs) <= 0)
                break;
            char bytes[256];
            const ssize_t got = ::read(STDIN_FILENO, bytes, sizeof bytes);
            if (got <= 0) {
                m_closed = true;
                break;
            }
            m_pending.append(bytes, std::size_t(got));
            timeoutMs = 0;
        }
        return !m_closed;
    }
    // The next whole line, if one came.
    bool line(std::string& out)
    {
        const auto end = m_pending.find('\n');
        if (end == std::string::npos)
            return false;
        out = m_pending.substr(0, end);
        m_pending.erase(0, end + 1);
        return true;
    }
    // Waits for the next line; false when the input closed first.
    bool waitLine(std::string& out)
    {
        for (;;) {
            if (line(out))
                return true;
            if (!poll(1000)) {
                if (line(out))
                    return true;
                if (m_pending.empty())
                    return false;
                out.swap(m_pending);
                m_pending.clear();
                return true;
            }
        }
    }

private:
    std::string m_pending;
    bool m_closed = false;
};

// True when the input has closed; a byte read is dropped (the loop takes no words).
bool inputClosed()
{
    pollfd input{ STDIN_FILENO, POLLIN, 0 };
    if (::poll(&input, 1, 0) <= 0)
        return false;
    char byte = 0;
    return ::read(STDIN_FILENO, &byte, 1) <= 0;
}

void say(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// The events until one of `type` came (or a minute passed), as one text.
std::wstring eventsUntil(const std::wstring& type)
{
    std::wstring all;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    const std::wstring wanted = L"type=\"" + type + L"\"";
    while (std::chrono::steady_clock::now() < deadline) {
        const std::wstring got = vlBackup_GetEvents(1000);
        all += got;
        if (got.find(wanted) != std::wstring::npos)
            return all;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return all + L"(no " + type + L" event came)";
}

// The outcome of opening `profile` with `password`: "profile_loaded", "wrong_password" or what came.
std::string open(const std::wstring& profile, const std::wstring& password)
{
    const std::wstring answer = vlBackup_SetCurrentProfile(profile.c_str(), password.c_str());
    if (answer != kSuccess)
        return narrow(answer);
    const std::wstring events = vlBackup_GetEvents(1000);
    if (events.find(L"type=\"profile_loaded\"") != std::wstring::npos)
        return "profile_loaded";
    if (events.find(L"type=\"wrong_password\"") != std::wstring::npos)
        return "wrong_password";
    return "no outcome: " + narrow(events);
}

QString oneLine(const std::wstring& text) { return QString::fromStdWString(text).simplified(); }

// Restores `id` into `to`; false (and said why) when it did not restore whole.
bool restore(const QString& id, const QString& to)
{
    const std::wstring answer = vlBackup_StartRestore(id.toStdWString().c_str(), to.toStdWString().c_str());
    if (answer != kSuccess) {
        say("failed\t" + id.toStdString() + "\t" + oneLine(answer).toStdString());
        return false;
    }
    const std::wstring events = eventsUntil(L"copy_end");
    if (events.find(L"<status>COMPLETE</status></event>") == std::wstring::npos
        || events.find(L"NOT_COPIED") != std::wstring::npos) {
        say("failed\t" + id.toStdString() + "\t" + oneLine(events).toStdString());
        return false;
    }
    return true;
}

int restoreOnNewComputer(const std::wstring& profile, const QString& destination)
{
    Input input;
    const QString names = QString::fromStdWString(vlBackup_ListProfiles());
    vlBackup_GetEvents(0);
    const QRegularExpression name(QStringLiteral("<name>([^<]*)</name>"));
    for (auto it = name.globalMatch(names); it.hasNext();)
        say("listed\t" + it.next().captured(1).toStdString());
    std::string line;
    bool opened = false;
    while (!opened && input.waitLine(line)) {
        const auto tab = line.find('\t');
        const std::string word = line.substr(0, tab);
        const std::wstring password = QString::fromStdString(line.substr(tab + 1)).toStdWString();
        const std::string outcome = open(profile, password);
        if (word == "refuse" && outcome != "wrong_password")
            say("failed\topened with a password it must refuse: " + outcome);
        if (word == "open") {
            if (outcome != "profile_loaded") {
                say("unopened\t" + outcome);
                return 0;
            }
            opened = true;
            say("opened");
        }
    }
    int restores = 0;
    while (opened && input.waitLine(line)) {
        if (line.rfind("whole\t", 0) == 0) {
            const QString original = QString::fromStdString(line.substr(6));
            if (restore(QStringLiteral("device:") + original, destination + QStringLiteral("/w")))
                say("whole\t" + original.toStdString());
            continue;
        }
        if (line.rfind("path\t", 0) != 0)
            continue;
        const QString original = QString::fromStdString(line.substr(5));
        const QString items = QString::fromStdWString(vlBackup_ReadItems(
            (L"<children><id>versions:" + original.toHtmlEscaped().toStdWString() + L"</id></children>").c_str(), 0));
        const QRegularExpression version(QStringLiteral("<id>(version:([^<]*)@[^<@]*)</id>"));
        for (auto it = version.globalMatch(items); it.hasNext();) {
            const auto found = it.next();
            if (found.captured(2) != original.toHtmlEscaped())
                continue; // a version of a file that stood below it: listed under its own name
            const QString to = QStringLiteral("%1/v%2").arg(destination).arg(++restores);
            if (restore(found.captured(1), to))
                say("version\t" + std::to_string(restores) + "\t" + original.toStdString() + "\t"
                    + found.captured(1).toStdString());
        }
    }
    return 0;
}

int hold(const std::wstring& profile)
{
    Input input;
    std::string password;
    if (!input.waitLine(password))
        return 0;
    const bool opened = open(profile, QString::fromStdString(password).toStdWString()) == "profile_loaded";
    say(opened ? "ready opened" : "ready unopened");
    bool isDefault = true;
    while (input.poll()) {
        // Asked before this round began: answered once it ended.
        std::string line;
        int asked = 0;
        while (input.line(line))
            asked += line == "round" ? 1 : 0;
        isDefault = !isDefault;
        chooseDefault(isDefault, profile);
        if (opened) {
            const std::wstring xml = vlBackup_ReadProfile(profile.c_str());
            vlBackup_UpdateCurrentProfile(xml.c_str());
            vlBackup_GetEvents(0);
        }
        for (; asked > 0; --asked)
            say("round");
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const bool plain = argc == 4 && (std::strcmp(argv[1], "once") == 0 || std::strcmp(argv[1], "loop") == 0);
    const bool holding = argc == 5 && std::strcmp(argv[1], "hold") == 0;
    const bool restoring = argc == 6 && std::strcmp(argv[1], "restore") == 0;
    if (!plain && !holding && !restoring) {
        std::fprintf(stderr,
            "usage: %s once|loop <data folder> <drive folder>\n"
            "       %s hold <data folder> <drive folder> <profile>\n"
            "       %s restore <data folder> <drive folder> <profile> <destination>\n",
            argv[0], argv[0], argv[0]);
        return 2;
    }
    QCoreApplication application(argc, argv);
    const std::wstring drive = wide(argv[3]);
    vlBackupControl_SetDataFolder(wide(argv[2]).c_str());
    vlBackupControl_SetAppEventDelivery(VLBACKUP_DELIVERY_CALLER_THREAD);
    vlAPP_Setup(drive.c_str(), L"VelmoraBackup", 0, nullptr, L"VELMORAONLINE");
    if (restoring)
        vlBackup_IsConfigFound(drive.c_str());
    vlBackup_Start(drive.c_str(), L"VelmoraBackup", L"1", L"1.0");
    int result = 0;
    if (holding) {
        result = hold(wide(argv[4]));
    } else if (restoring) {
        result = restoreOnNewComputer(wide(argv[4]), QString::fromLocal8Bit(argv[5]));
    } else {
        bool isDefault = true;
        chooseDefault(isDefault);
        if (std::strcmp(argv[1], "loop") == 0) {
            say("ready");
            while (!inputClosed()) {
                isDefault = !isDefault;
                chooseDefault(isDefault);
            }
        }
    }
    vlBackupControl_Reset();
    return result;
}
