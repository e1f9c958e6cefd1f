/*
 * Keeps the data of one backup profile and converts it to and from XML: toString writes the whole
 * profile, setOnlineInfo takes the online account and the online file rules out of an event.
 * Version, language, rules and marketing exclusions live in m_options, and calls about them are
 * passed on there. Size and backup date are kept raw here for toString and also handed to
 * ProfileModel. The online fields hang on m_onlineLogin: while it is empty, isAutoOnlineBackup
 * answers false and no online element is written.
 */
#include "model/BackupProfileModel.h"

#include "model/BackupOptionsModel.h"
#include "model/SyncRule.h"

#include <QDomDocument>
#include <QDomElement>
#include <QTextStream>

namespace vl::model {

namespace {

QString boolText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

// Every value other than PLATFORM_MAC and PLATFORM_LINUX is written as win32, so a newly added
// platform needs its own case here.
QString platformText(ProfileModel::platform_t platform)
{
    switch (platform) {
    case ProfileModel::PLATFORM_MAC: return QStringLiteral("mac");
    case ProfileModel::PLATFORM_LINUX: return QStringLiteral("linux");
    default: return QStringLiteral("win32");
    }
}

} // namespace

BackupProfileModel::BackupProfileModel()
    : m_options(new BackupOptionsModel)
{ }

BackupProfileModel::~BackupProfileModel() = default;

void BackupProfileModel::setVersionNumber(const QString& version) { m_options->setVersion(version); }

QString BackupProfileModel::getVersionNumber() const { return m_options->getVersion(); }

void BackupProfileModel::setProfileLanguageBackup(const QString& language) { m_options->setLanguageBackup(language); }

QString BackupProfileModel::getProfileLanguageBackup() const { return m_options->getLanguageBackup(); }

// The text is kept as received, because toString writes this copy and does not read the date back
// from ProfileModel.
void BackupProfileModel::setLastBackupDate(const QString& date)
{
    m_rawLastBackupDate = date;
    ProfileModel::setLastBackupDate(date);
}

void BackupProfileModel::setNumberOfFile(const QString& count) { ProfileModel::setNumberOfFile(count); }

void BackupProfileModel::setSize(const QString& bytes)
{
    m_rawSize = bytes;
    ProfileModel::setSize(bytes);
}

void BackupProfileModel::addCampaignMarketingExclusion(const QString& campaign)
{
    m_options->addCampaignMarketingExclusion(campaign);
}

void BackupProfileModel::setTotalOnlineSpace(const QString& space)
{
    m_totalOnlineSpace = space;
    emit signal_updateOnlineSpace();
}

bool BackupProfileModel::isAutoOnlineBackup() const { return !m_onlineLogin.isEmpty() && m_autoOnlineBackup; }

bool BackupProfileModel::isOnlineLogged() const { return !m_onlineLogin.isEmpty() && !m_onlinePassword.isEmpty(); }

bool BackupProfileModel::asTargetsIncluded() const { return m_options->asTargetsIncluded(); }

QString BackupProfileModel::toString()
{
    QDomDocument document;
    QDomElement profile = document.createElement(QStringLiteral("profile"));
    document.appendChild(profile);
    QDomElement info = document.createElement(QStringLiteral("profileinfo"));
    profile.appendChild(info);

    QDomElement login = document.createElement(QStringLiteral("login"));
    login.setAttribute(QStringLiteral("name"), getProfileName());
    login.setAttribute(QStringLiteral("hostPlatform"), platformText(getPlatform()));
    login.setAttribute(QStringLiteral("hostId"), getHostId());
    login.setAttribute(QStringLiteral("isDefault"), boolText(isDefaultProfile()));
    info.appendChild(login);

    QDomElement stats = document.createElement(QStringLiteral("stats"));
    stats.setAttribute(QStringLiteral("fileCount"), getNumberOfFile());
    stats.setAttribute(QStringLiteral("dataSize"), m_rawSize);
    stats.setAttribute(QStringLiteral("lastBackupDate"), m_rawLastBackupDate);
    stats.setAttribute(QStringLiteral("lastMailerBackupDate"), QString());
    stats.setAttribute(QStringLiteral("mailerType"), QString());
    info.appendChild(stats);

    QDomElement encryption = document.createElement(QStringLiteral("encryption"));
    encryption.setAttribute(QStringLiteral("doCrypt"), boolText(isEncrypted()));
    encryption.setAttribute(QStringLiteral("control"), m_control);
    encryption.setAttribute(QStringLiteral("controlTest"), m_controlTest);
    encryption.setAttribute(QStringLiteral("recovery"), getProfileHint());
    info.appendChild(encryption);

    if (!m_onlineLogin.isEmpty()) {
        QDomElement online = document.createElement(QStringLiteral("online"));
        online.setAttribute(QStringLiteral("login"), m_onlineLogin);
        online.setAttribute(QStringLiteral("password"), m_onlinePassword);
        online.setAttribute(QStringLiteral("onlineBackupAuto"), boolText(m_autoOnlineBackup));
        online.setAttribute(QStringLiteral("providerID"), m_providerId);
        online.setAttribute(QStringLiteral("usedOnlineSpace"), m_usedOnlineSpace);
        online.setAttribute(QStringLiteral("totalOnlineSpace"), m_totalOnlineSpace);
        info.appendChild(online);
    }

    // toXML builds its element in another document, so it is imported as a deep copy first. The
    // call also stamps the current version and language on the options, so toString does more than
    // read.
    profile.appendChild(document.importNode(m_options->toXML(), true));

    QString text;
    QTextStream stream(&text);
    profile.save(stream, 2);
    return text;
}

void BackupProfileModel::setOnlineInfo(const QString& eventXml)
{
    QDomDocument document;
    if (!document.setContent(eventXml))
        return;
    const QDomElement event = document.firstChildElement(QStringLiteral("event"));
    if (event.isNull())
        return;

    // All six fields are replaced together; an attribute that is absent reads as an empty string,
    // or false for onlineBackupAuto, and does not keep the earlier value.
    const auto readOnline = [this](const QDomElement& online) {
        m_onlineLogin = online.attribute(QStringLiteral("login"));
        m_onlinePassword = online.attribute(QStringLiteral("password"));
        m_autoOnlineBackup = online.attribute(QStringLiteral("onlineBackupAuto")) == QLatin1String("true");
        m_providerId = online.attribute(QStringLiteral("providerID"));
        m_usedOnlineSpace = online.attribute(QStringLiteral("usedOnlineSpace"));
        m_totalOnlineSpace = online.attribute(QStringLiteral("totalOnlineSpace"));
    };

    // Two shapes are accepted: event/online, and event/profile/profileinfo/online. The direct one
    // is tried first, and when it is present the nested one is not looked at.
    const QDomElement direct = event.firstChildElement(QStringLiteral("online"));
    if (!direct.isNull()) {
        readOnline(direct);
    } else {
        const QDomElement nested = event.firstChildElement(QStringLiteral("profile"))
                                       .firstChildElement(QStringLiteral("profileinfo"))
                                       .firstChildElement(QStringLiteral("online"));
        if (!nested.isNull())
            readOnline(nested);
        setUseOnlineAccount(true);
    }

    // elementsByTagName searches all levels below the event, so the rules are found in either
    // shape.
    const QDomNodeList rules = event.elementsByTagName(QStringLiteral("syncRule"));
    for (int i = 0; i < rules.size(); ++i) {
        const QDomElement element = rules.at(i).toElement();
        // Keeps only rules that are both FILE and ONLINE; a file rule with location LOCAL, say, is
        // skipped.
        if (string2Type(element.attribute(QStringLiteral("type"))) != FILE
            || string2Location(element.attribute(QStringLiteral("location"))) != ONLINE)
            continue;
        auto rule = QSharedPointer<SyncRule>::create(ONLINE, FILE);
        QDomDocument ruleDocument;
        // importNode gives a copy, so the event's tree stays whole. Appending element itself would
        // move it out of the event and shrink rules, which follows the tree, while the loop is
        // counting through it.
        ruleDocument.appendChild(ruleDocument.importNode(element, true));
        rule->setData(ruleDocument);
        // addSyncRule ignores a rule whose type and location are already listed, so one loaded
        // earlier is not replaced by the event's.
        m_options->addSyncRule(rule);
    }
}

} // namespace vl::model
