// Every test of this program runs with a home of its own: the engine backs up
// the person's home, and a test never walks or copies the tester's.

#include <QTemporaryDir>

namespace {

const struct OwnHome {
    OwnHome()
    {
        if (folder.isValid())
            qputenv("HOME", folder.path().toLocal8Bit());
    }
    QTemporaryDir folder;
} ownHome;

} // namespace
