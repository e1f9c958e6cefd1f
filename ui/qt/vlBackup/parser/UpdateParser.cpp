/*
 * Dispatches an update event on the type attribute of its root element and passes the result to
 * the download model as a progress call or a signal. One forward-only stream reader serves the
 * whole event: parse reads the root, then walkElements goes through the rest once. A branch can
 * therefore make only one walk, and must gather all it needs in it. Unknown types are ignored.
 */
#include "parser/UpdateParser.h"

#include "model/DownloadUpdateModel.h"

#include <QXmlStreamReader>

namespace vl::parser {

namespace {

// Walks the rest of the document and hands the text of every element whose
// name `take` accepts to it; stops at the end or the first reading error.
template <typename Take> void walkElements(QXmlStreamReader& reader, Take take)
{
    // Steps off the element the reader stands on, so the root is not offered to the callback.
    reader.readNext();
    while (!reader.atEnd()) {
        if (reader.isStartElement()) {
            const QString name = reader.name().toString();
            // An accepting callback has already moved past its element, so the loop must not read
            // on. In <size>10</size><rate>5</rate> the reader then stands on the rate tag, which
            // another readNext would skip.
            if (take(name, reader))
                continue;
        }
        reader.readNext();
    }
}

long readLong(QXmlStreamReader& reader)
{
    bool ok = false;
    // Nested elements add their text instead of raising a reading error, which would end the walk.
    const long value = reader.readElementText(QXmlStreamReader::IncludeChildElements).toLong(&ok, 10);
    return ok ? value : 0;
}

// The text of the last element of that name in the rest of the document.
QString readLastText(QXmlStreamReader& reader, QLatin1String element)
{
    // Each match overwrites the one before; with none the result stays empty.
    QString text;
    walkElements(reader, [&text, element](const QString& name, QXmlStreamReader& r) {
        if (name != element)
            return false;
        text = r.readElementText(QXmlStreamReader::IncludeChildElements);
        r.readNext();
        return true;
    });
    return text;
}

QString readFilePath(QXmlStreamReader& reader) { return readLastText(reader, QLatin1String("filepath")); }

} // namespace

void UpdateParser::parse(QSharedPointer<vl::model::DownloadUpdateModel> model, const QString& text)
{
    if (!model)
        return;
    QXmlStreamReader reader(text);
    // The first token is the start of the document, the second has to be the root's start tag;
    // otherwise the event is dropped.
    reader.readNext();
    reader.readNext();
    if (!reader.isStartElement())
        return;
    const QString type = reader.attributes().value(QLatin1String("type")).toString();

    if (type == QLatin1String("update_download_info")) {
        // Fields the event does not carry stay 0. The values are gathered first, so their order in
        // the event does not matter and the model gets them in one call.
        long size = 0, downloaded = 0, rate = 0, timeLeft = 0;
        int percent = 0;
        walkElements(reader, [&](const QString& name, QXmlStreamReader& r) {
            long* target = name == QLatin1String("size") ? &size
                : name == QLatin1String("downloaded")    ? &downloaded
                : name == QLatin1String("rate")          ? &rate
                : name == QLatin1String("timeleft")      ? &timeLeft
                                                         : nullptr;
            if (target)
                *target = readLong(r);
            else if (name == QLatin1String("percent"))
                percent = int(readLong(r));
            else
                return false;
            r.readNext();
            return true;
        });
        model->setNewProgression(static_cast<unsigned long>(size), static_cast<unsigned long>(downloaded), percent,
            static_cast<unsigned long>(rate), static_cast<unsigned long>(timeLeft));
    } else if (type == QLatin1String("update_proposedownload")) {
        // Each offer replaces the checksum of the one before, also with none.
        model->setOfferedChecksum(readLastText(reader, QLatin1String("checksum")).trimmed());
        // Sent after the checksum is stored, so that whoever reacts to the signal finds this
        // offer's value in the model.
        model->sendSignalUpdateAvailable();
    } else if (type == QLatin1String("update_proposeinstall")) {
        model->sendSignalProposeInstall(readFilePath(reader));
    } else if (type == QLatin1String("update_noupdate")) {
        model->sendSignalNoUpdateAvailable();
    } else if (type == QLatin1String("update_download_end")) {
        model->sendSignalDownloadDone(readFilePath(reader));
    } else if (type == QLatin1String("update_download_error")) {
        model->sendSignalDownloadError(QString());
    } else if (type == QLatin1String("update_check_error")) {
        // Only a failed connection, recognised by its message text, is signalled; other check
        // errors pass silently.
        if (text.contains(QLatin1String("connect to update server")))
            model->sendSignalUpdateConnectionFailed();
    }
}

} // namespace vl::parser
