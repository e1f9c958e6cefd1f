#pragma once

#include <QString>
#include <QStringList>

class QIODevice;

namespace vl::parser {

// The command-line login record: open a profile, and maybe back up, without the user.
struct LoginPolicy {
    int autoLogin = 0;
    bool forceBackup = false;
    bool noAutoScan = false;
    QString profile;
    QString password;
    QString newPassword;
};

// The program's run-time options, read once at start-up. Other programs (the
// tray agent among them) start this one with these switches, so their forms stay.
class CommandLineParser
{
public:
    enum Action : int {
        ACTION_NONE = 0,
        ACTION_STOP = 1,
        ACTION_MOVE_TO = 2,
        ACTION_RESET = 3,
        ACTION_QUICK_STOP = 4,
        ACTION_CHANGE_PASSWORD = 5,
        ACTION_UNINSTALL = 6,
    };

    CommandLineParser() = default;
    virtual ~CommandLineParser() = default;

    // Every argument, the program path included, is read on its own.
    void parse(const QStringList& args);

    [[nodiscard]] int getAction() const { return action; }
    [[nodiscard]] bool isU3() const { return u3; }
    [[nodiscard]] bool isSkipInstaller() const { return skipInstaller; }
    [[nodiscard]] bool isSkipSplashscreen() const { return skipSplashscreen; }
    [[nodiscard]] const QString& getDatapath() const { return datapath; }
    [[nodiscard]] LoginPolicy& getLoginPolicy() { return loginPolicy; }
    [[nodiscard]] const LoginPolicy& getLoginPolicy() const { return loginPolicy; }
    [[nodiscard]] const QString& getBrandingName() const { return brandingName; }
    [[nodiscard]] const QString& getSvnRevision() const { return svnRevision; }
    [[nodiscard]] bool isAutoUpdateEnabled() const { return autoUpdateEnabled; }

    // "--pwd-stdin": the password comes on standard input, where no other
    // local user can read it, not on the argument list.
    [[nodiscard]] bool isPasswordOnInput() const { return passwordOnInput; }
    // The password is the input's first line without its line end or, with no
    // line end, the whole input. False when none was asked for or it is too
    // long (the password is then left as it was).
    bool readPasswordFrom(QIODevice& input);
    // The same from a descriptor (standard input), read only when it is a pipe
    // or a file and for at most `timeoutMs`: a terminal or a pipe that never
    // ends its line cannot hold the program's start up.
    bool readPasswordFromDescriptor(int descriptor, int timeoutMs = kPasswordInputTimeoutMs);
    static constexpr int kPasswordInputTimeoutMs = 5000;

    // The command-line profile is logged into once only.
    void resetAutoLoginPolicy() { loginPolicy.autoLogin = 0; }

private:
    void parseArgument(const QString& argument);
    void setDatapath(const QString& path);
    bool takePassword(const QByteArray& input);

    int action = ACTION_NONE;
    bool u3 = false;
    bool skipInstaller = false;
    bool skipSplashscreen = false;
    QString datapath;
    LoginPolicy loginPolicy;
    QString brandingName;
    QString svnRevision;
    bool autoUpdateEnabled = true;
    bool passwordOnInput = false;

    static constexpr int kMaxPasswordBytes = 4096;
};

} // namespace vl::parser
