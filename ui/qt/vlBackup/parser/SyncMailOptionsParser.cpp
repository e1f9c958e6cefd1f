/*
 * Translates the answers to mail-option queries into setter calls on the options model. The
 * readers for available sources, supported items and selected items take name and text pairs from
 * readOptionElements, and a flag is on only when its text is exactly "true". The exchange settings
 * and the folders sit in attributes, so those two readers walk the XML themselves. Nothing is
 * remembered between calls, and the model passed in must not be null.
 */
#include "parser/SyncMailOptionsParser.h"

#include "model/SyncMailOptionsModel.h"
#include "parser/OptionAnswerReader.h"

namespace vl::parser {

using vl::model::SyncMailOptionsModel;

namespace {

const QString kTrue = QStringLiteral("true");

// The results are combined with OR into one mask, so an unknown name gives 0 and leaves the mask
// as it was.
int itemKindBit(QStringView name)
{
    if (name == QLatin1String("mail"))
        return SyncMailOptionsModel::ITEM_MAIL;
    if (name == QLatin1String("contact"))
        return SyncMailOptionsModel::ITEM_CONTACT;
    if (name == QLatin1String("calendar"))
        return SyncMailOptionsModel::ITEM_CALENDAR;
    if (name == QLatin1String("task"))
        return SyncMailOptionsModel::ITEM_TASK;
    if (name == QLatin1String("note"))
        return SyncMailOptionsModel::ITEM_NOTES;
    if (name == QLatin1String("post"))
        return SyncMailOptionsModel::ITEM_POST;
    return 0;
}

// 0 when the text is not a decimal number.
int decimal(const QString& text) { return text.toInt(); }

} // namespace

// The old list is cleared first, so the answer replaces it. With outlook "true" and exchange
// "false", the model is given the empty entry and then outlook.
void SyncMailOptionsParser::parseGetAvailableSources(SyncMailOptionsModel* model, const QString& answer)
{
    model->beginUpdate();
    model->clearAvailableSource();
    model->addAvailableSource(QString());
    readOptionElements(answer, [model](const QString& name, const QString& text) {
        if (text == kTrue)
            model->addAvailableSource(name);
    });
    model->endUpdate();
}

// Once the envelope is off, the answer must equal a known id in full. The table's order therefore
// does not matter, although "outlook_express" begins with "outlook".
void SyncMailOptionsParser::parseGetSource(SyncMailOptionsModel* model, QString answer)
{
    static const QString known[] = { QStringLiteral("outlook_express"), QStringLiteral("outlook"),
        QStringLiteral("windows_mail"), QStringLiteral("exchange") };
    model->beginUpdate();
    const QString source = stripAsXmlEnvelope(std::move(answer));
    QString selected;
    for (const auto& id : known) {
        if (source == id) {
            selected = id;
            break;
        }
    }
    // Still empty for an unknown id, which matches the empty entry that parseGetAvailableSources
    // puts first.
    model->setSelectedSource(selected);
    model->endUpdate();
}

void SyncMailOptionsParser::parseGetSupportedItems(SyncMailOptionsModel* model, const QString& answer)
{
    model->beginUpdate();
    // Built from zero and set once at the end: mail and task set to "true" give ITEM_MAIL |
    // ITEM_TASK, and an answer that names no kind clears the support.
    int mask = 0;
    readOptionElements(answer, [&mask](const QString& name, const QString& text) {
        if (text == kTrue)
            mask |= itemKindBit(name);
    });
    model->setSupportedItems(mask);
    model->endUpdate();
}

void SyncMailOptionsParser::parseGetSelectedItems(SyncMailOptionsModel* model, const QString& answer)
{
    model->beginUpdate();
    // Names are compared in full, so "mail" and "mail_filter_byage" cannot be confused, and
    // unknown names are skipped. A kind with any text but "true" is switched off; a filter whose
    // text is not a number is set to 0.
    readOptionElements(answer, [model](const QString& name, const QString& text) {
        const bool on = text == kTrue;
        if (name == QLatin1String("mail"))
            model->syncMail(on);
        else if (name == QLatin1String("mail_filter_byage"))
            model->setMailDateFilter(decimal(text));
        else if (name == QLatin1String("mail_filter_bysize"))
            model->setMailSizeFilter(decimal(text));
        else if (name == QLatin1String("contact"))
            model->syncContact(on);
        else if (name == QLatin1String("calendar"))
            model->syncCalendar(on);
        else if (name == QLatin1String("calendar_filter_byage"))
            model->setCalendarDateFilter(decimal(text));
        else if (name == QLatin1String("task"))
            model->syncTask(on);
        else if (name == QLatin1String("note"))
            model->syncNote(on);
        else if (name == QLatin1String("post"))
            model->syncPost(on);
    });
    model->endUpdate();
}

// Uses the first exchange element at whatever depth it stands. Its missing attributes become empty
// strings and port 0, but without such an element setOWAConfig is not called and the model keeps
// its settings.
void SyncMailOptionsParser::parseOWAConfiguration(SyncMailOptionsModel* model, const QString& answer)
{
    model->beginUpdate();
    QXmlStreamReader reader(answer);
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement() || reader.name() != QLatin1String("exchange"))
            continue;
        const auto attributes = reader.attributes();
        model->setOWAConfig(attributes.value(QLatin1String("email")).toString(),
            attributes.value(QLatin1String("url")).toString(), attributes.value(QLatin1String("login")).toString(),
            attributes.value(QLatin1String("passwd")).toString(), attributes.value(QLatin1String("port")).toInt());
        // One account is enough; without this, a later exchange element would overwrite it.
        break;
    }
    model->endUpdate();
}

// Produces a flat list in document order, where idParent carries the tree. No update batch is
// needed, as no model is touched.
void SyncMailOptionsParser::parseFolders(QList<vl::model::MailerFolderItem>& folders, const QString& answer)
{
    QXmlStreamReader reader(answer);
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement() || reader.name() != QLatin1String("child"))
            continue;
        const auto attributes = reader.attributes();
        // Skips only this tag: the reader still goes on into its content, so folders nested below
        // another kind of item are found.
        if (attributes.value(QLatin1String("itemtype")) != QLatin1String("ITEM_FOLDER"))
            continue;
        folders.append({ attributes.value(QLatin1String("id")).toString(),
            attributes.value(QLatin1String("idParent")).toString(), attributes.value(QLatin1String("name")).toString(),
            attributes.value(QLatin1String("childType")).toString() });
    }
}

} // namespace vl::parser
