#pragma once

#include <QObject>
#include <QSharedPointer>
#include <QString>

#include <atomic>

namespace vl::model {
class DownloadUpdateModel;
}

namespace vl::core {

// Number of running processes in an engine process answer: the "count" of
// a root "process" element; -1 when missing, 0 when not a number.
[[nodiscard]] int getNumberOfProcess(const QString& xml);

// The process-wide bridge to the application engine: its events, the
// translation of every visible text, the interface language, updates, the
// companion tray program and process facts.
class AppActionController : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(AppActionController)

public:
    AppActionController();
    ~AppActionController() override;

    [[nodiscard]] static QSharedPointer<AppActionController> getInstance();

    // Registered with the engine; may be called on any thread.
    static void eventCallback(const wchar_t* xml, void* user);

    [[nodiscard]] QString translate(const QString& key);
    // For a text of the program's own: an engine that does not know the key
    // answers it empty, and the English text stands in.
    [[nodiscard]] QString translateOr(const QString& key, const QString& english);
    void setLanguage(const QString& code);
    [[nodiscard]] const QString& getLanguage() const;
    [[nodiscard]] const QString& getMarketingCampainResponse() const;
    void processMarketingResult(const QString& text);
    void processEngineStarted();
    void processUpdateResult(const QString& text);
    void scanDevices();
    void setupEngine();
    void startEngine();

    // Updates.
    void checkForUpdate(QString productId, QString version, QString vendorId, QString deviceProductId,
        QString serialNumber, unsigned long first, unsigned long second, QString extra, QString folder, QString reason);
    void startUpdateDownload(QString folder);
    void stopDownload();
    void executeUpdate(const QString& source, bool flag);
    [[nodiscard]] QSharedPointer<vl::model::DownloadUpdateModel> getDownloadUpdateModel() const;

    // The companion tray program.
    void installManagerSoftware();
    void uninstallManagerSoftware();
    [[nodiscard]] bool isManagerInstalled();
    void processInstallEventResult(const QString& text);
    void processInstallationFound(const QString& text);

    // Process and application facts.
    [[nodiscard]] bool isProcessRunning(const QString& name);
    [[nodiscard]] int getNumberOfProcessRunning(const QString& name);
    void getApplicationInfo(const QString& name, QString& alias, QString& branding);

signals:
    void signal_processUpdateEvent(const QString& text);
    void signal_engineAppStarted();
    void signal_proposeUpdateDownload();
    void signal_applicationInstallerEnd(bool success, const QString& filePath);
    void signal_installationFound(const QString& path);
    void signal_installDeviceUnplugged(const QString& text);
    void signal_proposeInstall();
    void signal_noUpdateAvailable();
    void signal_quitNeeded();
    void signal_processInstallFoundResult(const QString& text);
    void signal_buttonPushed();
    void signal_updateConnectionFailed();

private slots:
    void slot_downloadDone(QString pDownloadPath);
    void slot_processUpdateEvent(const QString& text);
    void slot_ProposeDirectInstall(QString pDownloadPath);
    void slot_processInstallFoundResult(const QString& text);
    void slot_quit();

private:
    void routeEvent(const QString& text);

    QSharedPointer<vl::model::DownloadUpdateModel> m_downloadUpdateModel;
    QString m_downloadedPath;
    QString m_language;
    // Written on the GUI thread only; the callback hands the text over.
    QString m_marketingResponse;
    // Set by the callback, read by it and by the GUI thread.
    std::atomic<bool> m_engineAppStarted{ false };

    static QSharedPointer<AppActionController> instance_;
};

} // namespace vl::core
