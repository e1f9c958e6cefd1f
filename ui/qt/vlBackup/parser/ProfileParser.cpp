/*
 * Fills profile models and name lists from profile XML, reading it through the DOM. A full profile
 * goes through load, which reads the profile information first and the options second; sections
 * that are absent mostly leave the model's values standing. parseSummary updates the last-run
 * figures from a single event, and the list readers append or insert into the caller's container
 * without emptying it. The list read by loadListPIM has a second way in, entry by entry, for text
 * that does not parse as a whole.
 */
#include "parser/ProfileParser.h"

#include "core/XmlDocument.h"
#include "model/BackupOptionsModel.h"
#include "model/BackupProfileModel.h"
#include "model/SyncRule.h"

#include <QDomDocument>
#include <QDomElement>

namespace vl::parser {

namespace {

QDomDocument parse(const QString& xml) { return vl::core::parseXmlOrEmpty(xml); }

bool isTrue(const QDomElement& element, const QString& attribute)
{
    // The match is exact: a missing attribute, "True" or "1" all read as false.
    return element.attribute(attribute) == QLatin1String("true");
}

// Each child element of `parent` named `name`, in document order.
template <typename Visit> void forEachChild(const QDomElement& parent, const QString& name, Visit visit)
{
    // Visits direct children only, and none for a null parent, so callers need not check for one.
    // The next sibling is looked up after the visit, so a visitor must not detach the element.
    for (QDomElement child = parent.firstChildElement(name); !child.isNull(); child = child.nextSiblingElement(name))
        visit(child);
}

void readProfileInfo(const QDomElement& info, vl::model::BackupProfileModel& profile)
{
    const QDomElement login = info.firstChildElement(QStringLiteral("login"));
    // A section that is present replaces all its values: an attribute missing from it sets an
    // empty string rather than keeping the old one.
    if (!login.isNull()) {
        profile.setProfileName(login.attribute(QStringLiteral("name")));
        profile.setPlatform(login.attribute(QStringLiteral("hostPlatform")));
        profile.setHostId(login.attribute(QStringLiteral("hostId")));
        profile.setDefaultProfile(isTrue(login, QStringLiteral("isDefault")));
    }
    const QDomElement stats = info.firstChildElement(QStringLiteral("stats"));
    if (!stats.isNull()) {
        profile.setSize(stats.attribute(QStringLiteral("dataSize")));
        profile.setLastBackupDate(stats.attribute(QStringLiteral("lastBackupDate")));
        profile.setNumberOfFile(stats.attribute(QStringLiteral("fileCount")));
    }
    const QDomElement encryption = info.firstChildElement(QStringLiteral("encryption"));
    if (!encryption.isNull()) {
        profile.setEncrypted(isTrue(encryption, QStringLiteral("doCrypt")));
        profile.setControl(encryption.attribute(QStringLiteral("control")));
        profile.setControlTest(encryption.attribute(QStringLiteral("controlTest")));
        profile.setProfileHint(encryption.attribute(QStringLiteral("recovery")));
    }
    const QDomElement online = info.firstChildElement(QStringLiteral("online"));
    if (!online.isNull()) {
        profile.setOnlineLogin(online.attribute(QStringLiteral("login")));
        profile.setOnlinePwd(online.attribute(QStringLiteral("password")));
        profile.setProviderID(online.attribute(QStringLiteral("providerID")));
        profile.setUsedOnlineSpace(online.attribute(QStringLiteral("usedOnlineSpace")));
        profile.setTotalOnlineSpace(online.attribute(QStringLiteral("totalOnlineSpace")));
    }
    // Set outside the block on purpose of the missing case: without an "online" element the
    // automatic backup is switched off, while login and space figures stay.
    profile.setAutoOnlineBackup(!online.isNull() && isTrue(online, QStringLiteral("onlineBackupAuto")));
}

void readOptions(const QDomElement& options, vl::model::BackupProfileModel& profile, bool replaceRules)
{
    const auto model = profile.getOptionModel();
    // A section the answer leaves out keeps what the profile holds: wiping it
    // would lose its settings and the engine's own attributes at the next save.
    const QDomElement mainHost = options.firstChildElement(QStringLiteral("mainHost"));
    if (!mainHost.isNull())
        model->setHostOptions(mainHost);
    // Looking into a null mainHost just gives a null property. When present, its text replaces the
    // host id taken from "login", because load reads the profile information first.
    const QDomElement property = mainHost.firstChildElement(QStringLiteral("property"));
    if (!property.isNull())
        profile.setHostId(property.text());

    const QDomElement gui = options.firstChildElement(QStringLiteral("gui"));
    if (!gui.isNull()) {
        model->setGuiOptions(gui);
        // A profile that carries no version is given this one.
        profile.setVersionNumber(gui.attribute(QStringLiteral("version"), QStringLiteral("2.7.00000")));
        profile.setProfileLanguageBackup(gui.attribute(QStringLiteral("language")));
    }
    if (const QDomElement marketing = options.firstChildElement(QStringLiteral("marketing")); !marketing.isNull())
        model->setMarketingOptions(marketing);
    if (const QDomElement engine = options.firstChildElement(QStringLiteral("engine")); !engine.isNull())
        model->setEngineOptions(engine);

    // The return comes before the removal, so an answer without "syncRules" keeps the present
    // rules even when replaceRules is set. An empty "syncRules" element does clear them.
    const QDomElement rules = options.firstChildElement(QStringLiteral("syncRules"));
    if (rules.isNull())
        return;
    if (replaceRules)
        model->removeAllSyncRules();
    forEachChild(rules, QStringLiteral("syncRule"), [&model](const QDomElement& element) {
        auto rule = QSharedPointer<vl::model::SyncRule>::create(
            vl::model::string2Location(element.attribute(QStringLiteral("location"))),
            vl::model::string2Type(element.attribute(QStringLiteral("type"))));
        // Each rule gets a document of its own holding a deep copy of its element, independent of
        // the answer's document.
        QDomDocument ruleDocument;
        ruleDocument.appendChild(ruleDocument.importNode(element, true));
        rule->setData(ruleDocument);
        model->addSyncRule(rule);
    });
}

} // namespace

void ProfileParser::load(const QString& xml, vl::model::BackupProfileModel& profile, bool replaceRules)
{
    const QDomDocument document = parse(xml);
    QDomElement root = document.documentElement();
    // The profile may be the root itself or sit one level below an enclosing element.
    if (root.tagName() != QLatin1String("profile"))
        root = document.firstChild().firstChildElement(QStringLiteral("profile"));
    if (root.isNull())
        return;

    // Must stay ahead of the options, whose host id is meant to have the last word.
    const QDomElement info = root.firstChildElement(QStringLiteral("profileinfo"));
    if (!info.isNull())
        readProfileInfo(info, profile);
    const QDomElement options = root.firstChildElement(QStringLiteral("options"));
    if (!options.isNull())
        readOptions(options, profile, replaceRules);
}

void ProfileParser::parseSummary(const QString& eventXml, QSharedPointer<vl::model::ProfileModel> profile)
{
    const QDomElement event = parse(eventXml).documentElement();
    if (!profile || event.tagName() != QLatin1String("event"))
        return;
    const QDomElement date = event.firstChildElement(QStringLiteral("date"));
    // A date stands for a new run, so the old count and size are cleared before the event's own
    // are read. An event with a date and a fileCount but no dataSize thus ends with an empty size,
    // not the previous run's. Without a date, only the figures given change.
    if (!date.isNull()) {
        profile->setLastBackupDate(date.text());
        profile->setNumberOfFile(QString());
        profile->setSize(QString());
    }
    const QDomElement fileCount = event.firstChildElement(QStringLiteral("fileCount"));
    if (!fileCount.isNull())
        profile->setNumberOfFile(fileCount.text());
    const QDomElement dataSize = event.firstChildElement(QStringLiteral("dataSize"));
    if (!dataSize.isNull())
        profile->setSize(dataSize.text());
}

void ProfileParser::loadList(const QString& xml, QStringList& names)
{
    const QDomElement root = parse(xml).firstChildElement(QStringLiteral("profiles"));
    forEachChild(root, QStringLiteral("name"), [&names](const QDomElement& name) { names.append(name.text()); });
}

void ProfileParser::loadDefaultProfileList(const QString& xml, QList<vl::core::ProfileTupple>& profiles)
{
    const QDomElement root = parse(xml).firstChildElement(QStringLiteral("profiles"));
    forEachChild(root, QStringLiteral("profile"), [&profiles](const QDomElement& profile) {
        // The default marks a missing name, so an entry without one is skipped, as is one
        // literally named "N/A". An empty name attribute is still listed.
        const QString name = profile.attribute(QStringLiteral("name"), QStringLiteral("N/A"));
        if (name == QLatin1String("N/A"))
            return;
        profiles.append({ name, profile.attribute(QStringLiteral("recovery")),
            isTrue(profile, QStringLiteral("doCrypt")), isTrue(profile, QStringLiteral("isDefault")) });
    });
}

void ProfileParser::loadListDesktop(const QString& xml, QMap<QString, bool>& profiles)
{
    const QDomElement root = parse(xml).firstChildElement(QStringLiteral("profiles"));
    forEachChild(root, QStringLiteral("name"), [&profiles](const QDomElement& name) {
        // For a name that occurs twice the later entry decides.
        profiles.insert(name.text(), isTrue(name, QStringLiteral("available")));
    });
}

namespace {

// The "List" element the sync engine's entries are read in; null when the text does not read.
QDomElement pimList(const QDomDocument& document) { return document.firstChildElement(QStringLiteral("List")); }

// The entries come side by side, and XML allows only one root, so they are wrapped before parsing.
QDomDocument parsePim(const QString& xml) { return parse(QStringLiteral("<List>") + xml + QStringLiteral("</List>")); }

void readPimEntries(const QDomElement& root, QList<QSharedPointer<vl::model::ProfileModel>>& profiles)
{
    forEachChild(root, QStringLiteral("profile"), [&profiles](const QDomElement& entry) {
        // Fields the entry leaves out keep what a newly created model holds.
        auto profile = QSharedPointer<vl::model::ProfileModel>::create();
        const QDomElement name = entry.firstChildElement(QStringLiteral("name"));
        if (!name.isNull())
            profile->setProfileName(name.text());
        const QDomElement language = entry.firstChildElement(QStringLiteral("language"));
        // Text that is not a number gives 0.
        if (!language.isNull())
            profile->setProfileLanguage(static_cast<unsigned long>(language.text().toLong()));
        const QDomElement hint = entry.firstChildElement(QStringLiteral("hint"));
        if (!hint.isNull())
            profile->setProfileHint(hint.text());
        profiles.append(profile);
    });
}

// Where each "<profile" start tag of the text begins.
QList<qsizetype> profileStarts(const QString& xml)
{
    static const QString open = QStringLiteral("<profile");
    QList<qsizetype> starts;
    // Searching on from at + 1 finds the starts in ascending order, which the slicing in
    // loadListPIM relies on.
    for (qsizetype at = xml.indexOf(open); at >= 0; at = xml.indexOf(open, at + 1)) {
        const qsizetype after = at + open.size();
        // The character after the match must end the tag name. In a text with the tags profile,
        // profileinfo and profile, the middle one is followed by "i" and is passed over, so two
        // starts are returned. A text that breaks off right after the name gives no start.
        if (after < xml.size()
            && (xml.at(after) == QLatin1Char('>') || xml.at(after) == QLatin1Char('/') || xml.at(after).isSpace()))
            starts << at;
    }
    return starts;
}

} // namespace

void ProfileParser::loadListPIM(const QString& xml, QList<QSharedPointer<vl::model::ProfileModel>>& profiles)
{
    const QDomDocument whole = parsePim(xml);
    // An empty text also passes here, as the wrapper alone is well formed, and adds nothing.
    if (!pimList(whole).isNull()) {
        readPimEntries(pimList(whole), profiles);
        return;
    }
    // The list does not read as a whole: one malformed entry must not hide
    // the others, so each entry is read on its own and a bad one left out.
    const QList<qsizetype> starts = profileStarts(xml);
    for (qsizetype i = 0; i < starts.size(); ++i) {
        // A slice runs to the next start or to the end of the text: with starts 0 and 40 in 90
        // characters, the slices are 0 to 39 and 40 to 89. Stray text after an entry therefore
        // spoils that entry alone.
        const qsizetype end = i + 1 < starts.size() ? starts.at(i + 1) : xml.size();
        // A slice that does not parse has no "List" element, so readPimEntries finds nothing in it
        // and the loop goes on.
        readPimEntries(pimList(parsePim(xml.mid(starts.at(i), end - starts.at(i)))), profiles);
    }
}

} // namespace vl::parser
