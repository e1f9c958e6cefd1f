// A second engine on a data folder another engine uses, as the tray agent
// beside the program: `second_engine once|loop <data folder> <drive folder>`
// starts the stand-in engine there and lists the profiles and chooses the
// default (a save of every profile whose choice changes). "once" does it one
// time; "loop" says "ready" after the first round and goes on until its
// standard input closes.

#include "vlBackup.h"
#include "vlBackupControl.h"

#include <QCoreApplication>
#include <QString>

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::wstring wide(const char* text) { return QString::fromLocal8Bit(text).toStdWString(); }

void chooseDefault(bool isDefault)
{
    vlBackup_ListProfiles();
    vlBackup_SetDefaultProfile(isDefault ? L"Home" : L"");
    vlBackup_GetEvents(0);
}

// True once the standard input has closed.
bool inputClosed()
{
    pollfd input{ STDIN_FILENO, POLLIN, 0 };
    if (::poll(&input, 1, 0) <= 0)
        return false;
    char byte = 0;
    return ::read(STDIN_FILENO, &byte, 1) <= 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4 || (std::strcmp(argv[1], "once") != 0 && std::strcmp(argv[1], "loop") != 0)) {
        std::fprintf(stderr, "usage: %s once|loop <data folder> <drive folder>\n", argv[0]);
        return 2;
    }
    QCoreApplication application(argc, argv);
    const std::wstring drive = wide(argv[3]);
    vlBackupControl_SetDataFolder(wide(argv[2]).c_str());
    vlBackupControl_SetAppEventDelivery(VLBACKUP_DELIVERY_CALLER_THREAD);
    vlAPP_Setup(drive.c_str(), L"VelmoraBackup", 0, nullptr, L"VELMORAONLINE");
    vlBackup_Start(drive.c_str(), L"VelmoraBackup", L"1", L"1.0");
    bool isDefault = true;
    chooseDefault(isDefault);
    if (std::strcmp(argv[1], "once") == 0) {
        vlBackupControl_Reset();
        return 0;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    while (!inputClosed()) {
        isDefault = !isDefault;
        chooseDefault(isDefault);
    }
    vlBackupControl_Reset();
    return 0;
}
